#!/usr/bin/env bash
# Builds Tessarine, its tests and its fuzzers with AddressSanitizer and UndefinedBehaviorSanitizer
# in build-asan/ (clang), then runs the tests there. Every sanitizer report ends the test that
# raised it; leaks are reported at exit, minus what scripts/lsan.supp forgives the system libraries.
#
#   bash scripts/sanitize.sh            build and run the whole suite
#   bash scripts/sanitize.sh -R regex   extra arguments go to ctest (a subset)
#   SANITIZE_BUILD_ONLY=1 bash scripts/sanitize.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"
cd "$root"
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
[ -f build-asan/CMakeCache.txt ] || cmake -S . -B build-asan "${generator[@]}" "${launcher[@]}" \
  -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
  -DTESSARINE_SANITIZE=ON -DTESSARINE_FUZZ=ON -DTESSARINE_BUILD_BENCH=OFF
cmake --build build-asan --parallel "$(nproc)"
[ -n "${SANITIZE_BUILD_ONLY:-}" ] && exit 0

source "$root/scripts/sanitizer-env.sh"
cd build-asan
export QT_QPA_PLATFORM=offscreen
# Instrumented code runs a few times slower than the normal build.
ctest --output-on-failure --timeout 1200 "$@"
