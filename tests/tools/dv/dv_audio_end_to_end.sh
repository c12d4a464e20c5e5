#!/bin/sh
# The DV library's audio judged by ffmpeg in both directions: the library decodes ffmpeg-made
# clips to the PCM ffmpeg gives, and ffmpeg decodes the audio the library's test encoder writes
# (rates, quantisations and channel counts ffmpeg cannot make) to the PCM the encoder expects.
# Usage: dv_audio_end_to_end.sh CASE LOADER DV_AUDIO_FIXTURE.exe WORKDIR
#   CASE: ffmpeg-ntsc-48k ffmpeg-ntsc-48k-drop-frame ffmpeg-pal-48k ffmpeg-pal-44k ffmpeg-pal-32k
#         STANDARD-FORMAT (STANDARD ntsc or pal, FORMAT one of the fixture's encode formats)
#         no-audio format-change
set -u
case_name=$1 loader=$2 fixture=$3 work=$4
root=$(cd "$(dirname "$0")/../../.." && pwd)
. "$root/tests/tools/support/end_to_end.sh"
# Runs the fixture under Wine; its stdout without the \r of Wine's line ends in $work/out.txt.
fixture() {
  "$root/script/wine-run" "$loader" "$fixture" "$@" >"$work/out" 2>"$work/err"
  status=$?
  tr -d '\r' <"$work/out" >"$work/out.txt"
  [ $status = 0 ] || fail "fixture $1: exit code $status: $(tr -d '\r' <"$work/err")"
  return $status
}
# A field of the fixture's info output, e.g. field timecode.
field() { sed -n "s/^$1: //p" "$work/out.txt"; }
# STANDARD RATE SECONDS OUTPUT [FFMPEG-ARGS...]: a DV clip with a 1 kHz tone.
make_clip() {
  standard=$1 rate=$2 seconds=$3 output=$4
  shift 4
  if [ "$standard" = ntsc ]; then size=720x480:rate=30000/1001; else size=720x576:rate=25; fi
  ffmpeg -v error -y -f lavfi -i "testsrc=size=$size" \
    -f lavfi -i "sine=frequency=1000:sample_rate=$rate" -t "$seconds" \
    -target "$standard-dv" -ac 2 -ar "$rate" "$@" "$output" || { echo "ffmpeg failed"; exit 1; }
}
# The audio streams of a file as "rate/channels" words, e.g. "32000/2 32000/2".
audio_streams() {
  ffprobe -v error -select_streams a -show_entries stream=sample_rate,channels -of csv=p=0 "$1" |
    tr -d '\r' | awk -F, '{printf "%s%s/%s", (NR > 1 ? " " : ""), $1, $2}'
}
# FILE STREAM EXPECTED.s16le WHAT: ffmpeg's PCM of audio stream STREAM is EXPECTED byte for byte.
ffmpeg_gives() {
  ffmpeg -v error -i "$1" -map "0:a:$2" -f s16le - >"$work/ffmpeg.$2.s16le" ||
    { fail "$4: ffmpeg cannot decode stream $2"; return; }
  [ -s "$work/ffmpeg.$2.s16le" ] || fail "$4: ffmpeg gives no PCM for stream $2"
  cmp -s "$work/ffmpeg.$2.s16le" "$3" ||
    fail "$4: stream $2: ffmpeg's PCM ($(wc -c <"$work/ffmpeg.$2.s16le") bytes) differs from" \
      "$3 ($(wc -c <"$3") bytes): $(cmp "$work/ffmpeg.$2.s16le" "$3" 2>&1 | head -n 1)"
}
# HEXBYTES: the little-endian DWORD of 4 bytes "aa bb cc dd" as the fixture prints it.
dword_of() { echo "$1" | awk '{print toupper($4 $3 $2 $1)}'; }
bytes_at() { od -An -tx1 -j "$2" -N 4 "$1" | tr -s ' ' | sed 's/^ //'; }

