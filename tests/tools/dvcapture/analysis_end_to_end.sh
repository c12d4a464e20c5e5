#!/bin/sh
# The tape analysis judged by MediaInfo: ffmpeg makes a recording, the DV library's damage
# fixture damages chosen frames (STA codes of several kinds, a whole frame concealed, audio error
# codes in one channel and in both, missing audio source packs, timecode and recording date
# jumps, recording start and end flags), dvcapture captures it to a raw DV file with --report, and
# the report's analysis must equal MediaInfo's of the input and of the captured file, figure for
# figure and frame by frame (mediainfo_judge.py). The tape-map case loads the --tape-map page of
# a damaged tape of three recordings from disk in headless Chromium: no console message, every
# thumbnail decoded, as many recording and spot elements as the JSON report lists, and a
# screenshot.
# Usage: analysis_end_to_end.sh CASE LOADER DVCAPTURE.exe MARROWTINE.ax DAMAGE_FIXTURE.exe WORKDIR
# The subtitles cases judge --subtitles: ffmpeg reads each NAME.srt, and the cue shown at each
# frame of the file is that frame's recorded time (or its timecode on a tape without dates).
#   CASE: ntsc-damage pal-damage tape-map subtitles subtitles-split subtitles-timecode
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
recording() {  # STANDARD SECONDS TIMECODE DATE OUTPUT
  ffmpeg -v error -y -f lavfi -i "testsrc=rate=$([ "$1" = ntsc ] && echo 30000/1001 || echo 25)" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000" -t "$2" -target "$1-dv" -ac 2 -ar 48000 \
    -timecode "$3" -metadata creation_time="$4" "$5" || fail "ffmpeg made no recording"
}
damage() {  # IN OUT DAMAGE...
  in=$1 out=$2
  shift 2
  "$root/script/wine-run" "$loader" "$fixture" "$(win "$in")" "$(win "$out")" "$@" \
    >"$work/fixture.out" 2>&1 || fail "the damage fixture failed"
}
capture() {  # TAPE OUTPUT [OPTIONS...]
  tape=$1 out=$2
  shift 2
  timeout 120 "$root/script/wine-run" "$loader" "$dvcapture" --module "$(win "$module")" --fast -q \
    --report "$(win "$work/report.json")" "$@" "$(win "$tape")" "$(win "$out")" \
    >"$work/stdout" 2>"$work/stderr"
  status=$?
  tr -d '\r' <"$work/stdout" >"$work/stdout.txt"
  [ "$status" = 0 ] || fail "dvcapture exit code $status: $(tr -d '\r' <"$work/stderr")"
}
# Headless Chromium on a page from disk: the DOM after load in $work/dom.html, what the browser
# logged in $work/browser.log.
browse() {  # PAGE [--screenshot=FILE --window-size=W,H]
  page=$1
  shift
  sandbox=""
  [ "$(id -u)" = 0 ] && sandbox=--no-sandbox
  rm -rf "$work/chromium"
  # shellcheck disable=SC2086 # no sandbox option when not root
  timeout 60 chromium --headless $sandbox --disable-gpu --disable-quic --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync \
    --user-data-dir="$work/chromium" --enable-logging=stderr --v=0 --virtual-time-budget=3000 \
    "$@" "file://$page" >"$work/dom.html" 2>"$work/browser.log" || fail "chromium failed on $page"
}
case "$case_name" in
  ntsc-damage) standard=ntsc last=9 ;;
  pal-damage) standard=pal last=11 ;;
  tape-map)
    # Three recordings, the first and the third damaged in several places.
    recording ntsc 2 01:00:00:00 2005-08-01T09:05:00 "$work/one.dv"
    recording ntsc 1 02:00:00:00 2006-01-02T10:00:00 "$work/two.dv"
    recording ntsc 2 03:00:00:00 2007-03-04T11:30:00 "$work/three.dv"
    damage "$work/one.dv" "$work/one-damaged.dv" sta:3:2:-1:-1 sta:4:A:3:30 audio:40:1:-1:-1
    damage "$work/three.dv" "$work/three-damaged.dv" sta:10:7:-1:200 audio:10:2:-1:-1 \
      sta:50:F:-1:-1
    cat "$work/one-damaged.dv" "$work/two.dv" "$work/three-damaged.dv" >"$work/tape.dv"
    capture "$work/tape.dv" "$work/out.avi" --tape-map "$(win "$work/map.html")"
    [ -s "$work/map.html" ] || fail "no tape map written"
    grep -Eq "(src|href)=\"(https?:)?//" "$work/map.html" && fail "the page refers to the network"
    browse "$work/map.html" --dump-dom
    grep "CONSOLE" "$work/browser.log" && fail "the page logged on the console"
    python3 - "$work/report.json" "$work/dom.html" <<'PY' || fail "the page does not show the report"
