#!/usr/bin/env bash
# Makes the benchmark's clips in the cache folder given as $1 (once; existing files are kept).
# Every picture carries its frame number (mod 1024) in the top quarter, in the test videos'
# scheme (tests/fixtures/README.md): ten blocks, block i white when bit i is set, over a band
# white on the left half and black on the right. Below it moving test patterns with film grain,
# so that decoding is real work.
set -euo pipefail
cache="$1"
mkdir -p "$cache"
ff=(ffmpeg -hide_banner -loglevel error -nostdin -y)

# index_filter W H: draws the frame number over the top quarter of a W x H picture.
index_filter() {
  local w=$1 h=$2 bw=$(( $1 / 10 )) bh=$(( $2 / 6 )) f i
  f="drawbox=x=0:y=0:w=$w:h=$(( h / 4 )):color=black:t=fill"
  f+=",drawbox=x=0:y=$bh:w=$(( w / 2 )):h=$(( h / 4 - bh )):color=white:t=fill"
  for i in $(seq 0 9); do
    f+=",drawbox=x=$(( i * bw )):y=0:w=$bw:h=$bh:color=white:t=fill:enable='mod(floor(n/$(( 1 << i ))),2)'"
  done
  echo "$f"
}

# make NAME W H FPS SECONDS GRAIN OUTPUT-OPTIONS...
make() {
  local name=$1 w=$2 h=$3 fps=$4 secs=$5 grain=$6
  shift 6
  [ -s "$cache/$name" ] && return 0
  echo "bench: making $name" >&2
  "${ff[@]}" -f lavfi -i "testsrc2=s=${w}x${h}:r=$fps:d=$secs,format=yuv420p,noise=alls=$grain:allf=t+u,$(index_filter "$w" "$h")" \
    "$@" "$cache/$name.part.${name##*.}"
  mv "$cache/$name.part.${name##*.}" "$cache/$name"
}

grainy=(-c:v libx264 -b:v 32M -maxrate 40M -bufsize 40M -pix_fmt yuv420p)
# Decoding, conversion and playback: H.264 with grain at about 32 Mb/s.
make play1080p60.mp4 1920 1080 60 8 20 "${grainy[@]}" -preset veryfast -g 120
make play2160p30.mp4 3840 2160 30 8 20 "${grainy[@]}" -preset ultrafast -g 60
make play2160p60.mp4 3840 2160 60 8 20 "${grainy[@]}" -preset ultrafast -g 120
# tessarine-snap against ffmpeg: one minute of 1080p.
make minute1080p30.mp4 1920 1080 30 60 8 -c:v libx264 -preset veryfast -crf 20 -g 60
# Seeking: 720p, 20 s at 25 fps in eight containers; one of them with a keyframe every 250 frames.
make seek.mp4 1280 720 25 20 6 -c:v libx264 -preset veryfast -crf 23 -g 50 -bf 3
make seek-longgop.mkv 1280 720 25 20 6 -c:v libx264 -preset veryfast -crf 23 -g 250 -keyint_min 250 -bf 3
make seek.mov 1280 720 25 20 6 -c:v libx264 -preset veryfast -crf 23 -g 25 -bf 2 -f mov
make seek.ts 1280 720 25 20 6 -c:v libx264 -preset veryfast -crf 23 -g 50 -bf 3 -f mpegts
make seek.avi 1280 720 25 20 6 -c:v mpeg4 -q:v 4 -g 25 -bf 2
make seek.mpg 1280 720 25 20 6 -c:v mpeg1video -q:v 4 -g 15 -bf 2 -f mpeg
make seek.vob 1280 720 25 20 6 -c:v mpeg2video -q:v 4 -g 15 -bf 2 -f vob
make seek.wmv 1280 720 25 20 6 -c:v wmv2 -q:v 4 -g 25
# Stepping back and seeking on long GOPs: a keyframe every 250 frames (10 s), 1080p H.264 and 2160p
# HEVC (8 bits, as most cameras' 4K).
make back1080p.mp4 1920 1080 25 12 8 -c:v libx264 -preset veryfast -crf 20 -g 250 -keyint_min 250 -bf 3
make back2160p-hevc.mp4 3840 2160 25 12 8 -c:v libx265 -preset ultrafast -tag:v hvc1 \
  -x265-params "log-level=error:keyint=250:min-keyint=250:scenecut=0:crf=24"
# Seeking in a long camera-style MXF: three minutes of 1080i MPEG-2 long-GOP (interlaced coding,
# groups of 12) as ffmpeg writes it, with its index, and the same file with its index segments
# made fill items (the fixtures' untimed_mxf), so that seeks by time land on a byte guessed from
# the bit rate.
make seek1080i-indexed.mxf 1920 1080 25 180 6 -c:v mpeg2video -b:v 25M -maxrate 25M -bufsize 9M -g 12 -bf 2 \
  -flags +ilme+ildct -top 1 -f mxf
