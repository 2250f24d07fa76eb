#!/usr/bin/env bash
# Sets up, builds and starts Tessarine; an optional video path is passed on as its first parameter.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bash "$here/setup.sh"
bash "$here/build.sh"
exec "$here/../build/bin/tessarine" "$@"