import json, re, sys
report = json.load(open(sys.argv[1]))
dom = open(sys.argv[2]).read()
recordings = report["recordings"]
spots = report["tape_map"]["spots"]
assert len(recordings) == 3 and len(spots) == 4, (recordings, spots)
# Each recording's element, in the report's order, names the recording's first frame.
shown = re.findall(r'data-recording="\d+".*?frame (\d+),', dom)
assert [int(f) for f in shown] == [r["frame"] for r in recordings], (shown, recordings)
assert len(re.findall(r'data-spot="', dom)) == len(spots), "spot elements"
images = re.search(r'data-images="(\d+)/(\d+)"', dom)
assert images and images.group(1) == images.group(2) == str(len(recordings) + len(spots)), images
PY
    # The console check can fail: a page that logs an error is caught.
    echo '<html><body><script>console.error("broken")</script></body></html>' >"$work/bad.html"
    browse "$work/bad.html" --dump-dom
    grep -q "CONSOLE.*broken" "$work/browser.log" || fail "a console error went unseen"
    browse "$work/map.html" --screenshot="$work/tape-map.png" --window-size=1280,1000
    [ "$(ffprobe -v error -show_entries stream=width,height -of csv=p=0 "$work/tape-map.png")" = \
      "1280,1000" ] || fail "no screenshot of the page"
    end_case "$work/stdout.txt" "$work/fixture.out"
    exit ;;
  subtitles | subtitles-split | subtitles-timecode)
    # Each frame's expected recorded time: the changes below, each from its frame on (the fixture's
    # meaning), with the date of the recording before them.
    changes="recorded:10:2006:01:02:10:00:01 recorded:40:2006:01:02:10:00:02 recorded:47:2006:01:02:12:00:00"
    recording ntsc 2 01:00:00:00 2006-01-02T10:00:00 "$work/one.dv"
    # shellcheck disable=SC2086 # one argument per change
    damage "$work/one.dv" "$work/tape.dv" $changes
    options=--subtitles
    case "$case_name" in
      subtitles-split)
        # A second recording after the first: a file for each recording (the time's jump at
        # frame 47 starts one too), each with its own cues from 0.
        recording ntsc 1 05:00:00:00 2007-03-04T11:30:00 "$work/two.dv"
        cat "$work/two.dv" >>"$work/tape.dv"
        options="--subtitles --autosplit" ;;
      subtitles-timecode)
        damage "$work/one.dv" "$work/tape.dv" nodate:0
        changes="" ;;
    esac
    # shellcheck disable=SC2086 # the options word by word
    capture "$work/tape.dv" "$work/out.avi" $options
    python3 - "$work" "$case_name" "$changes" <<'PY' || fail "the subtitles do not show each frame's time"
import glob, json, re, subprocess, sys
work, case, changes = sys.argv[1], sys.argv[2], sys.argv[3].split()
report = json.load(open(work + "/report.json"))
files = [f["path"].replace("Z:", "", 1) for f in report["files"]]
assert len(files) == (3 if case == "subtitles-split" else 1), files
assert sorted(glob.glob(work + "/*.srt")) == sorted(f[:-4] + ".srt" for f in files)

