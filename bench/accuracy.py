#!/usr/bin/python3
"""Accuracy of the tracker in its three modes on footage with ground truth,
beside the published Siamese tracker and OpenCV's own trackers on the same
frames from the same start.

    /usr/bin/python3 bench/accuracy.py --tracker build/release/tools/track/orbivex-track \\
        --sample build/release/bench/sample --plots build/release/bench/accuracy

Sequences: every folder of <data>/sequences (data from --data, else
ORBIVEX_DATA_DIR, else <repo>/../shared/data) and the generated sample, each
with img/, frames.txt (line i names frame i) and groundtruth_rect.txt (line i:
x,y,w,h of the target in frame i, top-left corner, 1-based pixels, commas or
tabs; NaN where the target is absent).

Trackers. Ours runs through orbivex-track (the application's tracking thread,
the footage's own clock): orbivex-exact (tracker_mode 0, started with --start
at the ground-truth centre; its point is the CSV's target centre (col, row), it
reports no box: its window is its search's, not the target's), and the box
modes, each from a temporary parameter file (BOX_MODES) and started with --box
from the ground-truth box: orbivex-robust (tracker_mode 1), orbivex-learned
(tracker_mode 2, with the shipped file's lost_timeout of 10 s) and
nanotrack-published (tracker_mode 2 with learned_reference = 1: the same
network as its authors run it, every box taken, never lost: the reference the
port is held to, run as a peer). A box mode's box is the published window the
CSV states outright (box_x, box_y, box_width, box_height) and its point the
box's centre. All report a point in states 1, 2 and 3 (states 0 and 5 report
none). The other peers start from the same box: KCF, CSRT, MIL, MOSSE and
MedianFlow report a box, whose centre is their point; LK is a plain one-point
pyramidal Lucas-Kanade (calcOpticalFlowPyrLK) from the centre, without a box.
A peer's point is missing where it reports failure (LK: from its first lost
point on). Every run has a fresh process: MIL draws random samples from the
library's generator, whose state would otherwise depend on the runs before.

Runs. One pass per sequence from its first frame, and a temporal robustness
run: each sequence started again at 1/3 and 2/3 of its length (--restarts K:
at K evenly spaced shares of it; the first frame there with a ground-truth box
of at least 8 x 8 pixels, the least orbivex-track takes) from the ground-truth
box there; the restarts are pooled in their own table and plots.

Figures per tracker over the frames after the start with a ground-truth box:
P@20, the share of those frames with a point within 20 pixels of the box
centre (a frame without a point counts as a miss); AUC, the success rate: the
share of frames whose box overlaps the ground truth by more than t
(intersection over union; 0 without a box), averaged over t = 0, 0.05 .. 1 (only
trackers that report a box); in box, the share with a point inside the box (a
fixed window follows one spot of a large target, which need not be its
centre); err, the mean centre distance over the frames with a point; out, how
many frames had a point; wrong, the share of frames called tracked (ours:
state 2; peers: a successful update) while the box misses the ground truth
entirely (overlap 0; for a tracker without a box, its point outside the
ground-truth box) or the target is absent (wrong lock); lost, the share of
frames called lost (ours: states 3 and 5; peers: a failed update) while the
target is in view; absent, of the frames where the ground truth says the
target is absent, how many were called tracked; ms, the mean time of one tracking step (ours: the tracking
thread's own duration of each frame after the start; peers: the update call);
states (ours: frames in each published state; peers: successful and failed
updates). Pooled figures count every frame of every sequence alike.

The peers' results do not change with our code: with --peer-cache DIR a run
keeps them there and a later run reuses every one whose library version,
frames (names, sizes and times) and start are the same, taking only our own
runs afresh (the reused ms figures are then the earlier run's).

Plots (--plots DIR, default the --keep folder, else the working folder), as
the tracking benchmarks draw them, one curve per tracker: precision.png (share
of frames within a location error threshold, 0-50 px; P@20 in the legend) and
success.png (share of frames above an overlap threshold, 0-1; AUC in the
legend) for the passes from the first frame; precision_temporal.png and
success_temporal.png for the restarts.
"""

