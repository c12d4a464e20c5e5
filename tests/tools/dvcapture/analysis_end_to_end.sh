#!/bin/sh
# The tape analysis judged by MediaInfo: ffmpeg makes a recording, the DV library's damage
# fixture damages chosen frames (STA codes of several kinds, a whole frame concealed, audio error
# codes in one channel and in both, missing audio source packs, timecode and recording date
# jumps, recording start and end flags), dvcapture captures it to a raw DV file with --report, and
# the report's analysis must equal MediaInfo's of the input and of the captured file, figure for
# figure and frame by frame (mediainfo_judge.py).
# Usage: analysis_end_to_end.sh CASE LOADER DVCAPTURE.exe MARROWTINE.ax DAMAGE_FIXTURE.exe WORKDIR
#   CASE: ntsc-damage pal-damage
set -u
case_name=$1 loader=$2 dvcapture=$3 module=$4 fixture=$5 work=$6
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
. "$root/tests/tools/support/end_to_end.sh"
rm -rf "$work" && mkdir -p "$work"

# Damage common to both standards (frame numbers 0-based; -1 is "all"); the last DIF sequence
# differs: 9 for NTSC, 11 for PAL.
damage_of() {  # LAST_SEQUENCE
  echo sta:3:2:-1:-1 sta:5:A:3:30 sta:7:7:-1:10 sta:8:F:"$1":135 sta:8:4:0:2 \
    audio:9:1:-1:-1 audio:11:1:-1:-1 audio:11:2:-1:-1 audio:12:2:"$1":4 audio:14:1:1:1 \
    nopack:13:0:"$(($1 + 1))" nopack:15:2:4 timecode:20:01:10:00:00 timecode:25:01:10:00:04 \
    recorded:30:2006:01:02:10:00:00 recorded:33:2006:01:02:10:00:05 flags:35:1:0 flags:40:0:1 \
    sta:45:1:0:1
}
case "$case_name" in
  ntsc-damage) standard=ntsc rate=30000/1001 last=9 ;;
  pal-damage) standard=pal rate=25 last=11 ;;
  *) unknown_case ;;
esac

ffmpeg -v error -y -f lavfi -i "testsrc=rate=$rate" -f lavfi -i "sine=frequency=440:sample_rate=48000" \
  -t 2 -target "$standard-dv" -ac 2 -ar 48000 -timecode 01:00:00:00 \
  -metadata creation_time=2005-08-01T09:05:00 "$work/clip.dv" || fail "ffmpeg made no clip"
# shellcheck disable=SC2046 # one argument per damage
"$root/script/wine-run" "$loader" "$fixture" "$(win "$work/clip.dv")" "$(win "$work/tape.dv")" \
  $(damage_of $last) >"$work/fixture.out" 2>&1 || fail "the damage fixture failed"
timeout 120 "$root/script/wine-run" "$loader" "$dvcapture" --module "$(win "$module")" --fast -q \
  --report "$(win "$work/report.json")" "$(win "$work/tape.dv")" "$(win "$work/out.dv")" \
  >"$work/stdout" 2>"$work/stderr"
status=$?
[ "$status" = 0 ] || fail "dvcapture exit code $status: $(tr -d '\r' <"$work/stderr")"
cmp -s "$work/tape.dv" "$work/out.dv" || fail "the raw capture is not the tape byte for byte"
for judged in tape.dv out.dv; do
  python3 "$here/mediainfo_judge.py" "$work/report.json" "$work/$judged" >"$work/judge.$judged" ||
    fail "$(cat "$work/judge.$judged")"
done
# The damage must have shown: a judge that compares nothing would pass an undamaged report too.
python3 - "$work/report.json" <<'PY' || fail "the report misses damage the fixture made"
import json, sys
a = json.load(open(sys.argv[1]))["analysis"]
assert a["video_concealment_frames"] == 5 and a["audio_error_frames"]["1"] == 5, a
# A repeated timecode (frame 25) continues its range, as MediaInfo has it.
assert a["audio_error_frames"]["2"] == 3 and len(a["ranges"]) == 4, a
PY
tr -d '\r' <"$work/stdout" >"$work/stdout.txt"
grep -q "^  analysis: .* frames, 11 with errors" "$work/stdout.txt" ||
  fail "the text report has no analysis summary: $(grep analysis "$work/stdout.txt")"
end_case "$work/stdout.txt" "$work/fixture.out"