def expected(frame):  # of the tape
    if case == "subtitles-timecode":
        # 30 labels a second from 01:00:00:00, non-drop-frame as ffmpeg writes it
        return "01:00:%02d:%02d" % (frame // 30, frame % 30)
    if frame >= 59:  # the second recording
        return "2007-03-04 11:30:00"
    time = "2006-01-02 10:00:00"
    for change in changes:
        _, start, y, mo, d, h, mi, s = change.split(":")
        if frame >= int(start):
            time = "%s-%s-%s %s:%s:%s" % (y, mo, d, h, mi, s)
    return time

first_frame = 0
for path in files:
    srt = path[:-4] + ".srt"
    # ffmpeg reads the file back as subtitles: each cue's start, duration and text.
    probe = subprocess.run(["ffprobe", "-v", "error", "-show_entries",
                            "packet=pts_time,duration_time", "-of", "json", srt],
                           check=True, capture_output=True, text=True).stdout
    packets = json.loads(probe)["packets"]
    texts = [block.split("\n", 2)[2] for block in
             open(srt, encoding="utf-8").read().replace("\r", "").strip().split("\n\n")]
    assert len(packets) == len(texts) > 0, (len(packets), len(texts))
    cues = [(float(p["pts_time"]), float(p["pts_time"]) + float(p["duration_time"]), t)
            for p, t in zip(packets, texts)]
    times = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                            "packet=pts_time", "-of", "csv=p=0", path],
                           check=True, capture_output=True, text=True).stdout.split()
    for frame, time in enumerate(float(t) for t in times):
        shown = [text for start, end, text in cues if start <= time + 1e-6 < end]
        assert len(shown) == 1, (path, frame, time, shown)
        first = shown[0].split("\n")[0] if case != "subtitles-timecode" else shown[0]
        want = expected(first_frame + frame)
        if case == "subtitles-timecode":
            # timecode cues change with the second: the cue shows its first frame's label
            assert first[:8] == want[:8], (frame, first, want)
        else:
            assert first == want, (path, frame, first, want)
    first_frame += len(times)
print("ok")
PY
    if [ "$case_name" = subtitles ]; then
      # A subtitle file of the user's where the capture's would go is kept; the capture's goes
      # beside it as NAME.2.srt, and the report says so.
      printf '1\r\n00:00:00,000 --> 00:00:01,000\r\nmine\r\n' >"$work/own.srt"
      cp "$work/own.srt" "$work/own.srt.before"
      capture "$work/tape.dv" "$work/own.avi" --subtitles
      cmp -s "$work/own.srt" "$work/own.srt.before" || fail "the user's own.srt was replaced"
      [ -s "$work/own.2.srt" ] || fail "no own.2.srt beside the kept own.srt: $(ls "$work")"
      ffprobe -v error "$work/own.2.srt" || fail "ffprobe cannot read own.2.srt"
      python3 -c "import json, sys; f = json.load(open(sys.argv[1]))['files'][0]
assert f['subtitles'].endswith('own.2.srt'), f" "$work/report.json" || fail "the report names another subtitle file"
    fi
    end_case "$work/stdout.txt" "$work/fixture.out"
    exit ;;
  *) unknown_case ;;
esac

recording $standard 2 01:00:00:00 2005-08-01T09:05:00 "$work/clip.dv"
# shellcheck disable=SC2046 # one argument per damage
damage "$work/clip.dv" "$work/tape.dv" $(damage_of $last)
capture "$work/tape.dv" "$work/out.dv"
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
grep -q "^  analysis: .* frames, 11 with errors" "$work/stdout.txt" ||
  fail "the text report has no analysis summary: $(grep analysis "$work/stdout.txt")"
end_case "$work/stdout.txt" "$work/fixture.out"