import argparse
import csv
import hashlib
import json
import math
import multiprocessing
import os
import shutil
import subprocess
import sys
import tempfile
import time

import cv2
import numpy as np

PEERS = ["KCF", "CSRT", "MIL", "MOSSE", "MedianFlow", "LK"]
EXACT = "orbivex-exact"
ROBUST = "orbivex-robust"
LEARNED = "orbivex-learned"
# The learned mode with our additions switched off (learned_reference = 1):
# the network as its authors run it, the reference the port is held to.
REFERENCE = "nanotrack-published"
OURS = (EXACT, ROBUST, LEARNED, REFERENCE)  # all run through orbivex-track
# Each box mode's parameter file: the robust mode as built in, the learned mode
# with the shipped file's loss time-out (its search of the whole frame needs
# longer than the built-in 3 s to find a target again; Ini_parameters.par).
BOX_MODES = {
    ROBUST: "tracker_mode = 1\n",
    LEARNED: "tracker_mode = 2\nlost_timeout = 10000\n",
    REFERENCE: "tracker_mode = 2\nlearned_reference = 1\n",
}
BOXLESS = (EXACT, "LK")  # report a point, never a box
NEAR = 20.0
ERROR_THRESHOLDS = np.arange(0, 51)  # px
OVERLAP_THRESHOLDS = np.linspace(0, 1, 21)
MIN_START_SIDE = 8  # the smallest box orbivex-track starts on, pixels


def restart_shares(count):
    """count evenly spaced shares of a sequence's length, for the temporal robustness run."""
    return tuple(k / (count + 1) for k in range(1, count + 1))


def shares_text(shares):
    """(1/3, 2/3) as "33% and 67%"."""
    names = [f"{s:.0%}" for s in shares]
    return " and ".join([", ".join(names[:-1]), names[-1]] if len(names) > 1 else names)
NAME_WIDTH = 20
PEER_RUN_VERSION = 1  # raise when run_peer changes what it reports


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
        self.truth += [None] * (len(self.frames) - len(self.truth))
        if not self.truth or self.truth[0] is None:
            raise ValueError(f"{folder}: no ground-truth box for the first frame")

    def starts(self, shares):
        """Frame indices to start from: 0, then the restarts (the first frame with a box
        that can be started on at or after each share of the length, leaving at least
        two frames to track)."""
        found = [0]
        for share in shares:
            k = int(len(self.frames) * share)
            while k < len(self.frames) - 2 and (self.truth[k] is None or min(self.truth[k][2][2:]) < MIN_START_SIDE):
                k += 1
            if k < len(self.frames) - 2 and k not in found:
                found.append(k)
        return found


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


def start_box(seq, start):
    """The ground-truth box of the start frame in whole pixels, inside the frame: what every tracker starts from."""
    x, y, w, h = seq.truth[start][2]
    image = cv2.imread(seq.frames[start], cv2.IMREAD_GRAYSCALE)
    if image is None:
        raise RuntimeError(f"cannot read {seq.frames[start]}")
    height, width = image.shape
    left, top = max(0, round(x)), max(0, round(y))
    right, bottom = min(width, round(x + w)), min(height, round(y + h))
    return left, top, max(right - left, 1), max(bottom - top, 1)


# ----------------------------------------------------------------------------
# Runs. A run is one tracker over one sequence from one start frame. Each
# returns {"points": [(x, y) or None], "boxes": [(x, y, w, h) or None] (None
# for trackers without a box), "tracked": [bool], "gave_up": [bool], "states":
# {...}, "ms": float, "rows": [csv rows] (ours only)}, one entry per frame
# from the start frame on.


class Run:
    def __init__(self, tracker, seq, start):
        self.tracker = tracker
        self.seq = seq
        self.start = start

    def label(self):
        return f"{self.tracker} on {self.seq.name} from frame {self.start + 1}"

    def cost(self):
        weight = {"CSRT": 8, "MIL": 6, "KCF": 4, LEARNED: 6, REFERENCE: 6, ROBUST: 2}.get(self.tracker, 1)
        return (len(self.seq.frames) - self.start) * weight


