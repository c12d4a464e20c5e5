#!/bin/sh
# Merging several captures of one tape through the built module: three damaged passes made from
# one clean ffmpeg tape are merged into raw and dv2 masters; ffmpeg judges the frames against the
# clean tape, MediaInfo the error counts, the report the frames left damaged.
# Usage: merge_end_to_end.sh CASE LOADER DVCAPTURE.exe MARROWTINE.ax WORKDIR
#   CASE: three-passes another-tape
set -u
case_name=$1 loader=$2 dvcapture=$3 module=$4 work=$5
root=$(cd "$(dirname "$0")/../../.." && pwd)
. "$root/tests/tools/support/end_to_end.sh"
rm -rf "$work" && mkdir -p "$work" || exit 1

capture() {
  "$root/script/wine-run" "$loader" "$dvcapture" "$@" >"$work/stdout" 2>"$work/stderr"
  status=$?
  tr -d '\r' <"$work/stdout" >"$work/stdout.txt"
  tr -d '\r' <"$work/stderr" >"$work/stderr.txt"
  return $status
}
make_tape() {  # TIMECODE DATE OUTPUT [PICTURE]
  ffmpeg -v error -y -f lavfi -i "${4:-testsrc}=rate=30000/1001" -f lavfi -i "sine=frequency=440:sample_rate=48000" \
    -t 4 -target ntsc-dv -ac 2 -ar 48000 -timecode "$1" -metadata creation_time="$2" "$3"
}
# The size and MD5 of every video frame, without decoding.
hashes_of() {
  ffmpeg -v error -i "$1" -map 0:v:0 -c copy -f framemd5 - | awk -F', *' '!/^#/ {print $5, $6}'
}
# The frames MediaInfo's DV analysis lists with video concealment or audio error codes.
mediainfo_errors() {
  mediainfo --Full --File_DvDif_Analysis=1 "$1" | sed -n 's/^Errors_Stats_03 *: //p' | tr '&' '\n' |
    awk -F'\t' '/errors\)|CH[12]:/ {print $1 + 0}'
}

# Three passes of tape.dv, each with its own damage, and what their merge must give.
make_passes() { python3 "$root/tests/tools/support/damaged_passes.py" "$work/tape.dv" "$work"; }

case "$case_name" in
  three-passes)
    make_tape 01:00:00:00 2005-08-01T09:05:00 "$work/tape.dv" || { echo "ffmpeg failed"; exit 1; }
    make_passes || { echo "making the passes failed"; exit 1; }
    hashes_of "$work/tape.dv" >"$work/tape.md5"
    for output in master.dv master.avi; do
      # The dv2 master takes its third pass from standard input, as a pipe would feed it.
      third=$(win "$work/c.dv")
      [ $output = master.avi ] && third=-
      capture --fast --quiet --module "$(win "$module")" --report "$(win "$work/$output.json")" \
        --tape-map "$(win "$work/$output.html")" --merge "$(win "$work/b.dv")" --merge "$third" \
        "$(win "$work/a.dv")" "$(win "$work/$output")" <"$work/c.dv" ||
        fail "$output: exit code $status: $(cat "$work/stderr.txt")"
      cp "$work/stdout.txt" "$work/$output.txt"
      # The tape map shows every stretch the merge leaves to capture again.
      ranges=$(python3 -c "import json; print(len(json.load(open('$work/$output.json'))['merge']['recapture']))")
      marked=$(grep -o 'data-recapture="' "$work/$output.html" | wc -l)
      [ "$ranges" -gt 0 ] && [ "$marked" = "$ranges" ] ||
        fail "$output: the tape map marks $marked stretches to capture again, the report lists $ranges"
      hashes_of "$work/$output" >"$work/$output.md5"
      python3 "$root/tests/tools/support/damaged_passes.py" --judge "$work" "$work/tape.md5" \
        "$work/$output.md5" "$work/$output.json" >"$work/judged" ||
        fail "$output: the merge is not what the passes hold: $(cat "$work/judged")"
    done
    # The dv2 master holds the raw master's frames, and its audio is ffmpeg's decoding of them.
    cmp -s "$work/master.dv.md5" "$work/master.avi.md5" || fail "master.avi's frames are not master.dv's"
    [ "$(ffmpeg -v error -i "$work/master.avi" -map 0:a -f s16le - | md5sum)" = \
      "$(ffmpeg -v error -i "$work/master.dv" -map 0:a -f s16le - | md5sum)" ] ||
      fail "master.avi's audio is not the merged frames' audio"
    # MediaInfo sees the damage in every pass, and in the master only where no pass is clean.
    python3 -c "import json; f = json.load(open('$work/expected.json'))['frames']
print('\n'.join(str(o) for o, x in enumerate(f) if not x['clean']))" >"$work/damaged.txt"
    for pass in a.dv b.dv c.dv; do
      [ "$(mediainfo_errors "$work/$pass" | wc -l)" -gt 10 ] || fail "MediaInfo sees no damage in $pass"
    done
    mediainfo_errors "$work/master.dv" >"$work/master.errors"
    [ -s "$work/master.errors" ] || fail "MediaInfo sees no damage left in master.dv"
    extra=$(grep -vxFf "$work/damaged.txt" "$work/master.errors")
    [ -z "$extra" ] || fail "MediaInfo finds errors in frames every block of which is clean: $extra"
    grep -q "merged: .* rebuilt from blocks" "$work/master.dv.txt" || fail "no merge lines in the report"
    end_case "$work/master.dv.txt" "$work/stderr.txt"
    ;;
  another-tape)
    make_tape 01:00:00:00 2005-08-01T09:05:00 "$work/tape.dv" || { echo "ffmpeg failed"; exit 1; }
    # Another tape: other clocks and other pictures.
    make_tape 03:00:00:00 2007-03-04T11:30:00 "$work/other.dv" testsrc2 || { echo "ffmpeg failed"; exit 1; }
    for output in master.dv master.avi; do
      capture --fast --quiet --module "$(win "$module")" --merge "$(win "$work/other.dv")" \
        "$(win "$work/tape.dv")" "$(win "$work/$output")"
      [ "$status" = 2 ] || fail "$output: exit code $status, expected 2"
      grep -q "not a capture of the same tape" "$work/stderr.txt" || fail "$output: no message"
      [ -e "$work/$output" ] || [ -e "$work/$output.part" ] && fail "$output: a file was written"
    done
    end_case "$work/stderr.txt"
    ;;
  *) unknown_case ;;
esac
