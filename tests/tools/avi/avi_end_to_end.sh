#!/bin/sh
# AVI 2.0 files written by AviWriter (through the fixture, under Wine) judged by ffprobe and
# ffmpeg: ffmpeg makes a DV clip, the fixture writes it as AVI with a tiny RIFF limit (so that
# the file has many AVIX RIFFs), and the file must give back the clip's frames and the PCM
# written, at the right rate, also when seeking through the indexes.
# Usage: avi_end_to_end.sh CASE LOADER FIXTURE.exe WORKDIR
#   CASE: ntsc-dv2 pal-dv2-two-sounds ntsc-dv1 pal-dv1 fail-first-riff fail-avix fail-dv1
#         unicode-name
set -u
case_name=$1 loader=$2 fixture=$3 work=$4
root=$(cd "$(dirname "$0")/../../.." && pwd)
. "$root/tests/tools/support/end_to_end.sh"
limit=2000000

# Runs the fixture; its report without the \r of Wine's line ends in $work/report.txt.
fixture() {
  "$root/script/wine-run" "$loader" "$fixture" "$@" >"$work/report" 2>"$work/stderr"
  status=$?
  tr -d '\r' <"$work/report" >"$work/report.txt"
  return $status
}
# What the fixture says the file holds: held STREAM chunks|units.
held() { sed -n "s/^stream $1 chunks \([0-9]*\) units \([0-9]*\)$/\1 \2/p" "$work/report.txt" |
  awk -v f="$2" '{print f == "chunks" ? $1 : $2}'; }
make_clip() {  # ntsc|pal OUTPUT
  if [ "$1" = ntsc ]; then
    video=testsrc=size=720x480:rate=30000/1001 target=ntsc-dv
  else
    video=testsrc=size=720x576:rate=25 target=pal-dv
  fi
  ffmpeg -v error -y -f lavfi -i "$video" -f lavfi -i sine=sample_rate=48000 -t 4 \
    -target "$target" -ac 2 -ar 48000 "$2" || { echo "ffmpeg cannot make the clip"; exit 1; }
}
make_wav() {  # RATE CHANNELS CODEC OUTPUT
  ffmpeg -v error -y -f lavfi -i "sine=frequency=440:sample_rate=$1:duration=4" -ac "$2" \
    -c:a "$3" -bitexact "$4" || { echo "ffmpeg cannot make the WAV"; exit 1; }
}
packets() {  # FILE STREAM (v:0, a:1, ...)
  ffprobe -v error -count_packets -select_streams "$2" -show_entries stream=nb_read_packets \
    -of csv=p=0 "$1" | tr -d '\r ,'
}
stream_field() {  # FILE STREAM FIELD
  ffprobe -v error -select_streams "$2" -show_entries "stream=$3" -of csv=p=0 "$1" | tr -d '\r ,'
}
# Size and MD5 of each of the first FRAMES video frames (all without FRAMES), without decoding.
hashes() {  # FILE [FRAMES]
  ffmpeg -v error -i "$1" -map 0:v:0 -c copy -f framemd5 - | awk -F', *' '!/^#/ {print $5, $6}' |
    head -n "${2:-1000000}"
}
# The stored PCM bytes of an audio stream, as they are in the file.
pcm_bytes() {  # FILE AUDIO_STREAM_NUMBER
  ffmpeg -v error -i "$1" -map "0:a:$2" -c copy -f data -
}
# The whole file's checks of one PCM stream: the first UNITS sample blocks of the WAV, exactly.
check_pcm() {  # WAV OUTPUT AUDIO_STREAM UNITS BLOCK_BYTES
  expected=$(pcm_bytes "$1" 0 | head -c $(($4 * $5)) | md5sum)
  got=$(pcm_bytes "$2" "$3" | md5sum)
  [ "$got" = "$expected" ] || fail "$2 PCM stream $3 differs from the first $4 blocks of $1"
  length=$(pcm_bytes "$2" "$3" | wc -c)
  [ "$length" = $(($4 * $5)) ] || fail "$2 PCM stream $3 holds $length bytes, expected $(($4 * $5))"
}
# The video stream: FRAMES frames, the clip's first FRAMES frames byte for byte, the rate.
check_video() {  # CLIP OUTPUT FRAMES RATE
  [ "$(packets "$2" v:0)" = "$3" ] || fail "$2 has $(packets "$2" v:0) video packets, expected $3"
  hashes "$1" "$3" >"$work/clip.md5"
  hashes "$2" >"$work/out.md5"
  [ -s "$work/out.md5" ] || fail "no frame hashes of $2"
  cmp -s "$work/clip.md5" "$work/out.md5" || fail "the frames of $2 are not the clip's first $3"
  rate=$(stream_field "$2" v:0 r_frame_rate)
  [ "$rate" = "$4" ] || fail "$2 frame rate $rate, expected $4"
}
# Type-2 files: ffprobe reports the length of the strh (frames and seconds) too.
check_length() {  # OUTPUT FRAMES RATE
  [ "$(stream_field "$1" v:0 nb_frames)" = "$2" ] ||
    fail "$1 says $(stream_field "$1" v:0 nb_frames) frames, expected $2"
  duration=$(stream_field "$1" v:0 duration)
  awk -v d="$duration" -v n="$2" -v r="$3" 'BEGIN { split(r, q, "/");
    e = n * q[2] / q[1]; exit !(d - e < 0.001 && e - d < 0.001) }' ||
    fail "$1 duration $duration, expected $2 frames at $3"
}
# Seeking goes through the indexes (a wrong ix## or indx entry lands on the wrong frame): the
# first packet after each time must be the clip's packet of the same time, hash and all.
check_seeks() {  # CLIP OUTPUT TIMES...
  clip=$1 out=$2
  shift 2
  for time in "$@"; do
    at_clip=$(ffprobe -v error -read_intervals "$time%+#1" -select_streams v:0 -show_data_hash md5 \
      -show_entries packet=pts,data_hash -of csv=p=0 "$clip" | tr -d '\r')
    at_out=$(ffprobe -v error -read_intervals "$time%+#1" -select_streams v:0 -show_data_hash md5 \
      -show_entries packet=pts,data_hash -of csv=p=0 "$out" | tr -d '\r')
    [ -n "$at_out" ] && [ "$at_out" = "$at_clip" ] ||
      fail "$out seek to $time s gives '$at_out', the clip '$at_clip'"
  done
}
riffs_of() { LC_ALL=C grep -a -o 'AVIXLIST' "$1" | wc -l; }
check_riffs() {  # OUTPUT MINIMUM
  [ "$(riffs_of "$1")" -ge "$2" ] || fail "$1 has $(riffs_of "$1") AVIX RIFFs, expected $2 or more"
}