def frame_list_folder(run, scratch):
    """orbivex-track reads a sequence folder; a restart gets one listing the frames from its start.

    orbivex-track reads only frames inside the listed folder (no absolute paths, no links leading
    out), so the restart's folder holds its frames itself, under the names the sequence gives them:
    hard links to the sequence's, or copies where the scratch folder is on another file system.
    One folder a run, so that runs beside each other never share one."""
    if run.start == 0:
        return run.seq.folder
    folder = os.path.join(scratch, f"{run.seq.name}-{run.tracker}-from{run.start + 1}")
    shutil.rmtree(folder, ignore_errors=True)  # a kept folder's earlier run
    names = [os.path.relpath(p, run.seq.folder) for p in run.seq.frames[run.start :]]
    for name in names + ["groundtruth_rect.txt"]:
        here = os.path.join(folder, name)
        os.makedirs(os.path.dirname(here), exist_ok=True)
        try:
            os.link(os.path.join(run.seq.folder, name), here)
        except OSError:
            shutil.copyfile(os.path.join(run.seq.folder, name), here)
    with open(os.path.join(folder, "frames.txt"), "w") as f:
        f.writelines(name + "\n" for name in names)
    return folder


def run_ours(run, tracker, keep, mode_params):
    seq, start = run.seq, run.start
    out = os.path.join(keep, f"{seq.name}-{run.tracker}-from{start + 1}.csv")
    cmd = [tracker, "--out", out]
    if run.tracker in BOX_MODES:
        cmd += ["--params", mode_params[run.tracker], "--box", ",".join(str(v) for v in start_box(seq, start))]
    else:
        cx, cy, _ = seq.truth[start]
        cmd += ["--start", f"{round(cx)},{round(cy)}"]
    cmd.append(frame_list_folder(run, keep))
    done = subprocess.run(cmd, capture_output=True, text=True)
    if done.returncode != 0:
        raise RuntimeError(f"{' '.join(cmd)} failed ({done.returncode}): {done.stderr.strip()}")
    with open(out) as f:
        rows = list(csv.DictReader(f))
    points, boxes, tracked, gave_up, states, ms = [], [], [], [], {}, 0.0
    for k, row in enumerate(rows):
        state = int(row["state"])
        states[state] = states.get(state, 0) + 1
        ms += float(row["step_ms"]) if k > 0 else 0.0  # the first frame picks the target, as a peer's init
        tracked.append(state == 2)
        gave_up.append(state in (3, 5))
        if state not in (1, 2, 3):
            points.append(None)
            boxes.append(None)
        elif run.tracker in BOX_MODES:
            box = tuple(int(row[k]) for k in ("box_x", "box_y", "box_width", "box_height"))
            points.append(box_centre(box))
            boxes.append(box)
        else:
            points.append((int(row["col"]), int(row["row"])))
    return {
        "points": points,
        "boxes": boxes if run.tracker in BOX_MODES else None,
        "tracked": tracked,
        "gave_up": gave_up,
        "states": states,
        "ms": ms / max(len(rows) - 1, 1),
        "rows": rows,
        "csv": out,
    }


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


