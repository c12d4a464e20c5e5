#!/bin/sh
# End-to-end captures through the built module: ffmpeg makes a DV clip, dvcapture pushes it
# through the filter in a real graph under Wine, ffprobe and ffmpeg check what came out.
# Usage: capture_end_to_end.sh CASE LOADER DVCAPTURE.exe MARROWTINE.ax WORKDIR SHARED_PREFIX
#   CASE: ntsc-avi ntsc-dv pal-avi pal-dv ntsc-realtime pal-realtime ntsc-clock pal-clock ntsc-audio pal-audio-realtime
#         bad-inputs registered tape-audio type-1 disk-full interrupted damaged shrinking
#         unicode-names autosplit size-split dropouts stall pipe-input audio-change no-overwrite options
#         unreadable-bytes pipe-stall
#   SHARED_PREFIX: the project's Wine prefix (the template of the registered case's own prefix)
set -u
case_name=$1 loader=$2 dvcapture=$3 module=$4 work=$5 shared_prefix=$6
root=$(cd "$(dirname "$0")/../../.." && pwd)
. "$root/tests/tools/support/end_to_end.sh"
# What the last run printed, without the \r of Wine's line ends.
clean_output() {
  tr -d '\r' <"$work/stdout" >"$work/stdout.txt"
  tr -d '\r' <"$work/stderr" >"$work/stderr.txt"
}
# Runs dvcapture under Wine; stdout and stderr in $work/stdout.txt and $work/stderr.txt.
capture() {
  "$root/script/wine-run" "$loader" "$dvcapture" "$@" >"$work/stdout" 2>"$work/stderr"
  status=$?
  clean_output
  return $status
}
# A count from dvcapture's report, e.g. report dropped.
report() { sed -n "s/^ *$1: *\([0-9.]*\).*/\1/p" "$work/stdout.txt"; }
make_clip() {  # STANDARD SECONDS OUTPUT
  if [ "$1" = ntsc ]; then
    source=testsrc=size=720x480:rate=30000/1001 pixels=yuv411p
  else
    source=testsrc=size=720x576:rate=25 pixels=yuv420p
  fi
  ffmpeg -v error -y -f lavfi -i "$source" -t "$2" -pix_fmt "$pixels" -c:v dvvideo -f dv "$3"
}
# A clip with the tape's own audio: a tone at RATE beside the picture.
make_tape() {  # STANDARD SECONDS RATE OUTPUT
  ffmpeg -v error -y -f lavfi -i "testsrc=rate=$([ "$1" = ntsc ] && echo 30000/1001 || echo 25)" \
    -f lavfi -i "sine=frequency=440:sample_rate=$3" -t "$2" -target "$1-dv" -ac 2 -ar "$3" "$4"
}
# A PAL recording with its own timecode and recording date: STANDARD SECONDS TIMECODE DATE OUTPUT.
make_recording() {
  ffmpeg -v error -y -f lavfi -i "testsrc=rate=$([ "$1" = ntsc ] && echo 30000/1001 || echo 25)" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000" -t "$2" -target "$1-dv" -ac 2 -ar 48000 \
    -timecode "$3" -metadata creation_time="$4" "$5"
}
# A field of the JSON report: json FILE EXPRESSION (python, the report as r).
json() { python3 -c "import json, sys; r = json.load(open(sys.argv[1])); print($2)" "$1"; }
# A capture that ended early: the exit code, no file under the final name, and a .part that
# ffprobe reads whole, holding the frames the report says it holds, the input's first ones.
check_partial() {  # INPUT OUTPUT EXPECTED_CODE
  [ "$status" = "$3" ] || fail "exit code $status, expected $3: $(cat "$work/stderr.txt")"
  [ -e "$2" ] && fail "an incomplete capture was named $2"
  [ -f "$2.part" ] || { fail "no $2.part kept"; return; }
  held=$(report written)
  [ -n "$held" ] && [ "$held" -gt 0 ] || { fail "the report holds no frames: '$held'"; return; }
  grep -q "holds $held of" "$work/stderr.txt" || fail "no message of what $2.part holds"
  got=$(frames_of "$2.part")
  [ "$got" = "$held" ] || fail "$2.part has $got frames, the report says $held"
  ffmpeg -v error -i "$2.part" -map 0:v:0 -c copy -f framemd5 - 2>"$work/probe.err" |
    awk -F', *' '!/^#/ {print $5, $6}' >"$work/part.md5"
  [ -s "$work/probe.err" ] && fail "ffmpeg complains about $2.part: $(head -3 "$work/probe.err")"
  hashes_of "$1" | head -n "$held" >"$work/in.md5"
  cmp -s "$work/in.md5" "$work/part.md5" || fail "the frames of $2.part are not the input's first $held"
}
# The whole-file checks of a capture: one dvvideo stream (and nothing else unless STREAMS says
# so), the input's frames, the same hashes.
check_output() {  # INPUT OUTPUT [STREAMS]
  [ -f "$2" ] || { fail "no output $2"; return; }
  [ -e "$2.part" ] && fail "temporary file $2.part left behind"
  [ "$(streams_of "$2")" = "${3:-1}" ] || fail "$2 has $(streams_of "$2") streams, expected ${3:-1}"
  [ "$(codec_of "$2")" = dvvideo ] || fail "$2 codec is $(codec_of "$2"), expected dvvideo"
  expected=$(frames_of "$1") got=$(frames_of "$2")
  [ "$got" = "$expected" ] || fail "$2 has $got frames, the input $expected"
  hashes_of "$1" >"$work/in.md5"
  hashes_of "$2" >"$work/out.md5"
  [ -s "$work/in.md5" ] || fail "no frame hashes of $1"
  cmp -s "$work/in.md5" "$work/out.md5" || fail "frame hashes of $2 differ from the input's"
  case "$2" in
    *.avi)
      # avih: RIFF (12 bytes), LIST hdrl (12), the chunk's header (8), then microseconds per frame.
      period=$(od -An -tu4 -j32 -N4 "$2" | tr -d ' ')
      video_rate=$(ffprobe -v error -select_streams v:0 -show_entries stream=r_frame_rate -of csv=p=0 "$2")
      case "$video_rate" in
        30000/1001) [ "$period" = 33367 ] || fail "$2: avih says $period us per frame at $video_rate" ;;
        25/1) [ "$period" = 40000 ] || fail "$2: avih says $period us per frame at $video_rate" ;;
        *) fail "$2: frame rate $video_rate" ;;
      esac ;;
  esac
}
# The audio of a capture: a PCM stream of the WAV's samples, identical to them.
check_audio() {  # WAV OUTPUT SAMPLES
  audio=$(ffprobe -v error -select_streams a:0 -show_entries stream=codec_name,nb_frames \
    -of csv=p=0 "$2")
  [ "$audio" = "pcm_s16le,$3" ] || fail "$2 audio stream is '$audio', expected pcm_s16le,$3"
  in_md5=$(ffmpeg -v error -i "$1" -map 0:a -f md5 -)
  out_md5=$(ffmpeg -v error -i "$2" -map 0:a -f md5 -)
  [ "$in_md5" = "$out_md5" ] || fail "the audio of $2 differs from $1"
  chunks=$(sed -n 's/^ *audio chunks: *//p' "$work/stdout.txt")
  echo "$chunks" | grep -q "dropped 0, refused 0" || fail "audio chunks lost: $chunks"
  echo "$chunks" | awk -F', ' '{for (i = 1; i <= NF; i++) {split($i, f, " "); v[f[1]] = f[2]}
    exit !(v["read"] == v["pushed"] && v["pushed"] == v["taken"] && v["taken"] == v["delivered"] &&
           v["delivered"] == v["written"] && v["read"] > 0)}' || fail "audio counts: $chunks"
}
# The report's counts: every frame read, pushed, taken, delivered and written; nothing dropped.
check_report() {  # FRAMES
  for count in "frames read" pushed "taken by slot" delivered written; do
    [ "$(report "$count")" = "$1" ] || fail "report: $count is '$(report "$count")', expected $1"
  done
  [ "$(report dropped)" = 0 ] || fail "report: $(report dropped) frames dropped"
  [ "$(report refused)" = 0 ] || fail "report: $(report refused) frames refused"
}
# A bad input: the exit code, the message, and no output under any name.
check_refusal() {  # EXPECTED_CODE MESSAGE OUTPUT DVCAPTURE-ARGS...
  code=$1 message=$2 output=$3
  shift 3
  capture --quiet --module "$(win "$module")" "$@"
  status=$?
  [ "$status" = "$code" ] || fail "$*: exit code $status, expected $code"
  grep -q "$message" "$work/stderr.txt" || fail "$*: no '$message' in: $(cat "$work/stderr.txt")"
  [ -e "$output" ] && fail "$*: left $output"
  [ -e "$output.part" ] && fail "$*: left $output.part"
}

