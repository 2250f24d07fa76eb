#!/usr/bin/env bash
# Thumbnails for file managers: tessarine-snap --thumbnail against ffmpegthumbnailer (Debian's,
# the one most desktops run) on 100 generated clips in ten containers, at 256 pixels, one
# process per clip as a file manager starts them. Half the clips open on a black stretch longer
# than a tenth of the clip; a thumbnail counts as black when its mean brightness is below 6 %
# and it hardly varies (ImageMagick reads it). Prints two ROW lines for bench/run.
#   bash bench/thumbnails.sh BIN_DIR CACHE
set -euo pipefail
bin="$1"
cache="$2/thumbnails"
mkdir -p "$cache"
# fatal: the VOB muxer reports every buffer underflow of these small clips as an error.
ff=(ffmpeg -hide_banner -loglevel fatal -nostdin -y)
command -v ffmpegthumbnailer >/dev/null || { printf 'ROW\tthumbnails\tffmpegthumbnailer missing (bench/setup.sh)\t-\t-\t-\t-\n'; exit 0; }

containers=(mp4 mkv avi mpg mov webm wmv flv ts ogv)
codec() {
  case "$1" in
    mp4 | mkv | mov | ts) echo "-c:v libx264 -preset veryfast -crf 23 -g 50" ;;
    avi) echo "-c:v mpeg4 -q:v 4 -g 50" ;;
    mpg) echo "-c:v mpeg2video -q:v 4 -g 15 -f vob" ;;
    webm) echo "-c:v libvpx -deadline realtime -cpu-used 8 -b:v 1M -g 50" ;;
    wmv) echo "-c:v wmv2 -q:v 4 -g 50" ;;
    flv) echo "-c:v flv1 -q:v 4 -g 50" ;;
    ogv) echo "-c:v libtheora -q:v 6 -g 50" ;;
  esac
}
sources=("testsrc2" "smptehdbars" "life=mold=10:ratio=0.2:life_color=#40c0ff" "cellauto=rule=110" "rgbtestsrc"
         "mandelbrot" "testsrc" "gradients=speed=0.02" "yuvtestsrc" "pal75bars")

clips=()
for k in $(seq 0 99); do
  ext=${containers[$(( k % 10 ))]}
  src=${sources[$(( (k / 10 + k) % 10 ))]}
  secs=$(( 4 + k % 5 ))
  # Every odd clip opens black: 1 to 3 s, always past a tenth of its length.
  black=$(( k % 2 ? 1 + k % 3 : 0 ))
  name="$cache/clip$(printf %03d "$k")-black$black.$ext"
  clips+=("$name")
  [ -s "$name" ] && continue
  [ "$k" -eq 0 ] && echo "bench: making 100 thumbnail clips" >&2
  # Not every source takes a duration: each is cut to length instead.
  content="$src:size=640x360:rate=25"
  [ "${src%%=*}" = "$src" ] && content="$src=size=640x360:rate=25"
  content+=",trim=duration=$(( secs - black )),format=yuv420p,setsar=1"
  if [ "$black" -gt 0 ]; then
    graph="color=black:size=640x360:rate=25:duration=$black,format=yuv420p,setsar=1[b];$content[c];[b][c]concat=n=2:v=1"
  else
    graph="$content"
  fi
  # shellcheck disable=SC2046
  "${ff[@]}" -filter_complex "$graph" $(codec "$ext") -an "$name.part.$ext"
  mv "$name.part.$ext" "$name"
done

out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
# run TOOL: makes every thumbnail with TOOL, prints the seconds taken.
run() {
  local tool=$1 start end k=0
  start=$(date +%s.%N)
  for clip in "${clips[@]}"; do
    case "$tool" in
      ours) "$bin/tessarine-snap" --thumbnail 256 -o "$out/ours$k.png" -- "$clip" 2>/dev/null || true ;;
      peer) ffmpegthumbnailer -i "$clip" -o "$out/peer$k.png" -s 256 -c png >/dev/null 2>&1 || true ;;
    esac
    k=$(( k + 1 ))
  done
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}
# blacks TOOL: how many of the black-opening clips got a black thumbnail (a missing one counts).
blacks() {
  local tool=$1 n=0 k=0 mean spread
  for clip in "${clips[@]}"; do
    if [[ $clip != *-black0.* ]]; then
      if [ -s "$out/$tool$k.png" ]; then
        read -r mean spread <<<"$(convert "$out/$tool$k.png" -colorspace gray -format '%[fx:mean] %[fx:standard_deviation]' info:)"
        awk -v m="$mean" -v s="$spread" 'BEGIN { exit !(m < 0.06 && s < 0.03) }' && n=$(( n + 1 ))
      else
        n=$(( n + 1 ))
      fi
    fi
    k=$(( k + 1 ))
  done
  echo "$n"
}
# sizes TOOL: how many thumbnails are not PNG with a longer side of 256.
wrong_sizes() {
  local tool=$1 n=0 k
  for k in $(seq 0 99); do
    [ "$(identify -format '%m %[fx:max(w,h)]' "$out/$tool$k.png" 2>/dev/null)" = "PNG 256" ] || n=$(( n + 1 ))
  done
  echo "$n"
}

# Warm the file cache, then each side in turn.
run ours >/dev/null
run peer >/dev/null
ours=$(run ours)
peer=$(run peer)
ours_black=$(blacks ours)
peer_black=$(blacks peer)
ours_wrong=$(wrong_sizes ours)
peer_wrong=$(wrong_sizes peer)
printf 'ROW\tthumbnails, 100 clips at 256 px, total\t%.2f s (%s not 256-px PNG)\tffmpegthumbnailer %.2f s (%s)\t%.2f\t-\t-\n' \
  "$ours" "$ours_wrong" "$peer" "$peer_wrong" "$(echo "$peer / $ours" | bc -l)"
printf 'ROW\tthumbnails black, of 50 clips opening black\t%s\tffmpegthumbnailer %s\t-\t0\t%s\n' \
  "$ours_black" "$peer_black" "$([ "$ours_black" -eq 0 ] && echo met || echo MISSED)"