def run_peer(run):
    cv2.setNumThreads(1)
    name, seq = run.tracker, run.seq
    points, boxes, ok_count, fail_count, seconds = [], [], 0, 0, 0.0
    lk_criteria = (cv2.TERM_CRITERIA_COUNT + cv2.TERM_CRITERIA_EPS, 20, 0.03)
    tracker = point = previous = None
    for i, path in enumerate(seq.frames[run.start :]):
        frame = cv2.imread(path, cv2.IMREAD_COLOR)
        if frame is None:
            raise RuntimeError(f"cannot read {path}")
        if i == 0:
            box = start_box(seq, run.start)
            if name == "LK":
                previous = cv2.cvtColor(frame, cv2.COLOR_BGR2GRAY)
                point = [list(seq.truth[run.start][:2])]
                points.append(tuple(point[0]))
            else:
                tracker = make_peer(name)
                tracker.init(frame, box)
                points.append(box_centre(box))
            boxes.append(box)
            continue
        start = time.perf_counter()
        found = box = None
        if name == "LK":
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
            ok, reported = tracker.update(frame)
            if ok:
                box = tuple(reported)
                found = box_centre(box)
        seconds += time.perf_counter() - start
        if found is None:
            fail_count += 1
        else:
            ok_count += 1
        points.append(found)
        boxes.append(box)
    steps = max(len(points) - 1, 1)
    return {
        "points": points,
        "boxes": None if name == "LK" else boxes,
        "tracked": [p is not None for p in points],
        "gave_up": [p is None for p in points],
        "states": {"ok": ok_count, "fail": fail_count},
        "ms": seconds * 1000 / steps,
    }


def peer_key(run):
    """What a peer's result depends on: the library, the frames (names, sizes, times) and the start."""
    digest = hashlib.sha1(f"{cv2.__version__} {PEER_RUN_VERSION} {run.tracker} {run.start}".encode())
    for path in run.seq.frames[run.start :]:
        stat = os.stat(path)
        digest.update(f"{path} {stat.st_size} {stat.st_mtime_ns}".encode())
    digest.update(repr(run.seq.truth[run.start]).encode())
    return digest.hexdigest()


def cached_peer_run(run, cache):
    """A peer's result from the cache when it holds this very run, else a fresh one, stored."""
    path = os.path.join(cache, f"{run.seq.name}-{run.tracker}-from{run.start + 1}.json")
    key = peer_key(run)
    try:
        with open(path) as f:
            stored = json.load(f)
        if stored.get("key") == key:
            return stored["result"]
    except (OSError, ValueError):
        pass
    result = run_peer(run)
    with tempfile.NamedTemporaryFile("w", dir=cache, delete=False) as f:
        json.dump({"key": key, "result": result}, f)
    os.replace(f.name, path)
    return result


def job(item):
    index, count, run, tracker, keep, mode_params, cache = item
    print(f"accuracy: run {index} of {count}: {run.label()}", file=sys.stderr, flush=True)
    began = time.perf_counter()
    try:
        if run.tracker in OURS:
            result = run_ours(run, tracker, keep, mode_params)
        elif cache:
            result = cached_peer_run(run, cache)
        else:
            result = run_peer(run)
    except Exception as e:  # one broken run must not cost the others' results
        return (run.seq.name, run.start, run.tracker), {"error": f"{run.label()}: {e}"}
    result["wall"] = time.perf_counter() - began
    return (run.seq.name, run.start, run.tracker), result


# ----------------------------------------------------------------------------
# Figures.


def inside(point, box):
    x, y, w, h = box
    return x <= point[0] <= x + w - 1 and y <= point[1] <= y + h - 1


def overlap(a, b):
    """Intersection over union of two (x, y, w, h) boxes."""
    w = min(a[0] + a[2], b[0] + b[2]) - max(a[0], b[0])
    h = min(a[1] + a[3], b[1] + b[3]) - max(a[1], b[1])
    if w <= 0 or h <= 0:
        return 0.0
    shared = w * h
    return shared / (a[2] * a[3] + b[2] * b[3] - shared)