rm -rf "$work"
mkdir -p "$work"
case "$case_name" in
  ntsc-avi|ntsc-dv|pal-avi|pal-dv)
    standard=${case_name%-*} extension=${case_name#*-}
    make_clip "$standard" 3 "$work/clip.dv" || { echo "ffmpeg failed"; exit 1; }
    frames=$(frames_of "$work/clip.dv")
    capture --fast --quiet --module "$(win "$module")" "$(win "$work/clip.dv")" \
      "$(win "$work/out.$extension")" || fail "exit code $status: $(cat "$work/stderr.txt")"
    check_output "$work/clip.dv" "$work/out.$extension"
    check_report "$frames"
    if [ "$extension" = dv ]; then
      cmp -s "$work/clip.dv" "$work/out.dv" || fail "out.dv is not byte for byte the input"
    fi
    ;;
  ntsc-clock|pal-clock)
    # Real time with the graph's clock and the tape's audio in a graph of its own: the capture
    # starts both streams itself, every frame and chunk arrives, nothing is dropped.
    standard=${case_name%-*}
    make_tape "$standard" 3 48000 "$work/clip.dv" || { echo "ffmpeg failed"; exit 1; }
    frames=$(frames_of "$work/clip.dv")
    capture --help
    realtime=
    grep -q -- --realtime "$work/stdout.txt" "$work/stderr.txt" && realtime=--realtime
    capture --quiet --clock $realtime --module "$(win "$module")" "$(win "$work/clip.dv")" \
      "$(win "$work/out.avi")" || fail "exit code $status: $(cat "$work/stderr.txt")"
    grep -q "mode: *real time, graph clock" "$work/stdout.txt" || fail "not in real time with the clock"
    check_output "$work/clip.dv" "$work/out.avi" 2
    check_report "$frames"
    grep -q "audio chunks: *read $frames, pushed $frames, taken $frames, dropped 0" "$work/stdout.txt" ||
      fail "audio chunks lost: $(grep 'audio chunks' "$work/stdout.txt")"
    ;;
  ntsc-realtime|pal-realtime)
    standard=${case_name%-*}
    make_clip "$standard" 3 "$work/clip.dv" || { echo "ffmpeg failed"; exit 1; }
    frames=$(frames_of "$work/clip.dv")
    # A file played as a live feed; the progress bar is on: it must not disturb the capture.
    capture --realtime --module "$(win "$module")" "$(win "$work/clip.dv")" "$(win "$work/out.avi")" ||
      fail "exit code $status: $(cat "$work/stderr.txt")"
    check_output "$work/clip.dv" "$work/out.avi"
    check_report "$frames"
    grep -q "$frames/$frames frames" "$work/stderr.txt" || fail "no finished progress bar"
    elapsed=$(report elapsed)
    awk -v e="$elapsed" 'BEGIN { exit !(e >= 2.8) }' || fail "real time took only $elapsed s"
    ;;
  ntsc-audio|pal-audio-realtime)
    # A second filter instance pushes 16-bit PCM from a WAV file into the AVI's audio stream.
    if [ "$case_name" = ntsc-audio ]; then
      standard=ntsc pacing=--fast rate=48000 channels=2
    else
      standard=pal pacing=--realtime rate=44100 channels=1
    fi
    make_clip "$standard" 3 "$work/clip.dv" || { echo "ffmpeg failed"; exit 1; }
    ffmpeg -v error -y -f lavfi -i "sine=frequency=440:sample_rate=$rate:duration=3" \
      -ac "$channels" -c:a pcm_s16le -bitexact "$work/sound.wav"
    frames=$(frames_of "$work/clip.dv")
    capture $pacing --quiet --module "$(win "$module")" --audio "$(win "$work/sound.wav")" \
      "$(win "$work/clip.dv")" "$(win "$work/out.avi")" ||
      fail "exit code $status: $(cat "$work/stderr.txt")"
    check_output "$work/clip.dv" "$work/out.avi" 2
    check_report "$frames"
    check_audio "$work/sound.wav" "$work/out.avi" $((rate * 3))
    ;;
  bad-inputs)
    make_clip ntsc 1 "$work/clip.dv" || { echo "ffmpeg failed"; exit 1; }
    frames=$(frames_of "$work/clip.dv")
    : >"$work/empty.dv"
    ffmpeg -v error -y -f lavfi -i sine=duration=1 "$work/sound.wav"
    size=$(wc -c <"$work/clip.dv")
    head -c $((size - 5000)) "$work/clip.dv" >"$work/cut.dv"
    out=$work/out.avi
    check_refusal 2 "no such file" "$out" "$(win "$work/missing.dv")" "$(win "$out")"
    check_refusal 2 "the file is empty" "$out" "$(win "$work/empty.dv")" "$(win "$out")"
    check_refusal 2 "not a DV stream" "$out" "$(win "$work/sound.wav")" "$(win "$out")"
    check_refusal 4 "cannot be written" "$work/none/out.avi" "$(win "$work/clip.dv")" \
      "$(win "$work/none/out.avi")"
    mkdir -p "$work/folder.avi"
    check_refusal 4 "is a directory" "$work/folder.avi.part" "$(win "$work/clip.dv")" \
      "$(win "$work/folder.avi")"
    check_refusal 1 "must end in .avi or .dv" "$work/out.mkv" "$(win "$work/clip.dv")" \
      "$(win "$work/out.mkv")"
    check_refusal 2 "not a WAV file" "$out" --audio "$(win "$work/clip.dv")" \
      "$(win "$work/clip.dv")" "$(win "$out")"
    check_refusal 1 "needs a dv2 AVI OUTPUT" "$work/out.dv" --audio "$(win "$work/sound.wav")" \
      "$(win "$work/clip.dv")" "$(win "$work/out.dv")"
    "$root/script/wine-run" "$loader" "$dvcapture" --quiet --module "$(win "$work/nothing.ax")" \
      "$(win "$work/clip.dv")" "$(win "$out")" >/dev/null 2>"$work/stderr"
    [ $? = 6 ] || fail "missing module: exit code is not 6"
    [ -e "$out" ] || [ -e "$out.part" ] && fail "missing module: left an output"
    # A WAV file without samples holds nothing back: the video is captured whole.
    python3 -c 'import struct, sys
