#!/usr/bin/python3
"""Fits the learned mode's confidence (Tracker/LearnedConfidence.cpp): a
logistic model over the evidence of the published tracker's run, labelled by
the ground truth (on the target: the box overlaps the target's; off: it does
not), and how well each model ranks on- against off-target frames (the area
under the ROC curve) on both halves of the footage.

    /usr/bin/python3 bench/fit_confidence.py --evidence build/release/bench/learned_evidence

Frames come from runs from the first box and from the restarts at 1/3 and 2/3
of each sequence (bench/accuracy.py's), on the choosing half; the judging half
only judges. Frames whose target is absent are left out. The features, as the
model takes them: the score's log-odds (the score within 1e-4 of 0 and 1), the
second peak over the score (at most 2), the likenesses with the first and the
verified appearance, and the jump in box sides. Newton's method with a ridge
of 1e-2 on the standardised features; the weights are printed in the
features' own units, for the constants of Tracker/LearnedConfidence.cpp.

With --learned the evidence is the learned mode's own run (its verified
appearance its own, a lost target searched for), and the figures say where
its decisions went wrong: the share of on-target frames it called lost and of
off-target frames it called found, per half.
"""

import argparse
import math
import os
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import accuracy  # noqa: E402

CHOOSING = "building4 car14 S1301 boat5 MountainBike6 DragonBaby Bird1 David".split()
JUDGING = "boat1 wakeboard10 car16_1 S0601 Crossing Human3 Biker".split()
NAMES = ["bias", "score log-odds", "distractor", "first likeness", "verified likeness", "jump"]
SCORE_FLOOR = 1e-4
DISTRACTOR_CAP = 2
RIDGE = 1e-2
# The model in Tracker/LearnedConfidence.cpp, to rank beside the refit.
SHIPPED = [-9.271, 0.456, -0.923, 5.256, 10.034, -3.198]


def features(row):
    score, second, first, verified, jump = row
    s = min(max(score, SCORE_FLOOR), 1 - SCORE_FLOOR)
    return [math.log(s / (1 - s)), min(second / max(score, SCORE_FLOOR), DISTRACTOR_CAP), first, verified, jump]


def overlaps(box, truth):
    x, y, w, h = box
    tx, ty, tw, th = truth
    return min(x + w, tx + tw) > max(x, tx) and min(y + h, ty + th) > max(y, ty)


def run(tool, model, seq, start, learned):
    x, y, w, h = seq.truth[start][2]
    out = subprocess.run([tool, model, seq.folder, str(start), str(x), str(y), str(w), str(h)] +
                         (["--learned"] if learned else []), capture_output=True, text=True)
    if out.returncode != 0:
        raise RuntimeError(f"{seq.name} from {start}: {out.stderr.strip()}")
    rows = []
    for line in out.stdout.splitlines()[1:]:
        v = [float(f) for f in line.split(",")]
        truth = seq.truth[int(v[0])]
        if truth is not None:
            rows.append((features(v[1:6]), overlaps(v[6:10], truth[2]), v[10] != 0))
    return seq.name, start, rows


def fit(x, y):
    mean, spread = x.mean(axis=0), x.std(axis=0)
    spread[spread == 0] = 1
    z = np.hstack([np.ones((len(x), 1)), (x - mean) / spread])
    w = np.zeros(z.shape[1])
    ridge = RIDGE * np.eye(z.shape[1])
    ridge[0, 0] = 0
    for _ in range(50):
        p = 1 / (1 + np.exp(-z @ w))
        step = np.linalg.solve(z.T @ (z * (p * (1 - p))[:, None]) + ridge, z.T @ (p - y) + ridge @ w)
        w -= step
        if np.abs(step).max() < 1e-10:
            break
    weights = w[1:] / spread
    return np.concatenate([[w[0] - (weights * mean).sum()], weights])


def ranking(scores, on):
    """Area under the ROC curve: the chance that an on-target frame scores above an off-target one."""
    order = np.argsort(scores, kind="stable")
    ranks = np.empty(len(scores))
    ranks[order] = np.arange(1, len(scores) + 1)
    # Ties share their mean rank.
    for value in np.unique(scores):
        tied = scores == value
        ranks[tied] = ranks[tied].mean()
    n_on, n_off = on.sum(), (~on).sum()
    if n_on == 0 or n_off == 0:
        return float("nan")
    return (ranks[on].sum() - n_on * (n_on + 1) / 2) / (n_on * n_off)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--evidence", required=True, help="path of bench's learned_evidence")
    parser.add_argument("--model", default=os.path.join(accuracy.repo_dir(), "Tracker", "models", "nanotrack-v3"))
    parser.add_argument("--data", help="reference data folder holding sequences/ (as bench/accuracy.py's)")
    parser.add_argument("--first-box-only", action="store_true", help="fit on the runs from the first box alone")
    parser.add_argument("--learned", action="store_true", help="the learned mode's own run, not the published one")
    parser.add_argument("--jobs", type=int, default=2, help="runs at a time (default: 2)")
    args = parser.parse_args()

    root = os.path.join(accuracy.data_dir(args.data), "sequences")
    runs = []
    for name in CHOOSING + JUDGING:
        seq = accuracy.Sequence(name, os.path.join(root, name))
        for start in seq.starts([] if args.first_box_only else [1 / 3, 2 / 3]):
            runs.append((seq, start))
    with ThreadPoolExecutor(args.jobs) as pool:
        results = list(pool.map(lambda r: run(args.evidence, args.model, *r, args.learned), runs))

    halves = {}
    for name, start, rows in results:
        half = "choosing" if name in CHOOSING else "judging"
        for f, on, found in rows:
            halves.setdefault(half, ([], [], []))[0].append(f)
            halves[half][1].append(on)
            halves[half][2].append(found)
    data = {h: (np.array(f), np.array(on)) for h, (f, on, _) in halves.items()}
    if args.learned:
        for h, (_, on, found) in halves.items():
            on, found = np.array(on), np.array(found)
            print(f"{h}: on the target but called lost {(on & ~found).sum()} of {on.sum()}, "
                  f"off it but called found {(~on & found).sum()} of {(~on).sum()}")
    x, y = data["choosing"]
    weights = fit(x, y.astype(float))
    print(f"fitted on the choosing half: {len(y)} frames, {int((~y).sum())} off the target")
    for n, w in zip(NAMES, weights):
        print(f"  {n:<18} {w:9.3f}")
    print("ranking (area under the ROC curve)    choosing  judging")
    for label, score in (("the network's score", lambda f: f[:, 0]),
                         ("the shipped model", lambda f: np.hstack([np.ones((len(f), 1)), f]) @ SHIPPED),
                         ("the refit", lambda f: np.hstack([np.ones((len(f), 1)), f]) @ weights)):
        row = "  ".join(f"{ranking(score(data[h][0]), data[h][1]):.3f}   " for h in ("choosing", "judging"))
        print(f"  {label:<36}{row}")


if __name__ == "__main__":
    main()
