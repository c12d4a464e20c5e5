#!/bin/sh
# End-to-end captures through the built module: ffmpeg makes a DV clip, dvcapture pushes it
# through the filter in a real graph under Wine, ffprobe and ffmpeg check what came out.
# Usage: capture_end_to_end.sh CASE LOADER DVCAPTURE.exe MARROWTINE.ax WORKDIR SHARED_PREFIX
#   CASE: ntsc-avi ntsc-dv pal-avi pal-dv ntsc-realtime pal-realtime ntsc-audio pal-audio-realtime
#         bad-inputs registered
#   SHARED_PREFIX: the project's Wine prefix (the template of the registered case's own prefix)
set -u
case_name=$1 loader=$2 dvcapture=$3 module=$4 work=$5 shared_prefix=$6
root=$(cd "$(dirname "$0")/../../.." && pwd)
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# The Windows name of a Unix path (drive Z: is the Unix root in every Wine prefix).
win() { printf 'Z:%s' "$1"; }
# Runs dvcapture under Wine; stdout and stderr without the \r of Wine's line ends.
capture() {
  "$root/script/wine-run" "$loader" "$dvcapture" "$@" >"$work/stdout" 2>"$work/stderr"
  status=$?
  tr -d '\r' <"$work/stdout" >"$work/stdout.txt"
  tr -d '\r' <"$work/stderr" >"$work/stderr.txt"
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
# Video frames as ffprobe counts them, and the number of streams.
frames_of() {
  ffprobe -v error -count_packets -select_streams v:0 -show_entries stream=nb_read_packets \
    -of csv=p=0 "$1" | tr -d '\r ,'
}
streams_of() { ffprobe -v error -show_entries format=nb_streams -of csv=p=0 "$1"; }
codec_of() { ffprobe -v error -select_streams v:0 -show_entries stream=codec_name -of csv=p=0 "$1"; }
# Size and MD5 of every video frame, taken without decoding.
hashes_of() {
  ffmpeg -v error -i "$1" -map 0:v:0 -c copy -f framemd5 - | awk -F', *' '!/^#/ {print $5, $6}'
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
  ntsc-realtime|pal-realtime)
    standard=${case_name%-*}
    make_clip "$standard" 3 "$work/clip.dv" || { echo "ffmpeg failed"; exit 1; }
    frames=$(frames_of "$work/clip.dv")
    # The progress bar is on: it must not disturb the capture.
    capture --module "$(win "$module")" "$(win "$work/clip.dv")" "$(win "$work/out.avi")" ||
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
      standard=pal pacing= rate=44100 channels=1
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
    check_refusal 1 "needs an .avi OUTPUT" "$work/out.dv" --audio "$(win "$work/sound.wav")" \
      "$(win "$work/clip.dv")" "$(win "$work/out.dv")"
    "$root/script/wine-run" "$loader" "$dvcapture" --quiet --module "$(win "$work/nothing.ax")" \
      "$(win "$work/clip.dv")" "$(win "$out")" >/dev/null 2>"$work/stderr"
    [ $? = 6 ] || fail "missing module: exit code is not 6"
    [ -e "$out" ] || [ -e "$out.part" ] && fail "missing module: left an output"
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
    # The copy leaves out the running server's socket link and the system folder (a gigabyte of
    # Wine's own DLLs that registration only reads), which is linked instead: copying it would
    # stall the real-time captures running beside this test.
    export MARROWTINE_WINEPREFIX="$work/prefix"
    mkdir "$MARROWTINE_WINEPREFIX"
    (cd "$shared_prefix" && tar cf - --warning=no-file-changed --exclude=./wineserver \
      --exclude=./drive_c/windows .) |
      (cd "$MARROWTINE_WINEPREFIX" && tar xf -) || { echo "cannot copy the prefix"; exit 1; }
    ln -s "$shared_prefix/drive_c/windows" "$MARROWTINE_WINEPREFIX/drive_c/windows" ||
      { echo "cannot link the system folder"; exit 1; }
    finish() {
      WINEPREFIX=$MARROWTINE_WINEPREFIX wineserver -k 2>/dev/null
      WINEPREFIX=$MARROWTINE_WINEPREFIX wineserver -w 2>/dev/null
      rm -f "$MARROWTINE_WINEPREFIX/drive_c/windows"  # the link, never what it points to
      rm -rf "$MARROWTINE_WINEPREFIX"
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
  *)
    echo "unknown case $case_name"
    exit 2
    ;;
esac

if [ $failures -ne 0 ]; then
  echo "--- dvcapture output"; cat "$work/stdout.txt" "$work/stderr.txt" 2>/dev/null
  echo "$case_name: $failures failures"
  exit 1
fi
echo "$case_name: ok"