fmt = struct.pack("<HHIIHH", 1, 2, 48000, 192000, 4, 16)
open(sys.argv[1], "wb").write(b"RIFF" + struct.pack("<I", 36) + b"WAVEfmt " + struct.pack("<I", 16) +
                              fmt + b"data" + struct.pack("<I", 0))' "$work/silent.wav"
    capture --fast --quiet --module "$(win "$module")" --audio "$(win "$work/silent.wav")" \
      "$(win "$work/clip.dv")" "$(win "$work/silent.avi")" ||
      fail "empty WAV: exit code $status: $(cat "$work/stderr.txt")"
    check_output "$work/clip.dv" "$work/silent.avi" 2
    # A truncated last frame is reported, and the whole frames before it are captured.
    capture --quiet --module "$(win "$module")" "$(win "$work/cut.dv")" "$(win "$work/cut.avi")"
    status=$?
    [ "$status" = 3 ] || fail "truncated input: exit code $status, expected 3"
    grep -q "last frame is truncated" "$work/stderr.txt" || fail "truncated input: no message"
    head -c $(( (size / 120000 - 1) * 120000 )) "$work/clip.dv" >"$work/whole.dv"
    check_output "$work/whole.dv" "$work/cut.avi"
    check_report $((frames - 1))
    ;;
  registered)
    # The filter created by CLSID through COM, as a registered installation is used. The
    # registration goes into a throwaway copy of the prefix, never into the shared one.
    make_clip pal 2 "$work/clip.dv" || { echo "ffmpeg failed"; exit 1; }
    frames=$(frames_of "$work/clip.dv")
    export MARROWTINE_WINEPREFIX="$work/prefix"
    MARROWTINE_WINEPREFIX=$shared_prefix "$root/script/wine-prefix" clone "$MARROWTINE_WINEPREFIX" ||
      { echo "cannot clone the prefix"; exit 1; }
    finish() {
      WINEPREFIX=$MARROWTINE_WINEPREFIX wineserver -k 2>/dev/null
      WINEPREFIX=$MARROWTINE_WINEPREFIX wineserver -w 2>/dev/null
      rm -rf "$MARROWTINE_WINEPREFIX"  # the system folder's link, never what it points to
    }
    trap finish EXIT
    WINEPREFIX=$MARROWTINE_WINEPREFIX wineserver -p
    /usr/lib/wine/wine cmd.exe /c exit </dev/null >/dev/null 2>&1
    capture --quiet "$(win "$work/clip.dv")" "$(win "$work/before.avi")"
    [ $? = 6 ] || fail "before registration: exit code $status, expected 6"
    grep -q "not registered" "$work/stderr.txt" || fail "before registration: no 'not registered'"
    "$root/script/wine-run" "$loader" regsvr32 /s "$(win "$module")" >/dev/null 2>&1 ||
      { echo "regsvr32 failed"; exit 1; }
    capture --fast --quiet "$(win "$work/clip.dv")" "$(win "$work/out.avi")" ||
      fail "exit code $status: $(cat "$work/stderr.txt")"
    grep -q "registered filter" "$work/stdout.txt" || fail "the report does not name the registered filter"
    check_output "$work/clip.dv" "$work/out.avi"
    check_report "$frames"
    ;;
  tape-audio)
    # dv2: the tape's own audio, through a second filter, as the AVI's PCM stream.
    for clip in ntsc:48000 pal:48000 pal:32000; do
      standard=${clip%:*} rate=${clip#*:}
      make_tape "$standard" 2 "$rate" "$work/$standard-$rate.dv" || { echo "ffmpeg failed"; exit 1; }
      capture --fast --quiet --module "$(win "$module")" "$(win "$work/$standard-$rate.dv")" \
        "$(win "$work/$standard-$rate.avi")" || fail "$clip: exit code $status: $(cat "$work/stderr.txt")"
      check_output "$work/$standard-$rate.dv" "$work/$standard-$rate.avi" 2
      check_report "$(frames_of "$work/$standard-$rate.dv")"
      [ "$(pcm_of "$work/$standard-$rate.avi")" = "$(pcm_of "$work/$standard-$rate.dv")" ] ||
        fail "$clip: the AVI's audio is not ffmpeg's decoding of the tape"
      rate_in_avi=$(ffprobe -v error -select_streams a:0 -show_entries stream=sample_rate,channels \
        -of csv=p=0 "$work/$standard-$rate.avi")
      [ "$rate_in_avi" = "$rate,2" ] || fail "$clip: audio stream is $rate_in_avi"
    done
    # Four channels of 12-bit audio at 32 kHz (written by the DV library's test encoder, as
    # ffmpeg cannot make it): two stereo streams, each ffmpeg's decoding of its pair.
    make_tape pal 2 48000 "$work/video.dv" || { echo "ffmpeg failed"; exit 1; }
    "$root/script/wine-run" "$loader" "$DV_AUDIO_FIXTURE" encode "$(win "$work/video.dv")" \
      "$(win "$work/four.dv")" 32k12-4ch "$(win "$work/four")" >/dev/null 2>&1 || fail "the fixture failed"
    capture --fast --quiet --module "$(win "$module")" "$(win "$work/four.dv")" "$(win "$work/four.avi")" ||
      fail "4 channels: exit code $status: $(cat "$work/stderr.txt")"
    check_output "$work/four.dv" "$work/four.avi" 3
    for pair in 0 1; do
      [ "$(pcm_of "$work/four.avi" $pair)" = "$(pcm_of "$work/four.dv" $pair)" ] ||
        fail "4 channels: stream a:$pair is not ffmpeg's decoding of pair $pair"
    done
    grep -q "32000 Hz, 12-bit, 4 channels" "$work/stdout.txt" || fail "4 channels: report: $(grep audio "$work/stdout.txt")"
    ;;
  type-1)
    # dv1: one interleaved stream; ffprobe finds the video and the audio inside it.
    for standard in ntsc pal; do
      make_tape "$standard" 2 48000 "$work/$standard.dv" || { echo "ffmpeg failed"; exit 1; }
      capture --fast --quiet --format dv1 --module "$(win "$module")" "$(win "$work/$standard.dv")" \
        "$(win "$work/$standard.avi")" || fail "$standard: exit code $status: $(cat "$work/stderr.txt")"
      check_output "$work/$standard.dv" "$work/$standard.avi" 2
      check_report "$(frames_of "$work/$standard.dv")"
      [ "$(pcm_of "$work/$standard.avi")" = "$(pcm_of "$work/$standard.dv")" ] ||
        fail "$standard: the type-1 AVI's audio is not the tape's"
      # ffprobe shows the interleaved stream as the DV demuxer's two; the header says what it is.
      head -c 4096 "$work/$standard.avi" | grep -a -q 'iavsdvsd' || fail "$standard: no iavs/dvsd stream header"
      head -c 4096 "$work/$standard.avi" | grep -a -q 'vids' && fail "$standard: a vids stream in a type-1 file"
    done
    ;;
  disk-full)
    # A full volume in the middle of the capture (a file size limit stands in for it): the
    # file is finished for the frames it holds and kept as .part; exit 4.
    make_tape ntsc 3 48000 "$work/clip.dv" || { echo "ffmpeg failed"; exit 1; }
    for output in full.avi full.dv; do
      ( trap '' XFSZ; ulimit -f 10000; exec "$root/script/wine-run" "$loader" "$dvcapture" --fast \
          --quiet --module "$(win "$module")" "$(win "$work/clip.dv")" "$(win "$work/$output")" ) \
        >"$work/stdout" 2>"$work/stderr"
      status=$?
      clean_output
      check_partial "$work/clip.dv" "$work/$output" 4
      grep -q "cannot be written" "$work/stderr.txt" || fail "$output: no write failure reported"
    done
    ;;
  interrupted)
    # Ctrl-C (SIGINT) and SIGTERM through the wrapper: the capture stops, finishes its file as
    # .part and exits 130. A background job of a script starts with SIGINT ignored, which no
    # trap can undo: env gives the wrapper the default, as a shell's foreground job has it.
    make_tape pal 8 48000 "$work/clip.dv" || { echo "ffmpeg failed"; exit 1; }
    for signal in INT TERM; do
      for output in "$signal.avi" "$signal.dv"; do
        env --default-signal=INT "$root/script/dvcapture" "$loader" "$dvcapture" --quiet --realtime \
          --module "$(win "$module")" "$(win "$work/clip.dv")" "$(win "$work/$output")" \
          >"$work/stdout" 2>"$work/stderr" &
        pid=$!
        sleep 3
        kill -"$signal" "$pid"
        wait "$pid"
        status=$?
        clean_output
        check_partial "$work/clip.dv" "$work/$output" 130
        grep -q "interrupted" "$work/stderr.txt" || fail "$output: no interruption reported"
      done
    done
    ;;
  damaged)
    # Blocks of a middle frame overwritten (tape damage): kept as they are, the capture goes on.
    make_tape ntsc 3 48000 "$work/clip.dv" || { echo "ffmpeg failed"; exit 1; }
    cp "$work/clip.dv" "$work/damaged.dv"
    printf '%*s' 4000 '' | tr ' ' '\377' |
      dd of="$work/damaged.dv" bs=1 seek=$((45 * 120000 + 30000)) conv=notrunc 2>/dev/null
    frames=$(frames_of "$work/damaged.dv")
    for output in kept.avi kept.dv; do
      capture --fast --quiet --module "$(win "$module")" "$(win "$work/damaged.dv")" \
        "$(win "$work/$output")" || fail "$output: exit code $status: $(cat "$work/stderr.txt")"
      check_report "$frames"
      [ "$(report damaged)" = 1 ] || fail "$output: damaged frames '$(report damaged)', expected 1"
    done
    cmp -s "$work/damaged.dv" "$work/kept.dv" || fail "kept.dv is not byte for byte the damaged input"
    # Bytes lost at the end of frame 45 (from 0): that frame is no longer whole and is stepped over;
    # every other frame is captured, exit 0, the lost frame's remains reported as unreadable.
    { head -c $((46 * 120000 - 1000)) "$work/clip.dv"; tail -c +$((46 * 120000 + 1)) "$work/clip.dv"; } \
      >"$work/shifted.dv"
    hashes_of "$work/clip.dv" | sed 46d >"$work/expected.md5"
    for output in kept-shifted.avi kept-shifted.dv; do
      capture --fast --quiet --module "$(win "$module")" "$(win "$work/shifted.dv")" \
        "$(win "$work/$output")" || fail "$output: exit code $status: $(cat "$work/stderr.txt")"
      hashes_of "$work/$output" >"$work/out.md5"
      cmp -s "$work/expected.md5" "$work/out.md5" || fail "$output: not every whole frame, in order"
      grep -q "dropout: *frame 45: 119000 unreadable bytes skipped at byte 5400000" "$work/stdout.txt" ||
        fail "$output: no unreadable bytes reported: $(grep dropout "$work/stdout.txt")"
    done
    ;;
  shrinking)
    # The input cut short while it is being captured: exit 2, the frames read so far kept.
    make_tape pal 6 48000 "$work/clip.dv" || { echo "ffmpeg failed"; exit 1; }
    for output in cut.avi cut.dv; do
      cp "$work/clip.dv" "$work/cut.dv.in"
      "$root/script/dvcapture" "$loader" "$dvcapture" --quiet --realtime --module "$(win "$module")" \
        "$(win "$work/cut.dv.in")" "$(win "$work/$output")" >"$work/stdout" 2>"$work/stderr" &
      pid=$!
      sleep 1.5
      truncate -s $((75 * 144000)) "$work/cut.dv.in"
      wait "$pid"
      status=$?
      clean_output
      check_partial "$work/clip.dv" "$work/$output" 2
      grep -q "it shrank" "$work/stderr.txt" || fail "$output: no shrinking reported"
    done
    ;;
  unicode-names)
    # Output names outside the ANSI code page, for every format.
    make_tape pal 1 48000 "$work/clip.dv" || { echo "ffmpeg failed"; exit 1; }
    for name in "Запись 1.avi:dv2" "雪の日.avi:dv1" "tape ✓ 🎞.dv:raw"; do
      output=${name%:*} format=${name##*:}
      capture --fast --quiet --format "$format" --module "$(win "$module")" \
        "$(win "$work/clip.dv")" "$(win "$work/$output")" ||
        fail "$output: exit code $status: $(cat "$work/stderr.txt")"
      check_output "$work/clip.dv" "$work/$output" 2
    done
    ;;
  autosplit)
    # Three recordings on one tape: one file per recording, named by recording time, by
    # timecode or by number; frames and audio add up, each file is its recording.
    make_recording pal 2 01:00:00:00 2005-08-01T09:05:00 "$work/a.dv" &&
      make_recording pal 1 02:10:00:00 2006-01-02T10:00:00 "$work/b.dv" &&
      make_recording pal 1 03:20:00:00 2007-03-04T11:30:00 "$work/c.dv" || { echo "ffmpeg failed"; exit 1; }
    cat "$work/a.dv" "$work/b.dv" "$work/c.dv" >"$work/tape.dv"
    for run in "dv2 avi --timestamp 2005.08.01_09-05-00 2006.01.02_10-00-00 2007.03.04_11-30-00" \
               "dv1 avi --timecode 01-00-00-00 02-10-00-00 03-20-00-00" \
               "raw dv --timestamp 2005.08.01_09-05-00 2006.01.02_10-00-00 2007.03.04_11-30-00" \
               "dv2 avi --sequence 001 002 003"; do
      set -- $run
      format=$1 extension=$2 naming=$3
      shift 3
      rm -f "$work"/out-*
      naming_option=$naming
      [ "$naming" = --sequence ] && naming_option=
      capture --fast --quiet --autosplit $naming_option --format "$format" --report "$(win "$work/report.json")" \
        --module "$(win "$module")" "$(win "$work/tape.dv")" "$(win "$work/out.$extension")" ||
        fail "$run: exit code $status: $(cat "$work/stderr.txt")"
      [ "$(json "$work/report.json" 'len(r["files"])')" = 3 ] || fail "$run: files in the report: $(json "$work/report.json" 'r["files"]')"
      [ "$(json "$work/report.json" 'sum(f["frames"] for f in r["files"])')" = "$(frames_of "$work/tape.dv")" ] ||
        fail "$run: the files' frames do not add up"
      [ "$(json "$work/report.json" 'r["exit_code"]')" = 0 ] || fail "$run: exit code in the report"
      k=0
      for recording in a b c; do
        file=$work/out-$1.$extension
        shift
        [ -f "$file" ] || { fail "$run: no $file"; ls "$work" >&2; continue; }
        check_output "$work/$recording.dv" "$file" 2
        [ "$(pcm_of "$file")" = "$(pcm_of "$work/$recording.dv")" ] || fail "$run: audio of $file"
        [ "$(json "$work/report.json" "r['files'][$k]['bytes']")" = "$(stat -c %s "$file")" ] ||
          fail "$run: bytes of $file in the report"
        [ "$(json "$work/report.json" "r['files'][$k]['frames']")" = "$(frames_of "$file")" ] ||
          fail "$run: frames of $file in the report"
        k=$((k + 1))
      done
    done
    # An existing name is never overwritten: the new file gets a suffix, unless --overwrite.
    for again in 1 2; do
      capture --fast --quiet --autosplit --timecode --module "$(win "$module")" \
        "$(win "$work/tape.dv")" "$(win "$work/again.avi")" || fail "again: exit code $status"
    done
    [ -f "$work/again-01-00-00-00.avi" ] && [ -f "$work/again-01-00-00-00-2.avi" ] ||
      fail "an existing file's name was taken again: $(ls "$work")"
    capture --fast --quiet --autosplit --timecode --overwrite --module "$(win "$module")" \
      "$(win "$work/tape.dv")" "$(win "$work/again.avi")" || fail "overwrite: exit code $status"
    [ -f "$work/again-01-00-00-00-3.avi" ] && fail "--overwrite added a suffix"
    ;;
  size-split)
    # --size: every file within the limit, every frame kept, in order.
    make_tape ntsc 4 48000 "$work/clip.dv" || { echo "ffmpeg failed"; exit 1; }
    for output in out.avi out.dv; do
      capture --fast --quiet --size 3 --report "$(win "$work/report.json")" --module "$(win "$module")" \
        "$(win "$work/clip.dv")" "$(win "$work/$output")" ||
        fail "$output: exit code $status: $(cat "$work/stderr.txt")"
      count=$(json "$work/report.json" 'len(r["files"])')
      [ "$count" -ge 4 ] || fail "$output: only $count files under 3 MiB"
      : >"$work/all.md5"
      for file in $(json "$work/report.json" '" ".join(f["path"].replace("Z:", "", 1) for f in r["files"])'); do
        size=$(stat -c %s "$file")
        [ "$size" -le $((3 * 1048576)) ] || fail "$file: $size bytes, over the limit"
        hashes_of "$file" >>"$work/all.md5"
      done
      hashes_of "$work/clip.dv" >"$work/in.md5"
      cmp -s "$work/in.md5" "$work/all.md5" || fail "$output: the files' frames are not the input's, in order"
    done
    ;;
  dropouts)
    # Frames cut out of the middle (a timecode gap) and blocks overwritten: reported with frame
    # and timecode, in text and JSON, and every frame read is still written.
    make_recording pal 3 01:00:00:00 2005-08-01T09:05:00 "$work/clean.dv" || { echo "ffmpeg failed"; exit 1; }
    { head -c $((30 * 144000)) "$work/clean.dv"; tail -c +$((40 * 144000 + 1)) "$work/clean.dv"; } >"$work/gap.dv"
    printf '%*s' 8000 '' | tr ' ' '\377' |
      dd of="$work/gap.dv" bs=1 seek=$((50 * 144000 + 40000)) conv=notrunc 2>/dev/null
    frames=$(frames_of "$work/gap.dv")
    for output in out.avi out.dv; do
      capture --fast --quiet --report "$(win "$work/report.json")" --module "$(win "$module")" \
        "$(win "$work/gap.dv")" "$(win "$work/$output")" || fail "$output: exit code $status: $(cat "$work/stderr.txt")"
      check_report "$frames"
      gap=$(json "$work/report.json" '[(d["frame"], d["timecode"], d["missing_frames"]) for d in r["dropouts"] if d["kind"] == "timecode_gap"]')
      [ "$gap" = "[(30, '01:00:01:15', 10)]" ] || fail "$output: timecode gaps $gap"
      damaged=$(json "$work/report.json" '[(d["frame"], d["timecode"]) for d in r["dropouts"] if d["kind"] == "damaged_blocks"]')
      [ "$damaged" = "[(50, '01:00:02:10')]" ] || fail "$output: damaged frames $damaged"
      grep -q "dropout: *frame 30 (01:00:01:15, 2005-08-01 09:05:01): timecode gap, 10 frames missing" "$work/stdout.txt" ||
        fail "$output: no timecode gap in the text report: $(grep dropout "$work/stdout.txt")"
      [ "$(json "$work/report.json" 'r["counts"]["written"]')" = "$frames" ] || fail "$output: JSON written count"
    done
    ;;
  stall)
    # The process frozen for two seconds in the middle of a file's real-time capture (a live
    # feed played at its rate, as a camcorder sends it whatever the machine does), as a busy
    # machine or a sleeping laptop does: frames are dropped (exit 6, the capture kept as .part),
    # and whatever each branch lost, the audio stays beside its frames: the file holds exactly
    # the samples of the frames it holds, for the tape's audio and for a WAV file alike.
    make_tape ntsc 8 48000 "$work/clip.dv" || { echo "ffmpeg failed"; exit 1; }
    ffmpeg -v error -y -f lavfi -i "sine=frequency=300:sample_rate=48000:duration=8" -ac 2 \
      -c:a pcm_s16le "$work/sound.wav"
    for run in tape wav; do
      output=$work/stall-$run.avi
      extra=
      [ $run = wav ] && extra="--audio $(win "$work/sound.wav")"
      "$root/script/dvcapture" "$loader" "$dvcapture" --quiet --realtime --module "$(win "$module")" $extra \
        "$(win "$work/clip.dv")" "$(win "$output")" >"$work/stdout" 2>"$work/stderr" &
      pid=$!
      sleep 2.5
      windows=$(pgrep -f "stall-$run.avi" | grep -v "^$pid\$" | head -1)
      kill -STOP $windows; sleep 2; kill -CONT $windows
      wait "$pid"
      status=$?
      clean_output
      if [ "$status" = 0 ]; then
        # A freeze that cost no frame (the process was frozen before the filter held one, or a
        # loaded machine froze it late): then the capture must be whole.
        check_output "$work/clip.dv" "$output" 2
        [ $run = wav ] || [ "$(pcm_of "$output")" = "$(pcm_of "$work/clip.dv")" ] || fail "$run: audio differs"
        echo "$run: the freeze cost no frame; the capture is whole"
        continue
      fi
      [ "$status" = 6 ] || { fail "$run: exit code $status, expected 6 (frames dropped): $(cat "$work/stderr.txt")"; continue; }
      [ -f "$output.part" ] || { fail "$run: no .part"; continue; }
      grep -q "kept in step with the video" "$work/stdout.txt" || fail "$run: no audio note: $(grep audio "$work/stdout.txt")"
      # The input frames the file holds, by their hashes, and the samples they carry.
      hashes_of "$work/clip.dv" >"$work/in.md5"
      hashes_of "$output.part" >"$work/part.md5"
      samples=$(ffprobe -v error -select_streams a:0 -count_packets -show_entries stream=nb_frames \
        -of csv=p=0 "$output.part" | tr -d '\r ,')
      expected=$(python3 - "$work/clip.dv" "$work/in.md5" "$work/part.md5" "$run" <<'PY'
import sys
clip, inputs, kept, run = sys.argv[1:]
data = open(clip, "rb").read()
index = {h: i for i, h in enumerate(open(inputs).read().split("\n")) if h}
frames = [index[h] for h in open(kept).read().split("\n") if h]
assert frames == sorted(frames), "frames out of order"
def samples(i):
    # The frame's audio source pack: the 5 bytes after the ID of its first audio block.
    if run == "wav":  # the WAV's chunks: floor(i * 48000 * 1001 / 30000) to the next
        return (i + 1) * 48000 * 1001 // 30000 - i * 48000 * 1001 // 30000
    # The audio source pack (0x50): in one of the nine audio blocks of the first sequence.
    for j in range(9):
        at = i * 120000 + (6 + 16 * j) * 80 + 3
        if data[at] == 0x50:
            return 1580 + (data[at + 1] & 0x3F)
    raise SystemExit("frame %d has no audio source pack" % i)
print(sum(samples(i) for i in frames))
PY
)
      [ "$samples" = "$expected" ] ||
        fail "$run: the audio holds $samples samples, the frames kept carry $expected: out of step"
    done
    ;;
  pipe-input)
    # A stream that can only be read on: standard input ("-") and a FIFO, in every format.
    make_tape ntsc 2 48000 "$work/clip.dv" || { echo "ffmpeg failed"; exit 1; }
    frames=$(frames_of "$work/clip.dv")
    for output in stdin.avi stdin.dv; do
      "$root/script/wine-run" "$loader" "$dvcapture" --fast --module "$(win "$module")" - \
        "$(win "$work/$output")" <"$work/clip.dv" >"$work/stdout" 2>"$work/stderr"
      status=$?
      clean_output
      [ "$status" = 0 ] || fail "$output: exit code $status: $(cat "$work/stderr.txt")"
      check_output "$work/clip.dv" "$work/$output" 2
      check_report "$frames"
      [ "$(pcm_of "$work/$output")" = "$(pcm_of "$work/clip.dv")" ] || fail "$output: audio differs"
      grep -q "$frames frames" "$work/stderr.txt" || fail "$output: no progress without a total"
    done
    mkfifo "$work/fifo.dv"
    cat "$work/clip.dv" >"$work/fifo.dv" &
    capture --fast --quiet --format dv1 --module "$(win "$module")" "$(win "$work/fifo.dv")" \
      "$(win "$work/fifo.avi")" || fail "FIFO: exit code $status: $(cat "$work/stderr.txt")"
    wait
    check_output "$work/clip.dv" "$work/fifo.avi" 2
    # A stream whose last frame is cut short: the whole frames are captured, exit 3.
    head -c $((frames * 120000 - 7000)) "$work/clip.dv" >"$work/cut.dv"
    "$root/script/wine-run" "$loader" "$dvcapture" --fast --quiet --module "$(win "$module")" - \
      "$(win "$work/cut.avi")" <"$work/cut.dv" >"$work/stdout" 2>"$work/stderr"
    status=$?
    clean_output
    [ "$status" = 3 ] || fail "cut stream: exit code $status, expected 3: $(cat "$work/stderr.txt")"
    [ "$(frames_of "$work/cut.avi")" = $((frames - 1)) ] || fail "cut stream: $(frames_of "$work/cut.avi") frames"
    ;;
  audio-change)
    # A tape recorded on two camcorders: 48 kHz, then 32 kHz, then 48 kHz again. A type-2 file's
    # audio stream has one format, so each change begins a new file, with or without --autosplit;
    # every sample of the tape ends in the file of its frame, identical to ffmpeg's decoding.
    # dv1 and raw keep the audio inside the frames: one file.
    make_tape pal 3 48000 "$work/a.dv" && make_tape pal 2 32000 "$work/b.dv" &&
      make_tape pal 3 48000 "$work/c.dv" || { echo "ffmpeg failed"; exit 1; }
    cat "$work/a.dv" "$work/b.dv" "$work/c.dv" >"$work/tape.dv"
    for run in "plain out out out-002 out-003" "--autosplit split split-001 split-002 split-003"; do
      set -- $run
      option=$1 base=$2
      shift 2
      [ "$option" = plain ] && option=
      capture --quiet $option --report "$(win "$work/$base.json")" --module "$(win "$module")"         "$(win "$work/tape.dv")" "$(win "$work/$base.avi")" ||
        fail "$base: exit code $status: $(cat "$work/stderr.txt")"
      [ "$(json "$work/$base.json" 'len(r["files"])')" = 3 ] ||
        fail "$base: files in the report: $(json "$work/$base.json" '[f["path"] for f in r["files"]]')"
      [ "$(json "$work/$base.json" 'r["complete"]')" = True ] || fail "$base: not complete"
      [ "$(json "$work/$base.json" '[f["began"] for f in r["files"]][1:]')" =         "['audio format change', 'audio format change']" ] ||
        fail "$base: why files began: $(json "$work/$base.json" '[f["began"] for f in r["files"]]')"
      for recording in a b c; do
        file=$work/$1.avi
        shift
        [ -f "$file" ] || { fail "$base: no $file: $(ls "$work")"; continue; }
        check_output "$work/$recording.dv" "$file" 2
        [ "$(pcm_of "$file")" = "$(pcm_of "$work/$recording.dv")" ] || fail "$base: audio of $file"
      done
      samples=$(json "$work/$base.json" 'r["audio"]["samples"]')
      [ "$samples" = $((3 * 48000 + 2 * 32000 + 3 * 48000)) ] || fail "$base: $samples audio samples written"
    done
    for output in one.avi one.dv; do
      capture --quiet --format "$([ "$output" = one.avi ] && echo dv1 || echo raw)"         --module "$(win "$module")" "$(win "$work/tape.dv")" "$(win "$work/$output")" ||
        fail "$output: exit code $status: $(cat "$work/stderr.txt")"
      [ -f "$work/$output" ] && [ "$(pcm_of "$work/$output")" = "$(pcm_of "$work/tape.dv")" ] ||
        fail "$output: the audio in the frames is not the tape's"
    done
    ;;
  no-overwrite)
    # Nothing is replaced that the user did not name for overwriting: the capture's own files
    # by the report, an existing output by a new capture, an earlier capture's .part by a rerun.
    make_tape ntsc 3 48000 "$work/one.dv" || { echo "ffmpeg failed"; exit 1; }
    make_tape ntsc 2 48000 "$work/two.dv" || { echo "ffmpeg failed"; exit 1; }
    frames=$(frames_of "$work/one.dv")
    # --report naming the output, a raw output, a split file or a .part: refused before anything
    # is written, the file of that name untouched.
    for run in "o.avi o.avi" "o.dv o.dv" "s-002.avi s.avi --frames 20" "p.avi.part p.avi"; do
      set -- $run
      report=$1 output=$2
      shift 2
      printf 'tape one\n' >"$work/$report"
      capture --quiet --module "$(win "$module")" --report "$(win "$work/$report")" "$@" \
        "$(win "$work/one.dv")" "$(win "$work/$output")"
      [ "$status" = 1 ] || fail "--report $report: exit code $status, expected 1"
      grep -q "a name the capture writes" "$work/stderr.txt" ||
        fail "--report $report: no reason given: $(cat "$work/stderr.txt")"
      [ "$(cat "$work/$report")" = "tape one" ] || fail "--report $report: the file was overwritten"
      [ "$(ls "$work" | grep -cE "^${output%.*}[-.]")" = 1 ] || fail "--report $report: files written: $(ls "$work")"
      rm -f "$work/$report"
    done
    # A report that cannot be created: found before the capture starts (exit 4, nothing written).
    mkdir -p "$work/folder.json"
    for report in "$work/none/r.json" "$work/folder.json"; do
      capture --quiet --module "$(win "$module")" --report "$(win "$report")" \
        "$(win "$work/one.dv")" "$(win "$work/r.avi")"
      [ "$status" = 4 ] || fail "--report $report: exit code $status, expected 4"
      grep -q "report .*: \(cannot be written\|is a directory\)" "$work/stderr.txt" ||
        fail "--report $report: no reason given: $(cat "$work/stderr.txt")"
      [ -e "$work/r.avi" ] || [ -e "$work/r.avi.part" ] && fail "--report $report: a capture began"
      [ -e "$work/none/r.json" ] && fail "--report $report: left a report"
    done
    # Tape two captured with tape one's command: tape one stays, tape two is t-2.avi.
    capture --fast --quiet --module "$(win "$module")" "$(win "$work/one.dv")" "$(win "$work/t.avi")" ||
      fail "tape one: exit code $status"
    first=$(md5sum <"$work/t.avi")
    capture --fast --quiet --module "$(win "$module")" --report "$(win "$work/t.json")" \
      "$(win "$work/two.dv")" "$(win "$work/t.avi")" || fail "tape two: exit code $status"
    [ "$(md5sum <"$work/t.avi")" = "$first" ] || fail "tape one's t.avi was replaced"
    check_output "$work/two.dv" "$work/t-2.avi" 2
    grep -q "file: .*t-2.avi" "$work/stdout.txt" || fail "the report does not name t-2.avi"
    grep -q "named aside: .*t.avi was taken" "$work/stdout.txt" || fail "the report does not say why"
    [ "$(json "$work/t.json" 'r["files"][0]["moved_aside_from"].endswith("t.avi")')" = True ] ||
      fail "JSON: no moved_aside_from"
    # --overwrite names the file for overwriting.
    capture --fast --quiet --overwrite --module "$(win "$module")" "$(win "$work/two.dv")" \
      "$(win "$work/t.avi")" || fail "--overwrite: exit code $status"
    check_output "$work/two.dv" "$work/t.avi" 2
    [ -e "$work/t-3.avi" ] && fail "--overwrite added a suffix"
    # An earlier capture's partial file (the first second of tape one) survives byte for byte a
    # failing rerun (a full disk) and a successful one, which write under names of their own.
    capture --fast --quiet --duration 1 --module "$(win "$module")" "$(win "$work/one.dv")" \
      "$(win "$work/early.avi")" || fail "early capture: exit code $status"
    mv "$work/early.avi" "$work/q.avi.part"
    kept=$(md5sum <"$work/q.avi.part")
    ( trap '' XFSZ; ulimit -f 2000; exec "$root/script/wine-run" "$loader" "$dvcapture" --fast \
        --quiet --report "$(win "$work/q.json")" --module "$(win "$module")" \
        "$(win "$work/one.dv")" "$(win "$work/q.avi")" ) >"$work/stdout" 2>"$work/stderr"
    status=$?
    clean_output
    [ "$status" = 4 ] || fail "failing rerun: exit code $status, expected 4"
    [ "$(md5sum <"$work/q.avi.part")" = "$kept" ] || fail "failing rerun: q.avi.part was changed"
    [ "$(frames_of "$work/q.avi.2.part")" = "$(report written)" ] ||
      fail "failing rerun: q.avi.2.part holds $(frames_of "$work/q.avi.2.part") frames, the report $(report written)"
    grep -q "left alone: .*q.avi.part" "$work/stdout.txt" || fail "failing rerun: the report does not name q.avi.part"
    kept2=$(md5sum <"$work/q.avi.2.part")
    capture --fast --quiet --report "$(win "$work/q.json")" --module "$(win "$module")" \
      "$(win "$work/one.dv")" "$(win "$work/q.avi")" || fail "rerun: exit code $status"
    [ "$(hashes_of "$work/q.avi")" = "$(hashes_of "$work/one.dv")" ] || fail "rerun: q.avi is not tape one"
    [ "$(pcm_of "$work/q.avi")" = "$(pcm_of "$work/one.dv")" ] || fail "rerun: the audio of q.avi differs"
    [ "$(md5sum <"$work/q.avi.part")" = "$kept" ] || fail "rerun: q.avi.part was changed"
    [ "$(md5sum <"$work/q.avi.2.part")" = "$kept2" ] || fail "rerun: q.avi.2.part was changed"
    [ -e "$work/q.avi.3.part" ] && fail "rerun: left its own temporary file"
    [ "$(json "$work/q.json" '" ".join(p.rsplit("/", 1)[1] for p in r["left_alone"])')" = "q.avi.part q.avi.2.part" ] ||
      fail "rerun: left_alone is $(json "$work/q.json" 'r["left_alone"]')"
    # A split run steps over an unrelated stale out-003.avi.part.
    printf 'stale\n' >"$work/out-003.avi.part"
    capture --fast --quiet --frames 30 --report "$(win "$work/out.json")" --module "$(win "$module")" \
      "$(win "$work/one.dv")" "$(win "$work/out.avi")" || fail "split: exit code $status"
    [ "$(cat "$work/out-003.avi.part")" = stale ] || fail "split: out-003.avi.part was changed"
    total=0
    for k in 1 2 3; do total=$((total + $(frames_of "$work/out-00$k.avi"))); done
    [ "$total" = "$frames" ] || fail "split: the files hold $total frames of $frames"
    [ -e "$work/out-003.avi.2.part" ] && fail "split: left its own temporary file"
    [ "$(json "$work/out.json" '[p.rsplit("/", 1)[1] for p in r["left_alone"]]')" = "['out-003.avi.part']" ] ||
      fail "split: left_alone is $(json "$work/out.json" 'r["left_alone"]')"
    ;;
  options)
    # Option meanings as DV users know them.
    make_tape ntsc 3 48000 "$work/ntsc.dv" || { echo "ffmpeg failed"; exit 1; }
    make_tape pal 3 48000 "$work/pal.dv" || { echo "ffmpeg failed"; exit 1; }
    # --duration ends the capture after that much of the tape: complete, the first frames.
    for run in "ntsc.dv 2 60 d1.avi" "pal.dv 00:00:02 50 d2.dv" "pal.dv 1.5 38 d3.avi"; do
      set -- $run
      capture --fast --quiet --duration "$2" --module "$(win "$module")" "$(win "$work/$1")" \
        "$(win "$work/$4")" || fail "--duration $2: exit code $status: $(cat "$work/stderr.txt")"
      [ "$(frames_of "$work/$4")" = "$3" ] || fail "--duration $2: $(frames_of "$work/$4") frames, expected $3"
      hashes_of "$work/$1" | head -n "$3" >"$work/in.md5"
      hashes_of "$work/$4" >"$work/out.md5"
      cmp -s "$work/in.md5" "$work/out.md5" || fail "--duration $2: not the tape's first $3 frames"
      check_report "$3"
    done
    # The same from a pipe: the reader stops reading there.
    "$root/script/wine-run" "$loader" "$dvcapture" --fast --quiet --duration 1 \
      --module "$(win "$module")" - "$(win "$work/pipe.avi")" <"$work/ntsc.dv" >"$work/stdout" 2>"$work/stderr"
    status=$?
    clean_output
    [ "$status" = 0 ] || fail "--duration from a pipe: exit code $status: $(cat "$work/stderr.txt")"
    [ "$(frames_of "$work/pipe.avi")" = 30 ] || fail "--duration from a pipe: $(frames_of "$work/pipe.avi") frames"
    # --split-duration cuts by time: one file a second.
    capture --fast --quiet --split-duration 1 --module "$(win "$module")" "$(win "$work/pal.dv")" \
      "$(win "$work/s.avi")" || fail "--split-duration: exit code $status"
    for k in 1 2 3; do
      [ "$(frames_of "$work/s-00$k.avi")" = 25 ] || fail "--split-duration: s-00$k.avi has $(frames_of "$work/s-00$k.avi") frames"
    done
    [ -e "$work/s-004.avi" ] && fail "--split-duration: a fourth file"
    # --version, and a bad option named in its error.
    capture --version
    [ "$status" = 0 ] && grep -qx "dvcapture [0-9][0-9.]*" "$work/stdout.txt" ||
      fail "--version: exit code $status, printed '$(cat "$work/stdout.txt")'"
    for run in "--frobnicate|unknown option --frobnicate" "--size x|--size needs a number, got 'x'"; do
      capture ${run%%|*} "$(win "$work/pal.dv")" "$(win "$work/bad.avi")"
      [ "$status" = 1 ] || fail "${run%%|*}: exit code $status, expected 1"
      grep -q -- "${run#*|}" "$work/stderr.txt" || fail "${run%%|*}: message is $(cat "$work/stderr.txt")"
    done
    ;;
  unreadable-bytes)
    # Bytes that are not DV inserted at several places of a tape (of odd lengths, and a whole
    # frame of noise), a run of zeros at its end: the capture steps over them, every frame of
    # the clean tape is in the file (ffmpeg's MD5 of each), exit 0, and the report lists every
    # run it stepped over as unreadable bytes, with its offset in the input and its length.
    make_tape ntsc 2 48000 "$work/clean.dv" || { echo "ffmpeg failed"; exit 1; }
    frames=$(frames_of "$work/clean.dv")
    python3 - "$work/clean.dv" "$work/tape.dv" <<'PY'
