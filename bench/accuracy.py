#!/usr/bin/python3
"""Accuracy of the tracker on footage with ground truth, beside OpenCV's own
trackers on the same frames from the same start.

    /usr/bin/python3 bench/accuracy.py --tracker build/release/tools/track/orbivex-track \\
        --sample build/release/bench/sample

Sequences: every folder of <data>/sequences (data from --data, else
ORBIVEX_DATA_DIR, else <repo>/../shared/data) and the generated sample, each
with img/, frames.txt (line i names frame i) and groundtruth_rect.txt (line i:
x,y,w,h of the target in frame i, top-left corner, 1-based pixels, commas or
tabs; NaN where the target is absent).

Our tracker runs through orbivex-track (the application's tracking thread, the
footage's own clock) from the ground-truth centre of frame 1; its tracked point
is the target position (row, col) of each frame, in states 1, 2 and 3 (states
0 and 5 report no point). The peers start from the box of frame 1: KCF, CSRT,
MIL, MOSSE and MedianFlow report a box, whose centre is their point; LK is a
plain one-point pyramidal Lucas-Kanade (calcOpticalFlowPyrLK) from the centre.
A peer's point is missing where it reports failure (LK: from its first lost
point on). Every run has a fresh process: MIL draws random samples from the
library's generator, whose state would otherwise depend on the runs before. The tracking window is fixed in size, so points are compared, not
boxes.

Figures per tracker over frames 2..N with a valid box: P@20, the share of those
frames with a point within 20 pixels of the box centre; in box, the share
with a point inside the box (a fixed window follows one spot of a large
target, which need not be its centre); err, the mean centre
distance over the frames with a point; out, how many frames had a point;
states (ours: frames in each published state over the whole run; peers:
successful and failed updates); ms, the mean time of one tracking step (ours:
the tracking thread's own duration of frames 2..N; peers: the update call).
"""

import argparse
import csv
import math
import multiprocessing
import os
import subprocess
import sys
import tempfile
import time

import cv2
import numpy as np

PEERS = ["KCF", "CSRT", "MIL", "MOSSE", "MedianFlow", "LK"]
OURS = "orbivex"
NEAR = 20.0


def repo_dir():
    return os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def data_dir(arg):
    if arg:
        return arg
    return os.environ.get("ORBIVEX_DATA_DIR") or os.path.join(repo_dir(), "..", "shared", "data")


def read_truth(folder):
    """Per frame (centre x, centre y, (x, y, w, h)) in 0-based pixels, None where the box is absent."""
    centres = []
    with open(os.path.join(folder, "groundtruth_rect.txt")) as f:
        for line in f:
            fields = line.replace("\t", ",").replace(" ", ",").strip().split(",")
            fields = [v for v in fields if v]
            if not fields:
                continue
            try:
                x, y, w, h = (float(v) for v in fields[:4])
            except ValueError:
                centres.append(None)
                continue
            if any(math.isnan(v) for v in (x, y, w, h)) or w <= 0 or h <= 0:
                centres.append(None)
            else:
                centres.append((x - 1 + (w - 1) / 2, y - 1 + (h - 1) / 2, (x - 1, y - 1, w, h)))
    return centres


def read_frames(folder):
    with open(os.path.join(folder, "frames.txt")) as f:
        return [os.path.join(folder, line.strip()) for line in f if line.strip()]


class Sequence:
    def __init__(self, name, folder):
        self.name = name
        self.folder = folder
        self.frames = read_frames(folder)
        self.truth = read_truth(folder)[: len(self.frames)]
        if not self.truth or self.truth[0] is None:
            raise ValueError(f"{folder}: no ground-truth box for the first frame")


def find_sequences(args):
    sequences = []
    root = os.path.join(data_dir(args.data), "sequences")
    if os.path.isdir(root):
        for name in sorted(os.listdir(root), key=str.lower):
            if os.path.isfile(os.path.join(root, name, "frames.txt")):
                sequences.append(Sequence(name, os.path.join(root, name)))
    else:
        print(f"no reference footage at {root} (set ORBIVEX_DATA_DIR or --data)", file=sys.stderr)
    if args.sample:
        sequences.append(Sequence("sample", args.sample))
    if args.sequences:
        wanted = args.sequences.split(",")
        sequences = [s for s in sequences if s.name in wanted]
    return sequences


# ----------------------------------------------------------------------------
# Runs. Each returns {"points": [(x, y) or None per frame], "states": {...},
# "ms": float, "rows": [csv rows] (ours only)}.


def run_ours(tracker, seq, keep):
    cx, cy, _ = seq.truth[0]
    out = os.path.join(keep, f"{seq.name}.csv")
    cmd = [tracker, "--start", f"{round(cx)},{round(cy)}", "--out", out, seq.folder]
    done = subprocess.run(cmd, capture_output=True, text=True)
    if done.returncode != 0:
        raise RuntimeError(f"{' '.join(cmd)} failed ({done.returncode}): {done.stderr.strip()}")
    with open(out) as f:
        rows = list(csv.DictReader(f))
    points, states, ms = [], {}, 0.0
    for k, row in enumerate(rows):
        state = int(row["state"])
        states[state] = states.get(state, 0) + 1
        ms += float(row["step_ms"]) if k > 0 else 0.0  # the first frame picks the target, as a peer's init
        points.append((int(row["col"]), int(row["row"])) if state in (1, 2, 3) else None)
    return {"points": points, "states": states, "ms": ms / max(len(rows) - 1, 1), "rows": rows, "csv": out}


