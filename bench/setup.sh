#!/usr/bin/env bash
# Installs the Debian packages the benchmarks compare against, beyond what scripts/setup.sh
# installs for building and testing: mpv (stepping back through its IPC), PyAV (python3-av,
# the frame loaders' way of decoding many frames) and ffmpegthumbnailer (file managers'
# thumbnails). Idempotent and quick when both are there.
set -euo pipefail
packages=(mpv python3-av ffmpegthumbnailer)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo_cmd apt-get update -qq
  $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