import random, sys
clean = open(sys.argv[1], "rb").read()
random.seed(17)
noise = lambda n: bytes(random.randrange(256) for _ in range(n))
F = 120000
out = noise(1000) + clean[:10 * F] + noise(79) + clean[10 * F:20 * F] + noise(F) + \
    clean[20 * F:30 * F] + b"\x1f\x07\x00" + clean[30 * F:] + bytes(2 * F + 12345)
open(sys.argv[2], "wb").write(out)
PY
    for output in dirty.avi dirty.dv; do
      capture --fast --quiet --report "$(win "$work/$output.json")" --module "$(win "$module")" \
        "$(win "$work/tape.dv")" "$(win "$work/$output")" ||
        fail "$output: exit code $status: $(cat "$work/stderr.txt")"
      check_output "$work/clean.dv" "$work/$output" 2
      check_report "$frames"
      expected="[(0, 1000, 0), (1201000, 79, 10), (2401079, 120000, 20), (3721079, 3, 30), "
      expected="$expected($((frames * 120000 + 121082)), 252345, $frames)]"
      got=$(json "$work/$output.json" "[(d['offset'], d['bytes'], d['frame']) for d in r['dropouts'] if d['kind'] == 'unreadable_bytes']")
      [ "$got" = "$expected" ] || fail "$output: unreadable bytes $got, expected $expected"
      [ "$(json "$work/$output.json" "r['complete']")" = True ] || fail "$output: not complete"
    done
    [ "$(pcm_of "$work/dirty.avi")" = "$(pcm_of "$work/clean.dv")" ] || fail "dirty.avi: audio differs"
    ;;
  pipe-stall)
    # A feed through a pipe that stalls for a second in the middle of the tape: captured in real
    # time (the default for a pipe), the pusher follows the feed and drops nothing, exit 0.
    make_tape pal 4 48000 "$work/clip.dv" || { echo "ffmpeg failed"; exit 1; }
    frames=$(frames_of "$work/clip.dv")
    for output in stalled.avi stalled.dv; do
      { head -c $((40 * 144000 + 5000)) "$work/clip.dv"; sleep 1; tail -c +$((40 * 144000 + 5001)) "$work/clip.dv"; } |
        "$root/script/wine-run" "$loader" "$dvcapture" --quiet --module "$(win "$module")" - \
          "$(win "$work/$output")" >"$work/stdout" 2>"$work/stderr"
      status=$?
      clean_output
      [ "$status" = 0 ] || { fail "$output: exit code $status: $(cat "$work/stderr.txt")"; continue; }
      grep -q "^ *mode: *real time, following the input" "$work/stdout.txt" ||
        fail "$output: not paced in real time: $(grep mode: "$work/stdout.txt")"
      check_output "$work/clip.dv" "$work/$output" 2
      check_report "$frames"
      grep -q "^ *input late: *[1-9]" "$work/stdout.txt" || fail "$output: the stall was not seen"
    done
    [ "$(pcm_of "$work/stalled.avi")" = "$(pcm_of "$work/clip.dv")" ] || fail "stalled.avi: audio differs"
    ;;
  *) unknown_case ;;
esac

end_case "$work/stdout.txt" "$work/stderr.txt"
