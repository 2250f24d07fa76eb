#!/usr/bin/env bash
# Load run on the real main window (offscreen), with resident memory sampled:
#   1. a 1080p clip played in a loop for PLAY_SECONDS (default 3600);
#   2. SNAPSHOTS (default 10000) snapshots in automatic mode into one folder, each file checked.
# Not part of CI. Work files go to LOAD_DIR (default build/bench-load), removed at the end unless
# KEEP=1. Example: PLAY_SECONDS=600 SNAPSHOTS=2000 bash bench/load.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
[ -x "$root/build/bin/bench_load" ] || bash "$root/scripts/build.sh"
work="${LOAD_DIR:-$root/build/bench-load}"
mkdir -p "$work/home"
clip="$work/load1080p30.mp4"
# 60 s of 1920x1080 at 30 fps, H.264 with B-frames and AAC sound: a typical camera file.
[ -f "$clip" ] || ffmpeg -hide_banner -loglevel error -nostdin -y \
  -f lavfi -i testsrc2=s=1920x1080:r=30:d=60 -f lavfi -i sine=f=440:r=48000:d=60 \
  -c:v libx264 -preset veryfast -crf 23 -g 60 -bf 3 -pix_fmt yuv420p -c:a aac -b:a 128k "$clip"

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" QT_QPA_PLATFORM=offscreen
export QT_LOGGING_RULES="qt.multimedia*=false"
# Not a first start (no welcome dialog); snapshots in the chosen format.
mkdir -p "$HOME/.config/Holvenor"
printf 'Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Holvenor\\Tessarine\\Options]\n"Extension"="%s"\n"FirstStart"="0"\n' \
  "${SNAP_FORMAT:-jpg}" > "$HOME/.config/Holvenor/Tessarine.reg"
echo "== playback: ${PLAY_SECONDS:-3600} s of $clip in a loop"
"$root/build/bin/bench_load" play "$clip" "${PLAY_SECONDS:-3600}"
echo "== snapshots: ${SNAPSHOTS:-10000} in automatic mode (${SNAP_FORMAT:-jpg})"
rm -rf "$work/snapshots"
"$root/build/bin/bench_load" snap "$clip" "${SNAPSHOTS:-10000}" "$work/snapshots"
[ -n "${KEEP:-}" ] || rm -rf "$work/snapshots"
