"""One run of the closed loop: orbivex-headsim --follow turns its head to null
the target angles that the real `orbivex` reports over SLCAN while the target
moves along a path, and the simulator measures how well the head keeps the
target on its optical axis. Shared by the end-to-end test and the benchmark
(bench/closedloop.py).
"""
import os
import re

from headsim_session import run

HERE = os.path.dirname(os.path.abspath(__file__))
PARAMS = os.path.join(HERE, "closedloop.par")
# The camera the parameter file describes, without its principal point.
FOCAL = "1500,1636.4"
# The served frame, pixels.
FRAME = (704, 576)
# The simulator's principal point is put where the mode's reported angles are
# zero, so that the tracker's null is the optical axis, and the target (its
# centre on that axis) is taken there. The exact mode's angles are zero for its
# point where its window would be centred in the frame; the box modes' (robust,
# learned) for a box centred in the frame (for a 20 x 20 box: about column 352,
# row 288, pixels 342..361 across, centre 351.5).
EXACT_SIDE = 20
# The learned mode takes its window as the target's box, as its network was
# trained to, and its search reaches about as far as the box is wide: it starts
# on the whole target (1.2 deg: 31 x 34 px on this camera), the others on the
# 20 x 20 window about the target's centre corner.
LEARNED_SIDE = 32


def start_side(mode):
    return LEARNED_SIDE if mode == 2 else EXACT_SIDE


def null_of(mode, side):
    """(camera, parameter lines of the start window) for a tracker_mode (None: the built-in
    exact mode) and a square window of `side` pixels."""
    w, h = FRAME
    if mode in (1, 2):
        (cx, cy), (col, row) = (w / 2 - 0.5, h / 2 - 0.5), (w // 2, h // 2)
    else:
        cx, cy = col, row = (w // 2 - side // 2, h // 2 - side // 2)
    return ("%s,%g,%g" % (FOCAL, cx, cy),
            "tracking_row = %d\ntracking_col = %d\nwindow_width = %d\nwindow_height = %d\n" % (row, col, side, side))


SUMMARY = re.compile(r"centring error rms ([\d.]+) deg, max ([\d.]+) deg over (\d+) frames; lock lost (\d+) times")
# How far the tracker's reported position lay from the point it picked on the target.
TRACKER = re.compile(r"tracker position error rms ([\d.]+) px, max ([\d.]+) px over (\d+) frames")
# The served view shows the world this long ago, so that with the ~10 ms the
# stream takes to reach the tracker a frame is as old at its hand-off as the
# tracker assumes (100 ms), as a real camera's would be.
LATENCY_MS = 90
# A head that hears the target angles 25 or 30 times a second can hold a tighter loop
# than the simulator's default gains, which suit 8 frames a second: with these the
# 10 deg/s circle is held to 0.86-0.88 deg rms in both modes (2.9 deg with the
# defaults), while at 8 frames a second they lose it.
FAST_GAINS = "4,8"


# The tracker's own count of the frames it was too busy to take, at its end.
DROPPED = re.compile(r"orbivex: (\d+) of (\d+) frames read were dropped while the tracker was busy")
# The simulator's count of the frames the tracker acknowledged (one a tracked frame) and of those it served.
ACKS = re.compile(r"sync acks (\d+)")
SERVED = re.compile(r"frames served (\d+)")


def closed_loop(orbivex, headsim, path, speed, seconds, compensation=1, mode=None, work=None, window=False,
                latency=LATENCY_MS, extra=(), side=None, fps=None):
    """One run, the tracker starting on a side x side window (default: start_side(mode));
    returns (rms, max, frames, locks lost, tracker rms px) and the run's folder. With fps the
    simulator serves that many frames a second and the tracker takes every one (capture_interval_ms = 0)."""
    camera, start = null_of(mode, side or start_side(mode))
    params = open(PARAMS).read() + start + "rotation_compensation = %d\n" % compensation
    if mode is not None:
        params += "tracker_mode = %d\n" % mode
    if fps is not None:
        params += "capture_interval_ms = 0\n"
    scenario = "%d close\n" % (seconds * 1000)
    options = ["--serve", "0", "--camera", camera, "--follow", "--target-path", path, "--target-speed", str(speed),
               "--centring", "centring.csv", "--latency", str(latency)] + list(extra)
    if fps is not None:
        options += ["--fps", str(fps)]
        if not any(o == "--gains" for o in extra):
            options += ["--gains", FAST_GAINS]
    if work:
        work = os.path.abspath(work)  # the simulator runs inside it
        os.makedirs(work, exist_ok=True)
    env_window = os.environ.get("ORBIVEX_WINDOW")
    os.environ["ORBIVEX_WINDOW"] = "1" if window else "0"
    try:
        work, sim_code, output, code, _ = run(orbivex, headsim, params, scenario, options, work)
    finally:
        if env_window is None:
            del os.environ["ORBIVEX_WINDOW"]
        else:
            os.environ["ORBIVEX_WINDOW"] = env_window
    with open(os.path.join(work, "headsim.log"), "w") as f:
        f.write(output)
    found = SUMMARY.search(output)
    if not found or sim_code != 0 or code != 0:
        print(output)
        raise SystemExit("the run in %s failed (simulator %s, orbivex %s)" % (work, sim_code, code))
    rms, worst, frames, lost = found.groups()
    if int(frames) == 0:
        print(output)
        raise SystemExit("the run in %s never reported a track" % work)
    tracker = TRACKER.search(output)
    return (float(rms), float(worst), int(frames), int(lost), float(tracker.group(1)) if tracker else float("nan")), work


def frame_counts(work):
    """(offered, tracked, busy) of a run: the frames the simulator served, the ones the tracker
    acknowledged on the bus (one a tracked frame), and the ones the tracker read but was too busy
    to take. Served frames neither tracked nor dropped as busy went before the tracker's first
    read or after its last."""
    output = "".join(open(os.path.join(work, name), errors="replace").read()
                     for name in ("orbivex.log", "headsim.log") if os.path.exists(os.path.join(work, name)))
    served, acks, busy = SERVED.search(output), ACKS.search(output), DROPPED.search(output)
    return (int(served.group(1)) if served else 0, int(acks.group(1)) if acks else 0,
            int(busy.group(1)) if busy else 0)
