#!/usr/bin/python3
"""Stands in for orbivex-track in the harness's tests: reports the ground truth
of every frame, as a perfect tracker in either mode would, and holds on through
frames without a box: in state 2 in the robust mode (a false lock), in state 3
in the exact mode, which also takes a frame to return to state 2 (lost while
present). The ground truth is read beside the frames
(<sequence>/img/<frame> -> <sequence>/groundtruth_rect.txt)."""

import argparse
import math
import os
import re
import sys

parser = argparse.ArgumentParser()
parser.add_argument("--out")
parser.add_argument("--params")
parser.add_argument("--box")
parser.add_argument("--start")
parser.add_argument("source", nargs="?")
if "--help" in sys.argv:
    print("  --box X,Y,W,H")
    sys.exit(0)
args = parser.parse_args()
# Any box mode (tracker_mode 1 or 2) behaves as the robust mode does here.
robust = args.params is not None and re.search(r"tracker_mode = [12]", open(args.params).read()) is not None
if os.environ.get("FAKE_TRACK_FAIL") == ("robust" if robust else "exact"):
    sys.exit("asked to fail")  # a broken run, for the harness to survive
if robust != (args.box is not None):
    sys.exit("the robust mode starts from --box, the exact mode from --start")

with open(os.path.join(args.source, "frames.txt")) as f:
    frames = [os.path.join(args.source, line.strip()) for line in f if line.strip()]
for frame in frames:
    # as orbivex-track, only frames inside the listed folder are read
    inside = os.path.realpath(frame).startswith(os.path.realpath(args.source) + os.sep)
    if not inside:
        sys.exit(f"{frame} lies outside the sequence folder {args.source}")
truth = {}


def box_of(frame):
    """The ground-truth x, y, w, h (1-based) of a frame."""
    folder = os.path.dirname(os.path.dirname(frame))
    if folder not in truth:
        with open(os.path.join(folder, "groundtruth_rect.txt")) as g:
            truth[folder] = [[float(v) for v in line.split(",")] for line in g if line.strip()]
    return truth[folder][int(os.path.splitext(os.path.basename(frame))[0]) - 1]


with open(args.out, "w") as out:
    out.write("frame,state,row,col,azimuth,elevation,search_error,step_ms,threshold,predicted_row,predicted_col,"
              "window_width,window_height,confidence,box_x,box_y,box_width,box_height\n")
    last, was_absent = None, False
    for k, frame in enumerate(frames):
        x, y, w, h = box_of(frame)
        absent = math.isnan(x)
        if not absent:
            # 1-based top-left corner to the 0-based window and its centre
            last = (round(x - 1), round(y - 1), round(w), round(h))
        state = 2 if robust or not (absent or was_absent) else 3
        was_absent = absent
        x, y, w, h = last
        # The target's centre: the box's corner plus half its size (the tool's
        # convention); the exact mode's point is the truth's centre.
        col, row = (round(x + (w - 1) / 2), round(y + (h - 1) / 2)) if not robust else (x + w // 2, y + h // 2)
        out.write(f"{k + 1},{state},{row},{col},0,0,,1.0,,,,{w},{h},1.000,{x},{y},{w},{h}\n")
