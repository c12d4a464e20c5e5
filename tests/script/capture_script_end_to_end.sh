#!/bin/sh
# script/capture as a user meets it, and the verdict it prints.
# Usage: capture_script_end_to_end.sh CASE WORKDIR [--x64]
#   CASE: verdict (the ffmpeg judge's verdict on made files, no Wine), paths (arguments passed
#         through, paths relative to the caller's folder, the output beside the user's files),
#         interrupted (Ctrl-C: the partial verdict), demo (no arguments)
set -u
case_name=$1 work=$2 target=${3:-}
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/tests/tools/support/end_to_end.sh"
rm -rf "$work"
mkdir -p "$work"

make_tape() {  # SECONDS OUTPUT: NTSC with 48 kHz audio
  ffmpeg -v error -y -f lavfi -i testsrc=rate=30000/1001 -f lavfi -i sine=frequency=440:sample_rate=48000 \
    -t "$1" -target ntsc-dv -ac 2 -ar 48000 "$2" || { echo "ffmpeg failed"; exit 1; }
}
# script/capture from FOLDER with ARGS; its output in $work/out.txt, its exit code in $status.
run_capture() {  # FOLDER ARGS...
  folder=$1
  shift
  (cd "$folder" && "$root/script/capture" $target "$@") </dev/null >"$work/out.txt" 2>&1
  status=$?
}
json() { python3 -c "import json, sys; r = json.load(open(sys.argv[1])); print($2)" "$1"; }
expect_line() {  # PATTERN WHAT
  grep -q -e "$1" "$work/out.txt" || fail "$2: no '$1' in: $(tail -5 "$work/out.txt")"
}

case $case_name in
  verdict)
    # A complete copy, the first frames of the tape (a raw DV stream cut at a frame), a copy with
    # one frame changed, and a copy with changed audio: each gets its own verdict.
    make_tape 1 "$work/tape.dv"
    cp "$work/tape.dv" "$work/same.dv"
    head -c $((12 * 120000)) "$work/tape.dv" >"$work/first12.dv"
    cp "$work/tape.dv" "$work/changed.dv"
    printf 'XXXX' | dd of="$work/changed.dv" bs=1 seek=$((20 * 120000 + 50000)) conv=notrunc 2>/dev/null
    ffmpeg -v error -y -f lavfi -i sine=frequency=1000:sample_rate=48000 -t 1 -ac 2 "$work/other.wav"
    # The first 12 frames with their audio, the last frame's audio (6400 bytes) lost on the way:
    # silence (as dvcapture fills a lost chunk) or, as a fault would leave it, other bytes.
    ffmpeg -nostdin -v error -i "$work/first12.dv" -f s16le - >"$work/first12.pcm"
    keep=$(($(wc -c <"$work/first12.pcm") - 6400))
    for tail in silenced:'\000' garbled:'\125'; do
      head -c "$keep" "$work/first12.pcm" >"$work/${tail%%:*}.pcm"
      head -c 6400 /dev/zero | tr '\000' "${tail#*:}" >>"$work/${tail%%:*}.pcm"
      ffmpeg -nostdin -v error -y -i "$work/first12.dv" -f s16le -ar 48000 -ac 2 -i "$work/${tail%%:*}.pcm" \
        -map 0:v -map 1:a -c:v copy -c:a pcm_s16le "$work/${tail%%:*}.avi" || fail "ffmpeg cannot mux"
    done
    # file audio expected-code expected-line
    while read -r output audio code line; do
      [ "$audio" = - ] && audio=
      [ "$audio" = tape ] && audio=$work/tape.dv
      [ -n "$audio" ] && [ "$audio" != "$work/tape.dv" ] && audio=$work/$audio
      capture_verdict "$work/tape.dv" "$audio" "$work/$output" >"$work/out.txt"
      got=$?
      [ "$got" = "$code" ] || fail "$output ($audio): verdict returns $got, expected $code: $(cat "$work/out.txt")"
      grep -q "$line" "$work/out.txt" || fail "$output ($audio): no '$line' in: $(cat "$work/out.txt")"
      case $output in
        first12.dv | silenced.avi | garbled.avi) ;;
        *) grep -q "partial" "$work/out.txt" && fail "$output: called partial" ;;
      esac
    done <<EOF
