#!/usr/bin/env bash
# Installs every Debian 12 package that building, running and testing Tessarine needs.
# Idempotent and quick when everything is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev qt6-image-formats-plugins
  libqt6opengl6-dev libgl-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  gstreamer1.0-plugins-ugly gstreamer1.0-libav
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev libavfilter-dev
  libopencv-imgproc-dev libgraphicsmagick++1-dev libopenjp2-7-dev libuemf-dev zlib1g-dev
  libavif-dev libjxl-dev
  # subtitles: libass draws text lines, uchardet guesses the encoding of legacy subtitle files
  libass-dev libuchardet-dev
  # Qt's own dialogs in the language chosen (qtbase_<locale>.qm)
  qt6-translations-l10n
  # tests: fixture makers, independent decoders (python3 for JSON) and a display for end-to-end checks
  ffmpeg xvfb xauth openbox xdotool imagemagick ghostscript poppler-utils netpbm libopenjp2-tools
  libavif-bin libjxl-tools libimage-exiftool-perl
  libwmf-bin emf2svg fonts-dejavu-core fonts-liberation python3
  # the package and its checks (scripts/package.sh)
  help2man gzip lintian desktop-file-utils appstream bash-completion man-db
  # renames a font for the subtitle fixtures (a family only the video carries)
  python3-fonttools
  # the sanitizer tree and the fuzzers (scripts/sanitize.sh, scripts/fuzz.sh)
  clang-14 libclang-rt-14-dev
)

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
