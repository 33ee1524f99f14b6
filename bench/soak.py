#!/usr/bin/python3
"""Soak: the headless tracker on orbivex-headsim's served stream for minutes or
hours, its resident memory and open descriptors sampled as it runs, and the
growth per hour from a straight line fitted through the samples. Not a test
(it runs for ten minutes by default); run it on a release build:

    bench/soak.py --build build/release [--minutes 10] [--sample-seconds 60]

    bench/soak.py --build build/release --mode 0    # any tracker_mode: 0, 1 or 2 (learned)

The simulator serves its camera view (a target moving on a zigzag, which the
simulated head follows while the tracker tracks it; whenever the tracker does
not, the head is turned back onto the target, so the target never leaves the
view) and, as a remote command source,
starts tracking once and never stops it: every cycle it sends the window back
onto the target (where the view shows it), so that
a target lost on the way is found again and the tracker follows a target for
the whole run, losses and re-finds included. The share of track reports that say
"tracking" is printed, and from the simulator's per-frame record the share of
the frames served while tracking whose reported position lay on the target
(within the target's width of the point the tracker first picked on it) and
the share that showed the target at all. The samples taken in the first minute (start-up) are
left out of the fit; the growth of the second half of the run is printed
beside it. Target: no growth beyond noise, under 1 MB an hour and no
descriptor growth.
"""

import argparse
import csv
import math
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
# The tracker watching the simulator's stream over its SLCAN link, set up as
# for the closed loop (the same camera, start, compensation and latency), in
# the mode asked for.
PARAMS = (open(os.path.join(HERE, "..", "testkit", "closedloop.par")).read() + "rotation_compensation = 1\n" +
          "tracking_row = 278\ntracking_col = 342\ntracker_mode = {mode}\n")
LATENCY_MS = "90"
# A target on a zigzag at 3 degrees a second, which the simulated head follows.
PATH, SPEED = "zigzag", "3"
CAMERA = "1500,1636.4,342,278"
# The remote command source, milliseconds: tracking on once, then each cycle
# the window put back on the target where the view shows it, which takes it
# afresh when it was lost (a stopped tracker too, after stop_after_lost).
CYCLE_MS = 30000
# The point comes at twice the tracker's resolution, from where the served
# view shows the target (the head lags it while following, so the view's
# centre would miss it), 4 rows below it: a box mode puts its window's centre
# at the point, the exact mode its point half the 20 x 20 window above and left
# of it, so the exact mode's point comes that much further down and right.
def retake(mode):
    return "aim %d %d" % ((2 * 10, 2 * (10 + 4)) if mode == 0 else (0, 2 * 4))


# The simulator's target, degrees wide, as pixels of the camera above.
TARGET_DEG = 1.2
TARGET_PX = math.radians(TARGET_DEG) * 1500
# Half the view (704 x 576 about 342, 278 over fx, fy), degrees: a target
# further off the axis is out of the picture.
HALF_VIEW_DEG = (math.degrees(math.atan(342 / 1500)), math.degrees(math.atan(278 / 1636.4)))


def scenario(total_ms, mode):
    lines = ["0 start"] + ["%d %s" % (at, retake(mode)) for at in range(CYCLE_MS, total_ms, CYCLE_MS)]
    return "\n".join(lines + ["%d close" % total_ms]) + "\n"


def tracking_share(summary):
    """The share of track reports that said tracking, from headsim's summary line."""
    # headsim: track reports N (idle a, tracking b, lost c, stopped d), ...
    try:
        counts = summary.split("track reports ", 1)[1]
        total = int(counts.split(" ", 1)[0])
        tracking = int(counts.split("tracking ", 1)[1].split(",", 1)[0])
    except (IndexError, ValueError):
        return None
    return tracking / total if total else None


def on_target(centring_csv):
    """Of the frames served while the tracker reported a track: the share whose
    answer lay within the target's width of the point it picked, and the share
    that showed the target, from headsim's --centring file."""
    answered = on = shown = tracked = 0
    with open(centring_csv) as f:
        for row in csv.DictReader(f):
            if row["status"] != "1":
                continue
            tracked += 1
            off_az = abs(float(row["target_az"]) - float(row["head_az"]))
            off_el = abs(float(row["target_el"]) - float(row["head_el"]))
            shown += min(off_az, 360 - off_az) < HALF_VIEW_DEG[0] and off_el < HALF_VIEW_DEG[1]
            if row["tracker_error_px"]:
                answered += 1
                on += float(row["tracker_error_px"]) <= TARGET_PX
    return (on / answered if answered else None), (shown / tracked if tracked else None)


def percent(share):
    return "%.1f%%" % (100 * share) if share is not None else "none"


def sample(pid):
    """Resident memory in kB and the count of open descriptors of the process."""
    with open("/proc/%d/status" % pid) as status:
        rss = next(int(line.split()[1]) for line in status if line.startswith("VmRSS:"))
    return rss, len(os.listdir("/proc/%d/fd" % pid))