same.dv tape 0 ^frames: 29 captured of 29 in 1 file(s); frame hashes identical
same.dv tape 0 ^audio: [0-9]* bytes of PCM, identical to ffmpeg's decoding
first12.dv tape 0 ^partial: 12 of 29 frames, identical to the input's first 12$
first12.dv tape 0 ^audio: the first [0-9]* of [0-9]* bytes of PCM, identical
first12.dv - 0 ^partial: 12 of 29 frames
changed.dv tape 1 frame hashes DIFFER from the input's
silenced.avi tape 0 then 6400 bytes of silence where a chunk was lost at the end$
garbled.avi tape 1 ^audio: DIFFERS from ffmpeg's decoding
same.dv other.wav 1 ^audio: DIFFERS from the audio of
EOF
    # A split capture: its files together are the tape.
    head -c $((10 * 120000)) "$work/tape.dv" >"$work/part1.dv"
    tail -c +$((10 * 120000 + 1)) "$work/tape.dv" >"$work/part2.dv"
    capture_verdict "$work/tape.dv" "$work/tape.dv" "$work/part1.dv" "$work/part2.dv" >"$work/out.txt" ||
      fail "split files: $(cat "$work/out.txt")"
    expect_line "^frames: 29 captured of 29 in 2 file(s); frame hashes identical" "split files"
    ;;
  paths)
    # The user's tape in a folder of its own, script/capture run from another one.
    mkdir -p "$work/tapes" "$work/here"
    make_tape 1 "$work/tapes/holiday.dv"
    run_capture "$work/here" --fast -q ../tapes/holiday.dv
    [ $status -eq 0 ] || fail "relative input: exit $status: $(tail -5 "$work/out.txt")"
    [ -f "$work/here/holiday.avi" ] || fail "no holiday.avi in the caller's folder"
    [ -e "$work/tapes/holiday.avi" ] && fail "holiday.avi written beside the input instead"
    expect_line "frame hashes identical to the input's" "relative input"
    [ "$(hashes_of "$work/here/holiday.avi")" = "$(hashes_of "$work/tapes/holiday.dv")" ] ||
      fail "holiday.avi: frames differ from the tape's"

    # --format raw: the default name takes .dv, in the caller's folder; a raw copy beside its
    # input under the input's own name is refused rather than written over the tape.
    run_capture "$work/here" --fast --quiet --format raw ../tapes/holiday.dv
    [ $status -eq 0 ] || fail "--format raw: exit $status"
    cmp -s "$work/here/holiday.dv" "$work/tapes/holiday.dv" || fail "holiday.dv is not the tape byte for byte"
    run_capture "$work/tapes" --fast --quiet --format raw holiday.dv
    [ $status -eq 1 ] || fail "a raw capture onto its own input: exit $status, expected 1"
    expect_line "would replace the input" "a raw capture onto its own input"

    # Option values that are paths (--report=FILE, --audio FILE) relative to the caller's folder;
    # values that are not (--format dv1) stay as they are even where a file of that name exists.
    touch "$work/here/dv1"
    ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=48000 -t 3 -ac 2 "$work/here/tone.wav"
    run_capture "$work/here" --fast -q --format dv1 --report=report.json ../tapes/holiday.dv type1.avi
    [ $status -eq 0 ] || fail "--format dv1 --report=: exit $status: $(tail -5 "$work/out.txt")"
    [ -f "$work/here/report.json" ] || fail "--report=report.json not written in the caller's folder"
    [ "$(json "$work/here/report.json" 'r["format"]')" = dv1 ] || fail "report.json: format is not dv1"
    # The report names the files as the host does too, and a type-1 file's audio is in its frames.
    here=$(realpath "$work/here") tapes=$(realpath "$work/tapes")
    for field in 'r["input_host_path"]':"$tapes/holiday.dv" 'r["output_host_path"]':"$here/type1.avi" \
                 'r["files"][0]["host_path"]':"$here/type1.avi" \
                 'r["files"][0]["audio_samples"]':$(($(pcm_s16le_of "$work/tapes/holiday.dv" | wc -c) / 4)); do
      got=$(json "$work/here/report.json" "${field%%:*}")
      [ "$got" = "${field#*:}" ] || fail "report.json: ${field%%:*} is '$got', expected ${field#*:}"
    done
    [ "$(hashes_of "$work/here/type1.avi")" = "$(hashes_of "$work/tapes/holiday.dv")" ] ||
      fail "type1.avi: frames differ from the tape's"
    run_capture "$work/here" --fast -q --audio tone.wav ../tapes/holiday.dv tone.avi
    [ $status -eq 0 ] || fail "--audio: exit $status: $(tail -5 "$work/out.txt")"
    expect_line "^audio: the first [0-9]* of [0-9]* bytes of PCM, identical to the audio of tone.wav" "--audio"

    # Standard input stays standard input.
    (cd "$work/here" && "$root/script/capture" $target --fast -q - piped.avi) <"$work/tapes/holiday.dv" \
      >"$work/out.txt" 2>&1 || fail "- as input: exit $?: $(tail -5 "$work/out.txt")"
    [ "$(hashes_of "$work/here/piped.avi")" = "$(hashes_of "$work/tapes/holiday.dv")" ] ||
      fail "piped.avi: frames differ from the tape's"

    # --help is the program's own.
    run_capture "$work/here" --help
    [ $status -eq 0 ] || fail "--help: exit $status"
    expect_line "dvcapture \[options\] INPUT.dv" "--help"
    expect_line "--autosplit-gap" "--help"
    ;;
  interrupted)
    # Ctrl-C in the middle of a real-time capture: the .part holds the input's first frames and
    # the verdict says so, with no DIFFER. (env: a background job starts with SIGINT ignored.)
    make_tape 8 "$work/tape.dv"
    (cd "$work" && exec env --default-signal=INT setsid "$root/script/capture" $target -q --realtime tape.dv) \
      </dev/null >"$work/out.txt" 2>&1 &
    pid=$!
    # Let the capture begin (the build is up to date), then interrupt its whole process group.
    waited=0
    until [ -f "$work/tape.avi.part" ] || [ $waited -ge 600 ]; do sleep 0.1; waited=$((waited + 1)); done
    sleep 2
    kill -INT "-$pid"
    wait "$pid"
    status=$?
    [ $status -eq 130 ] || fail "exit $status, expected 130: $(tail -5 "$work/out.txt")"
    expect_line "^partial: [0-9]* of 239 frames, identical to the input's first [0-9]*$" "interrupted"
    # The last frame's audio chunk may still have been on its way: then it is silence.
    expect_line "^audio: the first [0-9]* of [0-9]* bytes of PCM,\{0,1\} identical" "interrupted"
    grep -q DIFFER "$work/out.txt" && fail "interrupted: a DIFFER verdict"
    ;;
  demo)
    run_capture "$work"
    [ $status -eq 0 ] || fail "the demonstration: exit $status: $(tail -5 "$work/out.txt")"
    expect_line "^frames: [0-9]* captured of [0-9]* in 1 file(s); frame hashes identical" "demo"
    expect_line "^audio: [0-9]* bytes of PCM, identical" "demo"
    ;;
  *) unknown_case ;;
esac
end_case "$work/out.txt"
