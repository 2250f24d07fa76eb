#!/usr/bin/env bash
# Builds the Debian package in build/ (the suite's tree: only what changed is rebuilt), installs
# it with apt as a user would, checks that it runs from /usr/bin and that its desktop entry,
# AppStream file, manual page, completion, thumbnailer and lintian's verdict are sound, and
# removes it again (also when a check fails).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bash "$here/setup.sh"
bash "$here/build.sh"
cd "$here/../build"

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
scratch="$(mktemp -d)"
cleanup() {
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq tessarine >/dev/null 2>&1 || true
  rm -rf "$scratch"
}
trap cleanup EXIT
step() { echo "== $*"; }

step "cpack -G DEB"
rm -f tessarine_*.deb
cpack -G DEB >/dev/null
deb="$(echo tessarine_*_amd64.deb)"
[ -f "$deb" ] || { echo "no tessarine_<version>_amd64.deb was made"; exit 1; }
step "lintian $deb"
# Errors and warnings both fail: README.md lists what lintian may say and why it stays.
lintian --fail-on error,warning "$deb"

step "apt-get install ./$deb"
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "./$deb" >/dev/null

step "the programs from /usr/bin"
[ "$(command -v tessarine-snap)" = /usr/bin/tessarine-snap ]
# Whole outputs are read before grep looks (grep -q stopping early would break the pipe).
/usr/bin/tessarine-snap --help > "$scratch/help"
grep -q "^Usage: tessarine-snap" "$scratch/help"
/usr/bin/tessarine-snap fixtures/clip.mp4 --at 1.2 -o "$scratch/shot.png"
[ "$(identify -format '%m %wx%h' "$scratch/shot.png")" = "PNG 320x240" ]
[[ "$(QT_QPA_PLATFORM=offscreen /usr/bin/tessarine --version)" =~ ^tessarine\ [0-9]+\.[0-9]+\.[0-9]+\.[0-9]+$ ]]
for f in English.lng Russian.lng russian_help.txt; do [ -f "/usr/share/tessarine/$f" ]; done

step "the thumbnailer, as a file manager runs it"
entry=/usr/share/thumbnailers/tessarine.thumbnailer
command="$(sed -n 's/^Exec=//p' "$entry")"
command="${command//%s/256}"
command="${command//%o/$scratch/.thumbnail-out}"
command="${command//%i/$PWD/fixtures/blackstart.mkv}"
env -u DISPLAY $command
read -r format size mean <<<"$(identify -format '%m %wx%h %[fx:mean]' "$scratch/.thumbnail-out")"
[ "$format $size" = "PNG 256x192" ] || { echo "thumbnail: $format $size"; exit 1; }
awk -v m="$mean" 'BEGIN { exit !(m > 0.2) }' || { echo "thumbnail is black (mean $mean)"; exit 1; }
grep -q "^MimeType=video/" "$entry"

step "manual pages and completion"
man -w tessarine-snap >/dev/null && man -w tessarine >/dev/null
MANWIDTH=80 man tessarine-snap > "$scratch/man" 2>/dev/null
grep -q -- "--thumbnail" "$scratch/man"
offered="$(bash -c 'source /usr/share/bash-completion/bash_completion
  _completion_loader tessarine-snap
  COMP_WORDS=(tessarine-snap --fo); COMP_CWORD=1; COMP_LINE="tessarine-snap --fo"; COMP_POINT=${#COMP_LINE}
  $(complete -p tessarine-snap | sed "s/.*-F \([^ ]*\).*/\1/") tessarine-snap --fo tessarine-snap
  echo "${COMPREPLY[*]}"')"
[ "$offered" = "--folder --format" ] || { echo "completion offered: $offered"; exit 1; }

step "desktop entry and AppStream"
desktop-file-validate /usr/share/applications/tessarine.desktop
appstreamcli validate --no-net /usr/share/metainfo/com.example.Tessarine.metainfo.xml

step "apt-get remove tessarine"
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq tessarine >/dev/null
[ ! -e /usr/bin/tessarine ] && [ ! -e /usr/bin/tessarine-snap ]
echo "package checks passed: $deb"