def slope_per_hour(times, values):
    """Least-squares slope of values over times (seconds), per hour."""
    n = len(times)
    mt, mv = sum(times) / n, sum(values) / n
    var = sum((t - mt) ** 2 for t in times)
    return 0.0 if var == 0 else 3600 * sum((t - mt) * (v - mv) for t, v in zip(times, values)) / var


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, help="build tree holding app/orbivex and tools/headsim")
    parser.add_argument("--minutes", type=float, default=10)
    parser.add_argument("--sample-seconds", type=float, default=60)
    parser.add_argument("--mode", type=int, default=1,
                        help="tracker_mode, any the tracker has (0 exact, 1 robust, the default, 2 learned)")
    args = parser.parse_args()
    if args.mode < 0:
        sys.exit("soak: --mode is a tracker_mode, 0 or more")
    orbivex = os.path.abspath(os.path.join(args.build, "app", "orbivex"))
    headsim = os.path.abspath(os.path.join(args.build, "tools", "headsim", "orbivex-headsim"))
    for program in (orbivex, headsim):
        if not os.access(program, os.X_OK):
            sys.exit("soak: no program %s (build the tree first)" % program)

    work = tempfile.mkdtemp(prefix="orbivex-soak-")
    total_ms = int(args.minutes * 60000)
    with open(os.path.join(work, "scenario.txt"), "w") as f:
        f.write(scenario(total_ms, args.mode))
    link, port_file = os.path.join(work, "can"), os.path.join(work, "port")
    sim_log = open(os.path.join(work, "headsim.log"), "w")
    sim = subprocess.Popen([headsim, "--pty", link, "--scenario", "scenario.txt", "--serve", "0", "--port-file",
                            port_file, "--camera", CAMERA, "--follow", "--target-path", PATH, "--target-speed",
                            SPEED, "--target-size", str(TARGET_DEG), "--keep-in-view", "--centring", "centring.csv",
                            "--latency", LATENCY_MS], cwd=work, stdout=sim_log, stderr=subprocess.STDOUT)
    deadline = time.monotonic() + 20
    while not (os.path.exists(link) and os.path.exists(port_file) and open(port_file).read().endswith("\n")):
        if time.monotonic() > deadline or sim.poll() is not None:
            sys.exit("soak: the simulator did not come up (see %s)" % work)
        time.sleep(0.05)
    with open(os.path.join(work, "Ini_parameters.par"), "w") as f:
        f.write(PARAMS.format(can=link, port=open(port_file).read().strip(), mode=args.mode))
    tracker_log = open(os.path.join(work, "orbivex.log"), "w")
    tracker = subprocess.Popen([orbivex, "--headless"], cwd=work, stdout=tracker_log, stderr=subprocess.STDOUT)

    began = time.monotonic()
    times, rss, fds = [], [], []
    print("minute  rss_kB  fds")
    while tracker.poll() is None and sim.poll() is None:
        now = time.monotonic() - began
        try:
            r, d = sample(tracker.pid)
        except (OSError, StopIteration):
            break
        times.append(now), rss.append(r), fds.append(d)
        print("%6.1f %7d %4d" % (now / 60, r, d), flush=True)
        time.sleep(max(0.0, began + len(times) * args.sample_seconds - time.monotonic()))
    sim.wait(timeout=60)
    try:
        code = tracker.wait(timeout=10)
    except subprocess.TimeoutExpired:
        tracker.kill()
        code = None
    kept = [i for i, t in enumerate(times) if t >= 60] or list(range(len(times)))
    t = [times[i] for i in kept]
    rss_growth = slope_per_hour(t, [rss[i] for i in kept]) / 1024
    fd_growth = slope_per_hour(t, [fds[i] for i in kept])
    print("soak: %.1f minutes, %d samples (%d fitted), tracker exit %s, simulator exit %s"
          % ((time.monotonic() - began) / 60, len(times), len(kept), code, sim.returncode))
    # The second half alone: what the allocator settles into after the first
    # losses and re-acquisitions, apart from a step during warm-up.
    late = kept[len(kept) // 2:]
    late_growth = slope_per_hour([times[i] for i in late], [rss[i] for i in late]) / 1024 if len(late) > 1 else 0.0
    print("soak: resident memory %.1f -> %.1f MB, growth %+.2f MB per hour (second half %+.2f MB per hour)"
          % (rss[kept[0]] / 1024, rss[kept[-1]] / 1024, rss_growth, late_growth))
    print("soak: open descriptors %d -> %d, growth %+.2f per hour" % (fds[kept[0]], fds[kept[-1]], fd_growth))
    with open(os.path.join(work, "headsim.log")) as f:
        summary = "".join(line for line in f if line.startswith("headsim: track reports"))
    print(summary, end="")
    share = tracking_share(summary)
    print("soak: mode %d, tracking in %s of the track reports" % (args.mode, "%.1f%%" % (100 * share)
                                                                  if share is not None else "none"))
    on, shown = on_target(os.path.join(work, "centring.csv"))
    print("soak: mode %d, of the frames served while tracking, the answer on the target in %s, the target in view in %s"
          % (args.mode, percent(on), percent(shown)))
    print("soak: logs in " + work)
    return 0 if code == 0 and sim.returncode == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