class Frames:
    """Per-frame outcomes of one or more runs, pooled by concatenation."""

    def __init__(self):
        self.errors = []    # centre distance per frame with a box, inf without a point
        self.overlaps = []  # per frame with a box; stays empty for trackers without a box
        self.held = 0       # point inside the box
        self.false_lock = 0  # tracked while the target is absent
        self.wrong_lock = 0  # tracked while missing the target entirely, or while it is absent
        self.gave_up = 0
        self.frames = 0
        self.has_boxes = False

    def add(self, seq, start, result):
        self.has_boxes = self.has_boxes or result["boxes"] is not None
        for k in range(1, len(result["points"])):
            truth = seq.truth[start + k]
            self.frames += 1
            if truth is None:
                self.false_lock += result["tracked"][k]
                self.wrong_lock += result["tracked"][k]
                continue
            self.gave_up += result["gave_up"][k]
            point = result["points"][k]
            if result["tracked"][k]:
                if result["boxes"] is not None:
                    box = result["boxes"][k]
                    self.wrong_lock += not box or overlap(box, truth[2]) == 0
                else:
                    self.wrong_lock += point is None or not inside(point, truth[2])
            if point is None:
                self.errors.append(math.inf)
            else:
                self.errors.append(math.hypot(point[0] - truth[0], point[1] - truth[1]))
                self.held += inside(point, truth[2])
            if result["boxes"] is not None:
                box = result["boxes"][k]
                self.overlaps.append(overlap(box, truth[2]) if box else 0.0)
        return self

    def n(self):
        return len(self.errors)

    def precision(self):
        errors = np.array(self.errors)
        return np.array([(errors <= t).mean() for t in ERROR_THRESHOLDS]) if len(errors) else None

    def success(self):
        if not self.has_boxes or not self.overlaps:
            return None
        overlaps = np.array(self.overlaps)
        return np.array([(overlaps > t).mean() for t in OVERLAP_THRESHOLDS])

    def p20(self):
        return sum(e <= NEAR for e in self.errors) / self.n() if self.n() else float("nan")

    def auc(self):
        curve = self.success()
        return float(curve.mean()) if curve is not None else float("nan")

    def row(self):
        found = [e for e in self.errors if math.isfinite(e)]
        n = self.n()
        auc = self.auc()
        return (f"{self.p20():>6.3f} {'-' if math.isnan(auc) else f'{auc:.3f}':>6} "
                f"{self.held / n if n else float('nan'):>6.3f} "
                f"{sum(found) / len(found) if found else float('nan'):>8.1f} {len(found):>5}/{n:<5} "
                f"{self.wrong_share():>6.3f} {self.gave_up / n if n else float('nan'):>6.3f} {self.false_lock:>6}")

    def wrong_share(self):
        return self.wrong_lock / self.frames if self.frames else float("nan")


HEADER = (f"{'tracker':<{NAME_WIDTH}} {'P@20':>6} {'AUC':>6} {'in box':>6} {'err px':>8} {'out':>11} "
          f"{'wrong':>6} {'lost':>6} {'absent':>6}")


def states_text(name, states):
    if name in OURS:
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
        truth = seq.truth[i]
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


def pooled(sequences, results, names, shares, restarted):
    """Per tracker, the frames of every run from the first frame (restarted False) or of every restart."""
    frames = {name: Frames() for name in names}
    for seq in sequences:
        for start in seq.starts(shares):
            if (start == 0) == restarted:
                continue
            for name in names:
                result = results.get((seq.name, start, name))
                if result is not None:
                    frames[name].add(seq, start, result)
    return frames


def print_pooled(title, frames, names):
    print(f"\n{title}")
    print(HEADER)
    for name in names:
        if frames[name].n():
            print(f"{name:<{NAME_WIDTH}} {frames[name].row()}")