rm -rf "$work"
mkdir -p "$work"
case "$case_name" in
  ntsc-dv2|unicode-name)
    make_clip ntsc "$work/clip.dv"
    make_wav 48000 2 pcm_s16le "$work/sound.wav"
    out=$work/out.avi
    if [ "$case_name" = unicode-name ]; then
      export LC_ALL=C.UTF-8  # Wine takes the arguments and file names in the locale's charset
      out="$work/Запись 雪 ✓.avi"
    fi
    fixture dv2 "$(win "$work/clip.dv")" "$(win "$out")" --audio "$(win "$work/sound.wav")" \
      --riff-limit $limit || fail "fixture exit code $status: $(cat "$work/stderr")"
    [ -f "$out" ] || fail "no file named $out"
    frames=$(packets "$work/clip.dv" v:0)
    [ "$(held 0 chunks)" = "$frames" ] || fail "the fixture holds $(held 0 chunks) frames of $frames"
    check_video "$work/clip.dv" "$out" "$frames" 30000/1001
    check_length "$out" "$frames" 30000/1001
    check_pcm "$work/sound.wav" "$out" 0 "$(held 1 units)" 4
    [ "$(stream_field "$out" a:0 sample_rate)" = 48000 ] || fail "$out audio rate"
    check_seeks "$work/clip.dv" "$out" 0.4 1.3 2.2 3.1 3.8
    check_riffs "$out" 6
    ;;
  pal-dv2-two-sounds)
    # The second sound is 8-bit mono at 11025 Hz: 441 bytes a frame, chunks of odd size that
    # are padded.
    make_clip pal "$work/clip.dv"
    make_wav 48000 2 pcm_s16le "$work/stereo.wav"
    make_wav 11025 1 pcm_u8 "$work/mono.wav"
    out=$work/out.avi
    fixture dv2 "$(win "$work/clip.dv")" "$(win "$out")" --audio "$(win "$work/stereo.wav")" \
      --audio "$(win "$work/mono.wav")" --riff-limit $limit ||
      fail "fixture exit code $status: $(cat "$work/stderr")"
    frames=$(packets "$work/clip.dv" v:0)
    [ "$(held 0 chunks)" = "$frames" ] || fail "the fixture holds $(held 0 chunks) frames of $frames"
    check_video "$work/clip.dv" "$out" "$frames" 25/1
    check_length "$out" "$frames" 25/1
    check_pcm "$work/stereo.wav" "$out" 0 "$(held 1 units)" 4
    check_pcm "$work/mono.wav" "$out" 1 "$(held 2 units)" 1
    [ "$(stream_field "$out" a:1 codec_name)" = pcm_u8 ] || fail "$out second sound is not u8"
    [ "$(held 2 units)" = 44100 ] || fail "the 8-bit sound holds $(held 2 units) blocks, not 44100"
    check_seeks "$work/clip.dv" "$out" 0.5 1.7 2.9 3.7
    check_riffs "$out" 6
    ;;
  ntsc-dv1|pal-dv1)
    standard=${case_name%-*}
    make_clip "$standard" "$work/clip.dv"
    out=$work/out.avi
    fixture dv1 "$(win "$work/clip.dv")" "$(win "$out")" --riff-limit $limit ||
      fail "fixture exit code $status: $(cat "$work/stderr")"
    frames=$(packets "$work/clip.dv" v:0)
    rate=30000/1001
    [ "$standard" = pal ] && rate=25/1
    check_video "$work/clip.dv" "$out" "$frames" "$rate"
    # The interleaved stream gives the frames' own sound.
    [ "$(ffmpeg -v error -i "$out" -map 0:a -f md5 -)" = \
      "$(ffmpeg -v error -i "$work/clip.dv" -map 0:a -f md5 -)" ] ||
      fail "the sound of $out is not the clip's"
    check_seeks "$work/clip.dv" "$out" 0.4 1.3 2.2 3.1 3.8
    check_riffs "$out" 6
    ;;
  fail-first-riff|fail-avix|fail-dv1)
    # The volume is full at a byte inside the first RIFF or inside an AVIX RIFF: the fixture
    # says how much the finished file holds, and ffmpeg must read exactly that.
    make_clip ntsc "$work/clip.dv"
    make_wav 48000 2 pcm_s16le "$work/sound.wav"
    out=$work/out.avi
    case "$case_name" in
      fail-first-riff) at=1500000 kind=dv2 ;;
      fail-avix) at=9000000 kind=dv2 ;;
      fail-dv1) at=7777777 kind=dv1 ;;
    esac
    if [ $kind = dv2 ]; then
      fixture dv2 "$(win "$work/clip.dv")" "$(win "$out")" --audio "$(win "$work/sound.wav")" \
        --riff-limit $limit --fail-after $at
    else
      fixture dv1 "$(win "$work/clip.dv")" "$(win "$out")" --riff-limit $limit --fail-after $at
    fi
    [ $status = 3 ] || fail "fixture exit code $status, expected 3 (a failure): $(cat "$work/stderr")"
    grep -q "^result 0x80070070$" "$work/report.txt" || fail "no disk-full result: $(cat "$work/report.txt")"
    size=$(wc -c <"$out")
    [ "$size" -le $at ] || fail "$out has $size bytes, more than the volume's $at"
    frames=$(held 0 chunks)
    [ "$frames" -gt 0 ] && [ "$frames" -lt "$(packets "$work/clip.dv" v:0)" ] ||
      fail "the fixture holds $frames frames"
    rate=30000/1001
    check_video "$work/clip.dv" "$out" "$frames" $rate
    if [ $kind = dv2 ]; then
      check_length "$out" "$frames" $rate
      check_pcm "$work/sound.wav" "$out" 0 "$(held 1 units)" 4
      [ "$(packets "$out" a:0)" -gt 0 ] || fail "no audio packets in $out"
    fi
    last=$(awk -v n="$frames" 'BEGIN { printf "%.2f", (n - 2) * 1001 / 30000 }')
    check_seeks "$work/clip.dv" "$out" 0.3 "$last"
    ;;
  *) unknown_case ;;
esac

end_case "$work/report.txt" "$work/stderr"