if [ ! -s "$cache/seek1080i-noindex.mxf" ]; then
  echo "bench: making seek1080i-noindex.mxf" >&2
  "$(dirname "$0")/../build/bin/untimed_mxf" --no-index "$cache/seek1080i-indexed.mxf" "$cache/seek1080i-noindex.part.mxf"
  mv "$cache/seek1080i-noindex.part.mxf" "$cache/seek1080i-noindex.mxf"
fi
# Many frames from one video, the frame loaders' workloads: ffmpeg's mandelbrot at 1080p60 in one
# GOP of 600 frames (10 s), and 100 s of testsrc at 1080p25 with x264's own GOP (250 frames).
loader() {
  local name=$1 src=$2
  shift 2
  [ -s "$cache/$name" ] && return 0
  echo "bench: making $name" >&2
  "${ff[@]}" -f lavfi -i "$src,format=yuv420p,$(index_filter 1920 1080)" "$@" "$cache/$name.part.mp4"
  mv "$cache/$name.part.mp4" "$cache/$name"
}
loader mandelbrot1080p60.mp4 "mandelbrot=s=1920x1080:r=60,trim=duration=10" \
  -c:v libx264 -preset veryfast -crf 20 -g 600 -keyint_min 600 -sc_threshold 0 -bf 3
loader testsrc100s1080p.mp4 "testsrc=s=1920x1080:r=25:d=100" -c:v libx264 -preset veryfast -crf 23
# HDR: the same pictures taken as 10-bit PQ codes (BT.2020, SMPTE 2084, MaxCLL 1000), HEVC Main 10.
hdr=(-vf format=yuv420p10le -c:v libx265 -preset ultrafast
     -x265-params "log-level=error:crf=22:colorprim=bt2020:transfer=smpte2084:colormatrix=bt2020nc:hdr10=1:max-cll=1000,400"
     -color_primaries bt2020 -color_trc smpte2084 -colorspace bt2020nc)
make hdr1080p30.mp4 1920 1080 30 8 8 "${hdr[@]}" -g 60
make hdr2160p30.mp4 3840 2160 30 1 8 "${hdr[@]}" -g 30
# Deinterlacing: 50 pictures a second woven into 25 interlaced frames, top field first, as a DVD
# (720x576, 16:9 through a sample aspect of 64:45) and as 1080i broadcast.
make interlaced576i.vob 720 576 50 8 10 -vf interlace=scan=tff:lowpass=off,setsar=64/45 \
  -c:v mpeg2video -b:v 8M -maxrate 9M -bufsize 2M -g 12 -bf 2 -flags +ilme+ildct -top 1 -f vob
make interlaced1080i.ts 1920 1080 50 8 10 -vf interlace=scan=tff:lowpass=off \
  -c:v mpeg2video -b:v 25M -g 12 -bf 2 -flags +ilme+ildct -top 1 -f mpegts
# Scene frames against ffmpeg's scene score: 30 s of 720p in eight shots of other sources (most of
# them moving), cut at frames 150 240 360 460 540 670 740. Every random source has its seed (and
# the gradients their colours), so every machine makes the same clip: with random soups, ffmpeg
# saw a cut at 361 on some of them. Named anew when that changed, so old caches make it again.
scenes="$cache/shots720p30.mp4"
if [ ! -s "$scenes" ]; then
  echo "bench: making shots720p30.mp4" >&2
  s=1280x720
  shots=("testsrc2=s=$s:r=30" "smptehdbars=s=$s:r=30" "gradients=s=$s:r=30:speed=0.05:c0=0x3050a0:c1=0xe0a040:x0=0:y0=0:x1=1279:y1=719:nb_colors=2"
         "life=s=$s:r=30:mold=10:ratio=0.4:seed=1:death_color=#203040:life_color=#e0d080" "color=c=0xc08040:s=$s:r=30"
         "testsrc2=s=$s:r=30,negate" "rgbtestsrc=s=$s:r=30" "cellauto=s=$s:r=30:rule=110:seed=1")
  frames=(150 90 120 100 80 130 70 160)
  inputs=() graph=""
  for i in "${!shots[@]}"; do
    inputs+=(-f lavfi -i "${shots[$i]}")
    graph+="[$i:v]trim=end_frame=${frames[$i]},setpts=PTS-STARTPTS,format=yuv420p[s$i];"
  done
  for i in "${!shots[@]}"; do graph+="[s$i]"; done
  graph+="concat=n=${#shots[@]}:v=1:a=0,noise=alls=8:allf=t+u:all_seed=1,$(index_filter 1280 720)"
  "${ff[@]}" "${inputs[@]}" -filter_complex "$graph" -c:v libx264 -preset veryfast -crf 20 -g 60 -pix_fmt yuv420p \
    "$scenes.part.mp4"
  mv "$scenes.part.mp4" "$scenes"
fi
