#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite through CTest (widgets on Qt's offscreen platform).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bash "$here/setup.sh"
bash "$here/build.sh"
cd "$here/../build"
export QT_QPA_PLATFORM=offscreen
ctest --output-on-failure --timeout 600 "$@"