rm -rf "$work"
mkdir -p "$work"
case "$case_name" in
  ffmpeg-*)
    # ffmpeg-STANDARD-RATE[-drop-frame]
    set -- $(echo "$case_name" | tr '-' ' ')
    standard=$2 rate=$(($(echo "$3" | tr -d k) * 1000))
    [ "$rate" = 44000 ] && rate=44100
    timecode=01:02:03:04
    [ "$#" -gt 3 ] && timecode="01:02:03;04"
    make_clip "$standard" "$rate" 3 "$work/clip.dv" -timecode "$timecode" \
      -metadata creation_time=2005-08-01T09:05:00
    [ "$(audio_streams "$work/clip.dv")" = "$rate/2" ] ||
      fail "ffprobe shows audio '$(audio_streams "$work/clip.dv")', expected $rate/2"
    fixture decode "$(win "$work/clip.dv")" "$(win "$work/ours")"
    ffmpeg_gives "$work/clip.dv" 0 "$work/ours.0.s16le" "our decoding"
    [ -e "$work/ours.1.s16le" ] && fail "a second pair from 16-bit audio"
    ffmpeg -v error -i "$work/clip.dv" -map 0:a -f s16le - | cmp -s - "$work/ours.0.s16le" ||
      fail "-map 0:a differs from our decoding"
    grep -q "without audio 0, format changes 0, last format $rate Hz, 16-bit, 2 channels" \
      "$work/out.txt" || fail "decode summary: $(cat "$work/out.txt")"

    fixture info "$(win "$work/clip.dv")"
    [ "$(field audio)" = "$rate Hz, 16-bit, 2 channels" ] || fail "info audio: $(field audio)"
    probed=$(ffprobe -v error -show_entries format_tags=timecode -of csv=p=0 "$work/clip.dv" |
      tr -d '\r')
    [ "$probed" = "$timecode" ] || fail "ffprobe's timecode is '$probed', expected $timecode"
    [ "$(field timecode)" = "$timecode" ] ||
      fail "info timecode: '$(field timecode)', ffprobe $probed"
    [ "$(field recorded)" = "2005-08-01 09:05:00" ] || fail "info recorded: '$(field recorded)'"
    # DVINFO against the frame's own bytes: ffmpeg puts the source pack in audio block 3
    # (block 54) of even sequences and audio block 0 (block 6) of odd ones, the video source
    # pack first in block 3.
    half=5 block=6
    [ "$standard" = pal ] && half=6 block=54
    set -- $(field dvinfo)
    [ "$1" = "$(dword_of "$(bytes_at "$work/clip.dv" $((54 * 80 + 4)))")" ] ||
      fail "dwDVAAuxSrc $1, the pack holds $(bytes_at "$work/clip.dv" $((54 * 80 + 4)))"
    [ "$3" = "$(dword_of "$(bytes_at "$work/clip.dv" $(((half * 150 + block) * 80 + 4)))")" ] ||
      fail "dwDVAAuxSrc1 $3"
    [ "$5" = "$(dword_of "$(bytes_at "$work/clip.dv" $((3 * 80 + 4)))")" ] || fail "dwDVVAuxSrc $5"
    [ "$7 $8" = "00000000 00000000" ] || fail "reserved DWORDs $7 $8"
    ;;
  ntsc-*|pal-*)
    standard=${case_name%%-*} format=${case_name#*-}
    make_clip "$standard" 48000 3 "$work/clip.dv"
    fixture encode "$(win "$work/clip.dv")" "$(win "$work/encoded.dv")" "$format" \
      "$(win "$work/expected")"
    case "$format" in
      48k16) streams=48000/2 ;;
      44k16) streams=44100/2 ;;
      32k16) streams=32000/2 ;;
      32k12-*) streams="32000/2 32000/2" ;;
    esac
    probed=$(audio_streams "$work/encoded.dv")
    [ "$probed" = "$streams" ] || fail "ffprobe shows audio '$probed', expected '$streams'"
    pairs=0
    for stream in $streams; do
      ffmpeg_gives "$work/encoded.dv" $pairs "$work/expected.$pairs.s16le" "ffmpeg's decoding"
      pairs=$((pairs + 1))
    done
    [ -e "$work/expected.$pairs.s16le" ] && fail "the encoder wrote more pairs than ffmpeg shows"
    # And the library reads back what it wrote.
    fixture decode "$(win "$work/encoded.dv")" "$(win "$work/ours")"
    pair=0
    while [ $pair -lt $pairs ]; do
      cmp -s "$work/ours.$pair.s16le" "$work/expected.$pair.s16le" ||
        fail "our decoding of pair $pair differs from the encoder's expectation"
      pair=$((pair + 1))
    done
    fixture info "$(win "$work/encoded.dv")"
    case "$format" in
      32k12-*) name="32000 Hz, 12-bit, 4 channels" ;;
      *) name="${streams%/2} Hz, 16-bit, 2 channels" ;;
    esac
    [ "$(field audio)" = "$name" ] || fail "info audio: '$(field audio)', expected '$name'"
    ;;
  no-audio)
    # A clip without audio, and audio that stops for a while: ffmpeg makes no PCM of frames
    # without a source pack, and neither does the library.
    ffmpeg -v error -y -f lavfi -i testsrc=size=720x480:rate=30000/1001 -t 1 -target ntsc-dv -an \
      "$work/silent.dv" || { echo "ffmpeg failed"; exit 1; }
    [ -z "$(audio_streams "$work/silent.dv")" ] || fail "ffprobe shows audio in silent.dv"
    frames=$(($(wc -c <"$work/silent.dv") / 120000))
    fixture decode "$(win "$work/silent.dv")" "$(win "$work/silent")"
    grep -q "^frames $frames, without audio $frames, format changes 0, last format none" \
      "$work/out.txt" || fail "decode summary of silent.dv: $(cat "$work/out.txt")"
    [ -e "$work/silent.0.s16le" ] && fail "PCM from a clip without audio"
    make_clip ntsc 48000 1 "$work/sound.dv"
    cat "$work/sound.dv" "$work/silent.dv" "$work/sound.dv" >"$work/gap.dv"
    fixture decode "$(win "$work/gap.dv")" "$(win "$work/gap")"
    grep -q "without audio $frames, format changes 0" "$work/out.txt" ||
      fail "decode summary of gap.dv: $(cat "$work/out.txt")"
    ffmpeg_gives "$work/gap.dv" 0 "$work/gap.0.s16le" "audio with a gap"
    ;;
  format-change)
    # The rate changes twice mid-stream: ffmpeg keeps one stream (of the first rate) with every
    # frame's own samples in it; the library decodes each frame in its own format.
    make_clip pal 48000 1 "$work/a.dv"
    make_clip pal 32000 1 "$work/b.dv"
    make_clip pal 44100 1 "$work/c.dv"
    cat "$work/a.dv" "$work/b.dv" "$work/c.dv" >"$work/changes.dv"
    [ "$(audio_streams "$work/changes.dv")" = 48000/2 ] ||
      fail "ffprobe shows audio '$(audio_streams "$work/changes.dv")', expected 48000/2"
    fixture decode "$(win "$work/changes.dv")" "$(win "$work/ours")"
    grep -q "without audio 0, format changes 2, last format 44100 Hz, 16-bit, 2 channels" \
      "$work/out.txt" || fail "decode summary: $(cat "$work/out.txt")"
    ffmpeg_gives "$work/changes.dv" 0 "$work/ours.0.s16le" "audio changing format"
    ;;
  *) unknown_case ;;
esac

end_case