def print_tables(sequences, results, names, shares):
    # The mode the peers are held against: the learned one when it ran, else the robust one.
    lead = next((m for m in (LEARNED, ROBUST) if m in names), None)
    beaten = []  # (sequence, peer, figure, peer's value, the lead mode's value)
    below_exact = []
    for seq in sequences:
        print(f"\n{seq.name}: {len(seq.frames)} frames, start ({seq.truth[0][0]:.0f}, {seq.truth[0][1]:.0f})")
        print(f"{HEADER} {'ms':>7}  states")
        scores = {}
        for name in names:
            result = results.get((seq.name, 0, name))
            if result is None:
                continue
            scores[name] = Frames().add(seq, 0, result)
            print(f"{name:<{NAME_WIDTH}} {scores[name].row()} {result['ms']:>7.2f}  {states_text(name, result['states'])}")
        for name in OURS:
            if (seq.name, 0, name) in results:
                for note in diagnose(seq, results[(seq.name, 0, name)]):
                    print(f"  {name}: {note}")
        if lead in scores:
            ours = scores[lead]
            for name, s in scores.items():
                if name in OURS and name != REFERENCE:
                    continue
                if s.p20() > ours.p20():
                    beaten.append((seq.name, name, "P@20", s.p20(), ours.p20()))
                if s.auc() > ours.auc():
                    beaten.append((seq.name, name, "AUC", s.auc(), ours.auc()))
            if EXACT in scores and ours.p20() < scores[EXACT].p20() - 0.05:
                below_exact.append((seq.name, scores[EXACT].p20(), ours.p20()))

    print_pooled("all sequences from the first frame (frames after the start pooled)",
                 pooled(sequences, results, names, shares, False), names)
    if shares:
        print_pooled(f"temporal robustness: every sequence started again at {shares_text(shares)} of its length "
                     "(pooled)", pooled(sequences, results, names, shares, True), names)
    if beaten:
        print(f"\nwhere a peer beats {lead} (from the first frame):")
        for seq_name, peer, figure, theirs, ours in beaten:
            print(f"  {seq_name:<14} {peer:<19} {figure} {theirs:.3f} vs {ours:.3f}")
    if below_exact:
        print(f"\nwhere {lead} is more than 0.05 below {EXACT} in P@20:")
        for seq_name, exact, ours in below_exact:
            print(f"  {seq_name:<14} {exact:.3f} vs {ours:.3f}")


# ----------------------------------------------------------------------------
# Plots.


def plot(frames, names, folder, suffix, title):
    """The precision and the success plot of one set of runs; returns the files written."""
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    styles = ["-", "--", "-.", ":"]
    colours = plt.get_cmap("tab10").colors
    look = {n: (styles[k % len(styles)], colours[k % len(colours)]) for k, n in enumerate(names)}  # alike in every plot
    written = []
    for kind, thresholds, curve_of, figure_of, xlabel, ylabel in (
        ("precision", ERROR_THRESHOLDS, Frames.precision, Frames.p20,
         "Location error threshold (pixels)", "Precision"),
        ("success", OVERLAP_THRESHOLDS, Frames.success, Frames.auc, "Overlap threshold", "Success rate"),
    ):
        curves = [(figure_of(frames[n]), n, curve_of(frames[n])) for n in names if frames[n].n()]
        curves = sorted((c for c in curves if c[2] is not None), key=lambda c: -c[0])
        if not curves:
            continue
        fig, ax = plt.subplots(figsize=(6.4, 4.8), dpi=100)
        for figure, name, curve in curves:
            style, colour = look[name]
            ax.plot(thresholds, curve, style, color=colour, linewidth=2.5 if name in OURS else 1.5,
                    label=f"{name} [{figure:.3f}]")
        ax.set_xlim(thresholds[0], thresholds[-1])
        ax.set_ylim(0, 1)
        ax.set_xlabel(xlabel)
        ax.set_ylabel(ylabel)
        ax.set_title(f"{'Precision' if kind == 'precision' else 'Success'} plots of {title}")
        ax.grid(True, linestyle=":")
        ax.legend(loc="lower right" if kind == "precision" else "lower left", fontsize="small")
        path = os.path.join(folder, f"{kind}{suffix}.png")
        fig.savefig(path, bbox_inches="tight")
        plt.close(fig)
        written.append(path)
    return written


# ----------------------------------------------------------------------------


