#!/usr/bin/env bash
# Makes the short real films that tests and the demo play: each a few seconds
# of video and audio with a Chinese SubRip file beside it.
#   lantern_walk.avi  MJPEG 640x360 25 fps + PCM 16-bit 44.1 kHz stereo, 4 s
#   river_ferry.mkv   H.264 640x360 25 fps + AAC 44.1 kHz stereo + an embedded
#                     SubRip track (Chinese), 4 s
#   still_bars.avi    MJPEG 640x360 25 fps of one still picture (colour bars) +
#                     PCM, 4 s: its pictures at two times are the same, so a
#                     subtitle drawn into one shows as the only difference
#   <film>.chs.srt    the subtitle file a player finds next to each film
# Usage: make_films.sh <output directory>
# The same ffmpeg makes the same bytes: bit-exact flags, one encoder thread.
set -euo pipefail
out=${1:?usage: make_films.sh <output directory>}
mkdir -p "$out"
seconds=4

# Two entries inside the film's four seconds, one on two lines.
cat >"$out/lantern_walk.chs.srt" <<'EOF'
1
00:00:00,500 --> 00:00:02,000
灯笼一盏一盏亮起来了。

2
00:00:02,300 --> 00:00:03,800
慢点走，
桥上的石板有点滑。
EOF

cat >"$out/river_ferry.chs.srt" <<'EOF'
1
00:00:00,400 --> 00:00:01,900
渡船马上就要开了！

2
00:00:02,200 --> 00:00:03,700
快上来，我给你留了座位。
EOF

# The embedded track says something else than the file beside the film, so a
# test can tell which of the two is shown.
cat >"$out/river_ferry.embedded.srt.tmp" <<'EOF'
1
00:00:00,400 --> 00:00:01,900
（内嵌字幕）渡船马上就要开了！

2
00:00:02,200 --> 00:00:03,700
（内嵌字幕）快上来。
EOF

# In the middle of the still film, three entries due at once: one of two lines
# at the bottom, one the file puts at the top, and a later one that stacks
# above the first; nothing before 0.7 s.
cat >"$out/still_bars.chs.srt" <<'EOF'
1
00:00:01,000 --> 00:00:03,000
静止的画面上，
字幕画进了视频帧。

2
00:00:01,000 --> 00:00:03,000
{\an8}画面顶部的一行

3
00:00:01,500 --> 00:00:03,000
后来的一句叠在上面。
EOF

ffmpeg_quiet=("${FFMPEG:-ffmpeg}" -nostdin -hide_banner -loglevel error -y)
picture=(-f lavfi -i "testsrc2=size=640x360:rate=25:duration=$seconds")
sound=(-f lavfi -i "sine=frequency=440:sample_rate=44100:duration=$seconds")
exact=(-fflags +bitexact -flags:v +bitexact -flags:a +bitexact -map_metadata -1 -threads 1)

"${ffmpeg_quiet[@]}" "${picture[@]}" "${sound[@]}" \
  -map 0:v -map 1:a -c:v mjpeg -q:v 5 -pix_fmt yuvj420p \
  -c:a pcm_s16le -ac 2 "${exact[@]}" "$out/lantern_walk.avi"

"${ffmpeg_quiet[@]}" -f lavfi -i "smptebars=size=640x360:rate=25:duration=$seconds" "${sound[@]}" \
  -map 0:v -map 1:a -c:v mjpeg -q:v 3 -pix_fmt yuvj420p \
  -c:a pcm_s16le -ac 2 "${exact[@]}" "$out/still_bars.avi"

"${ffmpeg_quiet[@]}" "${picture[@]}" "${sound[@]}" -i "$out/river_ferry.embedded.srt.tmp" \
  -map 0:v -map 1:a -map 2:s -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 25 \
  -x264-params threads=1:sliced-threads=0 -c:a aac -b:a 96k -ac 2 -c:s srt \
  -metadata:s:s:0 language=chi "${exact[@]}" "$out/river_ferry.mkv"
rm -f "$out/river_ferry.embedded.srt.tmp"
