#!/usr/bin/env python3
"""Makes three captures (passes) of a clean raw DV tape, each with damage of its own, as a worn
tape gives them: each pass starts and ends elsewhere and misses frames (one of them missing from
every pass), and has concealed macroblocks (STA codes), blocks of 0xFF and audio blocks of
"no sample" codes in random frames; in the middle, one frame has the same concealed macroblock and
the next the same audio block of error codes in every pass. Streams the tape once, so it serves
tapes of any length.

Usage: damaged_passes.py TAPE.dv OUTDIR
       damaged_passes.py --judge OUTDIR TAPE.md5 MASTER.md5 REPORT.json
Writes OUTDIR/a.dv, b.dv, c.dv and OUTDIR/expected.json: per output frame of a merge of the three
(in tape order: every frame some pass holds) the tape frame and whether every block of it is clean
in one of the passes, and the number of frames missing from every pass between the first and last.
With --judge, checks a merge of the passes against that: the frame hashes (ffmpeg's framemd5 size
and hash, a line per frame) of the master equal the tape's in every frame expected clean, and the
report's merge section lists exactly the other frames and the frames missing; prints what differs
and exits 1 then.
"""
import json
import random
import sys


def judge(out_dir, tape_md5, master_md5, report_path):
    expected = json.load(open(f"{out_dir}/expected.json"))
    tape = open(tape_md5).read().splitlines()
    got = open(master_md5).read().splitlines()
    report = json.load(open(report_path))["merge"]
    frames = expected["frames"]
    problems = []
    if len(got) != len(frames):
        problems.append(f"{len(got)} frames, expected {len(frames)}")
    for out, frame in enumerate(frames):
        if frame["clean"] and out < len(got) and got[out] != tape[frame["tape"]]:
            problems.append(f"frame {out} (tape frame {frame['tape']}) is not the clean tape's")
    damaged = [out for out, frame in enumerate(frames) if not frame["clean"]]
    listed = [entry["frame"] for entry in report["frames_damaged"]]
    if listed != damaged:
        problems.append(f"frames_damaged {listed[:20]}, expected {damaged[:20]}")
    if report["frames_missing"] != expected["missing"]:
        problems.append(f"frames_missing {report['frames_missing']}, expected {expected['missing']}")
    if report["frames_whole"] + report["frames_rebuilt"] != len(frames):
        problems.append("frames_whole + frames_rebuilt is not the frames written")
    if len(report["passes"]) != 3 or not report["recapture"]:
        problems.append("the report has no three passes or no stretch to capture again")
    if not damaged or report["frames_rebuilt"] == 0:
        problems.append("the passes leave nothing damaged or nothing to rebuild: they test nothing")
    for problem in problems[:20]:
        print(problem)
    return 1 if problems else 0


if sys.argv[1] == "--judge":
    sys.exit(judge(*sys.argv[2:6]))

tape_path, out_dir = sys.argv[1], sys.argv[2]
with open(tape_path, "rb") as tape:
    first_header = tape.read(4)
frame_bytes = 144000 if first_header[3] & 0x80 else 120000
sequences = frame_bytes // 12000
with open(tape_path, "rb") as tape:
    tape.seek(0, 2)
    count = tape.tell() // frame_bytes

third, half, late = count // 3, count // 2, (3 * count) // 4
layout = {
    "a.dv": dict(first=0, end=count - 10, missing={third, third + 1}),
    "b.dv": dict(first=8, end=count, missing={third + 1, half + 10}),
    "c.dv": dict(first=0, end=count - 20, missing={third + 1, late, late + 1}),
}


def video_block(v):  # the sequence's block number of video block v (0..134)
    return 7 + (v // 15) * 16 + v % 15


# Per pass: frame -> list of (kind, sequence, block) to apply.
plans = {}
for index, (name, p) in enumerate(layout.items()):
    rng = random.Random(7 + index)
    plan = {}
    span = (p["first"], p["end"] - 1)
    def add(frame, hurt):
        plan.setdefault(frame, []).append(hurt)
    for _ in range(max(30, count // 4)):
        add(rng.randint(*span), ("sta", rng.randrange(sequences), video_block(rng.randrange(135)),
                                 rng.randint(1, 15)))
    for _ in range(max(6, count // 20)):
        add(rng.randint(*span), ("erase", rng.randrange(sequences), rng.randrange(1, 150), 0))
    for _ in range(max(6, count // 20)):
        add(rng.randint(*span), ("audio", rng.randrange(sequences), 6 + 16 * rng.randrange(9), 0))
    add(half, ("sta", 4 % sequences, video_block(50), 2))
    add(half + 1, ("audio", 2, 6 + 16 * 3, 0))
    plans[name] = plan

outputs = {name: open(f"{out_dir}/{name}", "wb") for name in layout}
frames, missing = [], 0
with open(tape_path, "rb") as tape:
    for i in range(count):
        clean = tape.read(frame_bytes)
        left = None  # blocks damaged in every pass that holds the frame
        for name, p in layout.items():
            if not (p["first"] <= i < p["end"]) or i in p["missing"]:
                continue
            hurts = plans[name].get(i, [])
            frame = bytearray(clean) if hurts else clean
            blocks = set()
            for kind, sequence, n, sta in hurts:
                o = (sequence * 150 + n) * 80
                if kind == "sta":
                    frame[o + 3] = (sta << 4) | (frame[o + 3] & 0x0F)
                elif kind == "erase":
                    frame[o:o + 80] = b"\xff" * 80
                else:
                    frame[o + 8:o + 80] = b"\x80\x00" * 36
                blocks.add((sequence, n))
            outputs[name].write(frame)
            left = blocks if left is None else left & blocks
        if left is None:
            if frames:
                missing += 1
            continue
        frames.append({"tape": i, "clean": not left})
# Frames missing after the last one held are no gap.
missing -= count - 1 - frames[-1]["tape"]
for output in outputs.values():
    output.close()
with open(f"{out_dir}/expected.json", "w") as out:
    json.dump({"frames": frames, "missing": missing}, out)