def supports_robust_mode(tracker):
    """orbivex-track builds without the robust mode have no --box."""
    done = subprocess.run([tracker, "--help"], capture_output=True, text=True)
    return "--box" in done.stdout


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--tracker", required=True, help="path of orbivex-track")
    parser.add_argument("--sample", help="folder written by orbivex-sample (frames.txt, groundtruth_rect.txt)")
    parser.add_argument("--data", help="reference data folder holding sequences/ (default: ORBIVEX_DATA_DIR, "
                        "else <repo>/../shared/data)")
    parser.add_argument("--sequences", help="comma-separated names to run (default: all)")
    parser.add_argument("--peers", default=",".join(PEERS), help="comma-separated peers (default: %(default)s)")
    parser.add_argument("--modes", default=",".join(OURS), help="our modes to run (default: %(default)s)")
    parser.add_argument("--no-temporal", action="store_true", help="skip the restarts")
    parser.add_argument("--restarts", type=int, default=2,
                        help="restarts per sequence, evenly spaced over its length (default: %(default)s, at 1/3 "
                        "and 2/3); more make the pooled figures turn less on single events")
    parser.add_argument("--jobs", type=int, default=2, help="runs at a time (default: %(default)s)")
    parser.add_argument("--keep", help="folder for our per-frame CSV files (default: a temporary folder)")
    parser.add_argument("--plots", help="folder for the PNG plots (default: the --keep folder, else the working "
                        "folder)")
    parser.add_argument("--peer-cache", help="folder keeping the peers' results: a later run reuses those of the "
                        "same library, frames and start (their ms then stays the earlier run's)")
    args = parser.parse_args()

    if not os.access(args.tracker, os.X_OK):
        parser.error(f"cannot run {args.tracker}")
    peers = [p for p in args.peers.split(",") if p]
    modes = [m for m in args.modes.split(",") if m]
    unknown = [p for p in peers if p not in PEERS] + [m for m in modes if m not in OURS]
    if unknown:
        parser.error(f"unknown trackers: {', '.join(unknown)} (known: {', '.join(list(OURS) + PEERS)})")
    if not supports_robust_mode(args.tracker):
        for name in [m for m in modes if m in BOX_MODES]:
            print(f"{args.tracker} has no --box: {name} left out", file=sys.stderr)
            modes.remove(name)
    sequences = find_sequences(args)
    if not sequences:
        parser.error("no sequences to run")
    if args.restarts < 0:
        parser.error("--restarts must be 0 or more")
    shares = () if args.no_temporal else restart_shares(args.restarts)
    names = modes + peers

    began = time.perf_counter()
    with tempfile.TemporaryDirectory() as scratch:
        keep = args.keep or scratch
        os.makedirs(keep, exist_ok=True)
        mode_params = {}
        for name, text in BOX_MODES.items():
            mode_params[name] = os.path.join(scratch, f"{name}.par")
            with open(mode_params[name], "w") as f:
                f.write(text)
        runs = [Run(name, s, start) for s in sequences for start in s.starts(shares) for name in names]
        # Largest work first, so the workers finish together.
        runs.sort(key=lambda r: -r.cost())
        if args.peer_cache:
            os.makedirs(args.peer_cache, exist_ok=True)
        items = [(k + 1, len(runs), run, args.tracker, keep, mode_params, args.peer_cache)
                 for k, run in enumerate(runs)]
        results, failures = {}, []
        with multiprocessing.Pool(max(args.jobs, 1), maxtasksperchild=1) as pool:
            for key, result in pool.imap_unordered(job, items):
                if "error" in result:
                    failures.append(result["error"])
                    print(f"accuracy: failed: {result['error']}", file=sys.stderr, flush=True)
                else:
                    results[key] = result
        print_tables(sequences, results, names, shares)
        if args.keep:
            print(f"\nper-frame CSV of {' and '.join(modes)}: {keep}")

    folder = args.plots or args.keep or "."
    os.makedirs(folder, exist_ok=True)
    written = plot(pooled(sequences, results, names, shares, False), names, folder, "",
                   "one pass from the first frame")
    if shares:
        written += plot(pooled(sequences, results, names, shares, True), names, folder, "_temporal",
                        f"the restarts at {shares_text(shares)}")
    print(f"plots: {', '.join(written)}")
    print(f"harness wall time {time.perf_counter() - began:.0f} s with {args.jobs} jobs")
    if failures:
        print(f"{len(failures)} run(s) failed and are left out:\n  " + "\n  ".join(failures), file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