def make_peer(name):
    makers = {
        "KCF": cv2.TrackerKCF_create,
        "CSRT": cv2.TrackerCSRT_create,
        "MIL": cv2.TrackerMIL_create,
        "MOSSE": cv2.legacy.TrackerMOSSE_create,
        "MedianFlow": cv2.legacy.TrackerMedianFlow_create,
    }
    return makers[name]()


def box_centre(box):
    x, y, w, h = box
    return (x + (w - 1) / 2, y + (h - 1) / 2)


def run_peer(name, seq):
    cv2.setNumThreads(1)
    points, ok_count, fail_count, seconds = [], 0, 0, 0.0
    lk_criteria = (cv2.TERM_CRITERIA_COUNT + cv2.TERM_CRITERIA_EPS, 20, 0.03)
    tracker = point = previous = None
    for i, path in enumerate(seq.frames):
        frame = cv2.imread(path, cv2.IMREAD_COLOR)
        if frame is None:
            raise RuntimeError(f"cannot read {path}")
        if i == 0:
            cx, cy, box = seq.truth[0]
            if name == "LK":
                previous = cv2.cvtColor(frame, cv2.COLOR_BGR2GRAY)
                point = [[cx, cy]]
            else:
                tracker = make_peer(name)
                tracker.init(frame, tuple(int(round(v)) for v in box))
            points.append((cx, cy))
            continue
        start = time.perf_counter()
        if name == "LK":
            found = None
            if point is not None:
                grey = cv2.cvtColor(frame, cv2.COLOR_BGR2GRAY)
                moved, status, _ = cv2.calcOpticalFlowPyrLK(
                    previous, grey, np.float32(point).reshape(-1, 1, 2), None,
                    winSize=(21, 21), maxLevel=3, criteria=lk_criteria)
                previous = grey
                if status[0][0] == 1:
                    point = moved.reshape(-1, 2).tolist()
                    found = tuple(point[0])
                else:
                    point = None
        else:
            ok, box = tracker.update(frame)
            found = box_centre(box) if ok else None
        seconds += time.perf_counter() - start
        if found is None:
            fail_count += 1
        else:
            ok_count += 1
        points.append(found)
    steps = max(len(seq.frames) - 1, 1)
    return {"points": points, "states": {"ok": ok_count, "fail": fail_count}, "ms": seconds * 1000 / steps}


def job(item):
    kind, name, seq, tracker, keep = item
    began = time.perf_counter()
    result = run_ours(tracker, seq, keep) if kind == "ours" else run_peer(name, seq)
    result["wall"] = time.perf_counter() - began
    return seq.name, name, result


# ----------------------------------------------------------------------------
# Figures.


def inside(point, box):
    x, y, w, h = box
    return x <= point[0] <= x + w - 1 and y <= point[1] <= y + h - 1


def score(seq, points):
    errors, evaluated, near, held = [], 0, 0, 0
    for i in range(1, len(seq.frames)):
        truth = seq.truth[i] if i < len(seq.truth) else None
        if truth is None:
            continue
        evaluated += 1
        point = points[i] if i < len(points) else None
        if point is None:
            continue
        e = math.hypot(point[0] - truth[0], point[1] - truth[1])
        errors.append(e)
        near += e <= NEAR
        held += inside(point, truth[2])
    return {
        "p20": near / evaluated if evaluated else float("nan"),
        "box": held / evaluated if evaluated else float("nan"),
        "err": sum(errors) / len(errors) if errors else float("nan"),
        "out": len(errors),
        "n": evaluated,
    }


def states_text(name, states):
    if name == OURS:
        return " ".join(f"{s}:{states.get(s, 0)}" for s in (0, 1, 2, 3, 5))
    return f"ok:{states['ok']} fail:{states['fail']}"


