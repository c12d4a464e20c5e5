"""Compares dvcapture's tape analysis (the JSON report) with MediaInfo's DV analysis of a file.

Usage: mediainfo_judge.py REPORT.json FILE.dv
Prints each difference and exits 1 when there is any; 0 when the figures are the same.
MediaInfo (`mediainfo --Full --File_DvDif_Analysis=1`) prints its analysis as tab-separated
columns inside the Errors_Stats field (one frame per '&'-separated line) and the summary in
Errors_Stats_End.
"""
import json
import re
import subprocess
import sys

report = json.load(open(sys.argv[1]))
text = subprocess.run(["mediainfo", "--Full", "--File_DvDif_Analysis=1", sys.argv[2]],
                      check=True, capture_output=True, text=True).stdout
fields = {}
for line in text.splitlines():
    name, _, value = line.partition(":")
    fields.setdefault(name.strip(), value[1:] if value.startswith(" ") else value)
differences = []


def same(what, ours, theirs):
    if ours != theirs:
        differences.append(f"{what}: dvcapture {ours!r}, MediaInfo {theirs!r}")


def counts(text, pattern):
    """{"2": 1350} from '1350 "2" errors, ...' or {"0": 27} from '27 Dseq=0, ...'."""
    return {key: int(number) for number, key in re.findall(pattern, text)}


VIDEO = r'(\d+) "([0-9A-F])" errors'
SEQUENCE = r'(\d+) Dseq=([0-9A-F])'

# The summary.
analysis = report["analysis"]
end = fields.get("Errors_Stats_End", "").split("&")
summary = {}
for line in end:
    key, _, value = line.partition(":")
    summary[key.strip()] = value.strip()
same("frames", analysis["frames"], int(summary["Frame Count"]))
video_frames = summary.get("Frame count with video error concealment", "0 frames").split()[0]
same("video_concealment_frames", analysis["video_concealment_frames"], int(video_frames))
same("video_concealment_blocks", analysis["video_concealment_blocks"],
     counts(summary.get("Total video error concealment", ""), VIDEO))
sequences = {}
for channel in ("1", "2"):
    frames = summary.get(f"Frame count with CH{channel} audio error code", "0 frames").split()[0]
    same(f"audio_error_frames CH{channel}", analysis["audio_error_frames"][channel], int(frames))
    total = summary.get(f"Total audio error code for CH{channel}", "0 errors")
    same(f"audio_error_blocks CH{channel}", analysis["audio_error_blocks"][channel],
         int(total.split()[0]))
    sequences.update(counts(total, SEQUENCE))
same("audio_error_blocks_by_sequence", analysis["audio_error_blocks_by_sequence"], sequences)
percent = summary.get("Percent of frames with Error", "0.00%").rstrip("%")
same("error_frames_percent", "%.2f" % analysis["error_frames_percent"], percent)

# The ranges: MediaInfo's table has a header line, then a line per range; which columns it
# shows varies (the timecode column is not always there), so they are found by name.
header = next((k for k, line in enumerate(end) if line.startswith("Absolute time")), None)
theirs = []
if header is not None:
    names = [name.strip() for name in end[header].split("\t")]
    for line in end[header + 1:]:
        if not line.strip():
            break
        theirs.append(dict(zip(names, [value.strip() for value in line.split("\t")])))
same("ranges", len(analysis["ranges"]), len(theirs))
for ours, row in zip(analysis["ranges"], theirs):
    first, last = (int(x) for x in row["Frame range"].split("-"))
    same("range frames", (ours["first_frame"], ours["last_frame"]), (first, last))
    if "DV timecode range" in row:
        same("range timecodes", f'{ours["first_timecode"]} - {ours["last_timecode"]}',
             re.sub(r"\s+-\s+", " - ", row["DV timecode range"]))
    if "Recorded date/time range" in row:
        same("range recorded", f'{ours["first_recorded"]} - {ours["last_recorded"]}',
             re.sub(r"\s+-\s+", " - ", row["Recorded date/time range"]))

# Flags MediaInfo shows no column for: the first two follow from the counts, MediaInfo does not
# look for blocks out of place.
OURS_ONLY = {"fully_concealed", "source_pack_missing", "unreadable_blocks"}

# Frame by frame: what MediaInfo marks (concealment, audio errors, flags) against the entries.
entries = {entry["frame"]: entry for entry in report["frames"]}
blocks_per_channel = 9 * (5 if report["standard"] == "NTSC" else 6)
marked = set()
for line in fields.get("Errors_Stats", "").split("&"):
    column = line.split("\t")
    if len(column) < 22 or not column[0].strip().isdigit():
        continue
    frame = int(column[0])
    flags = set()
    if column[3].strip() == "N":
        flags.add("timecode_jump")
    if column[3].strip() == "R":
        flags.add("timecode_repeated")
    if column[5].strip() == "N":
        flags.add("recorded_jump")
    if column[8].strip() == "S":
        flags.add("recording_start")
    if column[9].strip() == "E":
        flags.add("recording_end")
    video = counts(column[20], VIDEO)
    audio = {"1": 0, "2": 0}
    by_sequence = {}
    for part in re.findall(r"CH([12]): (no valid DIF|[\d.]+% \([^)]*\))", column[21]):
        channel, what = part
        if "no valid DIF" in what:
            audio[channel] = blocks_per_channel
        else:
            found = counts(what, SEQUENCE)
            audio[channel] = sum(found.values())
            by_sequence.update(found)
    if not (flags or video or audio["1"] or audio["2"]):
        continue
    marked.add(frame)
    entry = entries.get(frame)
    if entry is None:
        differences.append(f"frame {frame}: MediaInfo marks it, dvcapture has no entry")
        continue
    same(f"frame {frame} video", entry["video_concealment"], video)
    same(f"frame {frame} audio", entry["audio_error_blocks"], audio)
    if by_sequence:
        same(f"frame {frame} audio by sequence", entry["audio_error_blocks_by_sequence"],
             by_sequence)
    ours = set(entry["flags"]) - OURS_ONLY
    same(f"frame {frame} flags", sorted(ours), sorted(flags))
    same(f"frame {frame} timecode", entry["timecode"], column[2].strip())
    same(f"frame {frame} recorded", entry["recorded"], column[4].strip())
for frame in sorted(set(entries) - marked):
    if entries[frame]["flags"] == ["unreadable_blocks"] and not entries[frame]["video_concealment"]:
        continue
    differences.append(f"frame {frame}: dvcapture has an entry, MediaInfo marks nothing")

for difference in differences:
    print(difference)
print(f"{sys.argv[2]}: {len(differences)} differences from MediaInfo")
sys.exit(1 if differences else 0)
