#!/usr/bin/env python3
"""End to end: the closed loop over real processes. orbivex-headsim --follow
plays a head that turns to null the target angles the real `orbivex
--headless` reports over SLCAN, while the target circles at 5 degrees a second
in the served view; passes when the tracker held the track to the end (a
frame or two reported lost and found again do not drop it), the head kept the
target near the optical axis, and both processes ended cleanly.

With --instrumented (the thread sanitizer's build, several times slower than the
loop's budget of delay, so the head rings and lets the target go as any loop
would behind so slow a tracker) only the clean ends and the served frames are
checked: the run is there for the threads that carry the head's turning into the
tracker while it tracks.

usage: closed_loop_run.py ORBIVEX HEADSIM [SECONDS] [--instrumented]
"""
import csv
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "testkit"))
from closed_loop import closed_loop  # noqa: E402
from headsim_session import conclude  # noqa: E402

# Far below what the loop achieves (about half a degree); a run that has let
# the target drift off the axis is well above it.
HELD_DEG = 2.0


def main():
    instrumented = "--instrumented" in sys.argv
    arguments = [a for a in sys.argv[1:] if a != "--instrumented"]
    orbivex, headsim = (os.path.abspath(p) for p in arguments[0:2])
    seconds = int(arguments[2]) if len(arguments) > 2 else 20
    (rms, worst, frames, lost, _), work = closed_loop(orbivex, headsim, "circle", 5, seconds)
    print("centring error rms %.3f deg, max %.3f deg over %d frames; lock lost %d times" % (rms, worst, frames, lost))
    with open(os.path.join(work, "centring.csv")) as f:
        statuses = [row["status"] for row in csv.DictReader(f)]
    held = statuses and "3" not in statuses and statuses[-1] == "1"
    checks = [(frames >= 4 * seconds, "the simulator measured the served frames (%d)" % frames)]
    if not instrumented:
        checks += [
            (held, "the tracker held the track to the end (lost for a moment %d times)" % lost),
            (rms < HELD_DEG, "the head kept the target near its axis (rms %.3f deg)" % rms),
        ]
    return conclude(checks, work)


if __name__ == "__main__":
    sys.exit(main())