def diagnose(seq, result):
    """Where our point first leaves the target, and what the step saw there."""
    rows, points, notes = result["rows"], result["points"], []
    losses = [r for k, r in enumerate(rows) if r["state"] == "3" and (k == 0 or rows[k - 1]["state"] != "3")]
    if losses:
        first = losses[0]
        error, threshold = first["search_error"], first["threshold"]
        why = "search failed" if error and float(error) < 0 else f"search error {error} > threshold {threshold}"
        notes.append(f"{len(losses)} loss(es), the first at frame {first['frame']}: {why}")
    rested = next((r for r in rows[1:] if r["state"] in ("0", "5")), None)
    if rested:
        notes.append(f"rests in state {rested['state']} from frame {rested['frame']} (loss time-out)")
    for i in range(1, len(rows)):
        truth = seq.truth[i] if i < len(seq.truth) else None
        point = points[i]
        if truth is None or (point is not None and math.hypot(point[0] - truth[0], point[1] - truth[1]) <= NEAR):
            continue
        r = rows[i]
        text = f"first frame off the target: {r['frame']} (state {r['state']}"
        if r["search_error"]:
            pr, pc = int(r["predicted_row"]), int(r["predicted_col"])
            text += (f", search error {r['search_error']} vs threshold {r['threshold']}, search start "
                     f"{math.hypot(pc - truth[0], pr - truth[1]):.0f} px from the truth")
        if point is not None:
            text += f", point {math.hypot(point[0] - truth[0], point[1] - truth[1]):.0f} px from the truth"
        later = min(i + 10, len(rows) - 1)
        if point is not None and points[later] is not None and seq.truth[later] is not None:
            text += (f"; over the next {later - i} frames the point moves "
                     f"{math.hypot(points[later][0] - point[0], points[later][1] - point[1]):.0f} px, the truth "
                     f"{math.hypot(seq.truth[later][0] - truth[0], seq.truth[later][1] - truth[1]):.0f} px")
        notes.append(text + ")")
        break
    return notes


def print_table(sequences, results, names):
    header = f"{'tracker':<11} {'P@20':>6} {'in box':>6} {'err px':>8} {'out':>9} {'ms':>7}  states"
    totals = {n: [0, 0, 0.0, 0, 0] for n in names}  # near, evaluated, error sum, output, in box
    for seq in sequences:
        print(f"\n{seq.name}: {len(seq.frames)} frames, start ({seq.truth[0][0]:.0f}, {seq.truth[0][1]:.0f})")
        print(header)
        for name in names:
            result = results.get((seq.name, name))
            if result is None:
                continue
            s = score(seq, result["points"])
            t = totals[name]
            t[0] += round(s["p20"] * s["n"])
            t[1] += s["n"]
            t[2] += 0 if math.isnan(s["err"]) else s["err"] * s["out"]
            t[3] += s["out"]
            t[4] += round(s["box"] * s["n"])
            print(f"{name:<11} {s['p20']:>6.3f} {s['box']:>6.3f} {s['err']:>8.1f} {s['out']:>4}/{s['n']:<4} {result['ms']:>7.2f}  "
                  f"{states_text(name, result['states'])}")
        if (seq.name, OURS) in results:
            for note in diagnose(seq, results[(seq.name, OURS)]):
                print(f"  {OURS}: {note}")
    print(f"\nall sequences (frames 2..N pooled)")
    print(f"{'tracker':<11} {'P@20':>6} {'in box':>6} {'err px':>8} {'out':>9}")
    for name in names:
        near, evaluated, error_sum, out, held = totals[name]
        if evaluated:
            err = error_sum / out if out else float("nan")
            print(f"{name:<11} {near / evaluated:>6.3f} {held / evaluated:>6.3f} {err:>8.1f} {out:>4}/{evaluated:<4}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--tracker", required=True, help="path of orbivex-track")
    parser.add_argument("--sample", help="folder written by orbivex-sample (frames.txt, groundtruth_rect.txt)")
    parser.add_argument("--data", help="reference data folder holding sequences/ (default: ORBIVEX_DATA_DIR, "
                        "else <repo>/../shared/data)")
    parser.add_argument("--sequences", help="comma-separated names to run (default: all)")
    parser.add_argument("--peers", default=",".join(PEERS), help="comma-separated peers (default: %(default)s)")
    parser.add_argument("--jobs", type=int, default=2, help="runs at a time (default: %(default)s)")
    parser.add_argument("--keep", help="folder for our per-frame CSV files (default: a temporary folder)")
    args = parser.parse_args()

    if not os.access(args.tracker, os.X_OK):
        parser.error(f"cannot run {args.tracker}")
    peers = [p for p in args.peers.split(",") if p]
    unknown = [p for p in peers if p not in PEERS]
    if unknown:
        parser.error(f"unknown peers: {', '.join(unknown)} (known: {', '.join(PEERS)})")
    sequences = find_sequences(args)
    if not sequences:
        parser.error("no sequences to run")

    began = time.perf_counter()
    with tempfile.TemporaryDirectory() as scratch:
        keep = args.keep or scratch
        os.makedirs(keep, exist_ok=True)
        # Largest work first, so the two workers finish together.
        items = [("ours", OURS, s, args.tracker, keep) for s in sequences]
        items += [("peer", p, s, None, None) for s in sequences for p in peers]
        cost = {"CSRT": 8, "MIL": 6, "KCF": 4}
        items.sort(key=lambda it: -len(it[2].frames) * cost.get(it[1], 1))
        results = {}
        with multiprocessing.Pool(max(args.jobs, 1), maxtasksperchild=1) as pool:
            for seq_name, name, result in pool.imap_unordered(job, items):
                results[(seq_name, name)] = result
        print_table(sequences, results, [OURS] + peers)
        if args.keep:
            print(f"\nper-frame CSV of {OURS}: {keep}")
    print(f"harness wall time {time.perf_counter() - began:.0f} s with {args.jobs} jobs")


if __name__ == "__main__":
    main()
