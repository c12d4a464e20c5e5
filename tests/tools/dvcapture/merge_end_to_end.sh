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
make_tape() {  # TIMECODE DATE OUTPUT
  ffmpeg -v error -y -f lavfi -i "testsrc=rate=30000/1001" -f lavfi -i "sine=frequency=440:sample_rate=48000" \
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

# Passes of tape.dv: each drops frames, starts and ends elsewhere and has damage of its own:
# concealed macroblocks (STA), blocks of 0xFF, audio blocks of error codes; frame 60 has the
# same concealed macroblock and frame 61 the same audio block of error codes in every pass.
# Writes the passes and expected.json: per output frame the tape frame and whether every block
# is clean in one of the passes; the frames missing from every pass.
make_passes() {
  python3 - "$work" <<'PY'
import json, random, sys
work = sys.argv[1]
FRAME, SEQ = 120000, 10
tape = open(f"{work}/tape.dv", "rb").read()
count = len(tape) // FRAME
def block(s, n): return (s * 150 + n) * 80
def video_block(s, v): return 7 + (v // 15) * 16 + v % 15
passes = {
    "a.dv": dict(first=0, end=110, missing={40, 41}),
    "b.dv": dict(first=8, end=count, missing={41, 70}),
    "c.dv": dict(first=0, end=100, missing={41, 90, 91}),
}
damage = {}
for index, (name, p) in enumerate(passes.items()):
    rng = random.Random(7 + index)
    frames = [bytearray(tape[i * FRAME:(i + 1) * FRAME]) for i in range(count)]
    hurt = {i: set() for i in range(count)}
    def sta(i, s, n):
        f = frames[i]; o = block(s, n); f[o + 3] = (rng.randint(1, 15) << 4) | (f[o + 3] & 15); hurt[i].add((s, n))
    def erase(i, s, n):
        o = block(s, n); frames[i][o:o + 80] = b"\xff" * 80; hurt[i].add((s, n))
    def audio(i, s, j):
        o = block(s, 6 + 16 * j); frames[i][o + 8:o + 80] = b"\x80\x00" * 36; hurt[i].add((s, 6 + 16 * j))
    for _ in range(30):
        sta(rng.randrange(p["first"], p["end"]), rng.randrange(SEQ), video_block(0, rng.randrange(135)))
    for _ in range(6):
        erase(rng.randrange(p["first"], p["end"]), rng.randrange(SEQ), rng.randrange(1, 150))
    for _ in range(6):
        audio(rng.randrange(p["first"], p["end"]), rng.randrange(SEQ), rng.randrange(9))
    sta(60, 4, video_block(4, 50))
    audio(61, 2, 3)
    with open(f"{work}/{name}", "wb") as out:
        for i in range(p["first"], p["end"]):
            if i not in p["missing"]: out.write(frames[i])
    damage[name] = {i: hurt[i] for i in range(p["first"], p["end"]) if i not in p["missing"]}
out, missing = [], 0
for i in range(count):
    held = [d[i] for d in damage.values() if i in d]
    if not held:
        if out: missing += 1
        continue
    left = set.intersection(*held)
    out.append({"tape": i, "clean": not left})
json.dump({"frames": out, "missing": missing}, open(f"{work}/expected.json", "w"))
PY
}

case "$case_name" in
  three-passes)
    make_tape 01:00:00:00 2005-08-01T09:05:00 "$work/tape.dv" || { echo "ffmpeg failed"; exit 1; }
    make_passes || { echo "making the passes failed"; exit 1; }
    hashes_of "$work/tape.dv" >"$work/tape.md5"
    for output in master.dv master.avi; do
      capture --fast --quiet --module "$(win "$module")" --report "$(win "$work/$output.json")" \
        --merge "$(win "$work/b.dv")" --merge "$(win "$work/c.dv")" \
        "$(win "$work/a.dv")" "$(win "$work/$output")" ||
        fail "$output: exit code $status: $(cat "$work/stderr.txt")"
      cp "$work/stdout.txt" "$work/$output.txt"
      hashes_of "$work/$output" >"$work/$output.md5"
      python3 - "$work" "$output" <<'PY' || fail "$output: the merge is not what the passes hold"
import json, sys
work, output = sys.argv[1], sys.argv[2]
expected = json.load(open(f"{work}/expected.json"))
tape = open(f"{work}/tape.md5").read().split("\n")
got = open(f"{work}/{output}.md5").read().split("\n")
report = json.load(open(f"{work}/{output}.json"))["merge"]
frames = expected["frames"]
problems = []
if len(got) - 1 != len(frames):
    problems.append(f"{len(got) - 1} frames, expected {len(frames)}")
for out, frame in enumerate(frames):
    if frame["clean"] and out < len(got) and got[out] != tape[frame["tape"]]:
        problems.append(f"frame {out} (tape frame {frame['tape']}) is not the clean tape's")
damaged = [out for out, frame in enumerate(frames) if not frame["clean"]]
listed = [entry["frame"] for entry in report["frames_damaged"]]
if listed != damaged: problems.append(f"frames_damaged {listed}, expected {damaged}")
if report["frames_missing"] != expected["missing"]:
    problems.append(f"frames_missing {report['frames_missing']}, expected {expected['missing']}")
if report["frames_whole"] + report["frames_rebuilt"] != len(frames): problems.append("whole + rebuilt")
if len(report["passes"]) != 3 or not report["recapture"]: problems.append("passes or recapture")
if not damaged or report["frames_rebuilt"] == 0: problems.append("the layout tests nothing")
for p in problems: print(p)
sys.exit(1 if problems else 0)
PY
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
    make_tape 03:00:00:00 2007-03-04T11:30:00 "$work/other.dv" || { echo "ffmpeg failed"; exit 1; }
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
