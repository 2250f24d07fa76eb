#!/usr/bin/env bash
# Builds Tessarine and its tests with ThreadSanitizer in build-tsan/ (not part of CI) and runs
# the tests there, for a look at the threads: the video source, graph and preview decoder, and
# tessarine-snap. Reports go to build-tsan/tsan/ (one file per process); FFmpeg's and Qt's own
# threading is forgiven by scripts/tsan.supp.
#
#   bash scripts/tsan.sh                        the threaded tests
#   bash scripts/tsan.sh -R regex               other tests (extra arguments go to ctest)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
[ -f build-tsan/CMakeCache.txt ] || cmake -S . -B build-tsan "${generator[@]}" "${launcher[@]}" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DTESSARINE_BUILD_BENCH=OFF
cmake --build build-tsan --parallel 5
rm -rf build-tsan/tsan && mkdir -p build-tsan/tsan
export TSAN_OPTIONS="halt_on_error=0:history_size=4:report_signal_unsafe=0:die_after_fork=0:suppressions=$root/scripts/tsan.supp:log_path=$root/build-tsan/tsan/report"
export QT_QPA_PLATFORM=offscreen
args=("$@")
[ ${#args[@]} -gt 0 ] || args=(-R 'tst_(mediasource|videograph|previewdecoder|playback|snapcommand|decodingon|backsteps|backgroundjob)$')
cd build-tsan
status=0
ctest -j5 --timeout 1500 --output-on-failure "${args[@]}" || status=$?
reports=$(cat tsan/report.* 2>/dev/null | grep -c 'WARNING: ThreadSanitizer' || true)
echo "tsan: $reports reports in build-tsan/tsan/"
exit $status
