#!/usr/bin/python3
"""The closed loop: orbivex-headsim --follow turns its head to null the target
angles that the real `orbivex` reports over SLCAN, while the target moves in
the simulator's served view, and the simulator measures how well the head
keeps the target on its optical axis.

    bench/closedloop.py demo  --build build/dev [--path circle --speed 5 --seconds 60 --mode 2] [--fps 30]
    bench/closedloop.py sweep --build build/dev --out build/dev/closedloop [--seconds 60] [--fps 25]
    bench/closedloop.py plot --out build/dev/closedloop

Without --fps the simulator serves 8 frames a second and the tracker keeps its
built-in 100 ms pause after each frame; with --fps (25 or 30) the simulator
serves that many and the tracker takes every frame (capture_interval_ms = 0).
Each run prints the frames offered (served), tracked (acknowledged on the bus)
and dropped (offered but not tracked; those the tracker was too busy to take
in brackets).

demo runs once, in the operator window when a display exists (else
headless), and prints the simulator's summary. sweep runs every target path
at 1, 2, 5 and 10 degrees a second, with rotation compensation on and off and
in each tracking mode (exact 0, robust 1, learned 2), each started on its
window about the target (--side), and writes, in --out:
  sweep.csv          one line a run: path, speed, compensation, mode, rms,
                     max, frames, locks lost, and the rms distance in pixels
                     between the tracker's reported position and the point
                     of the target it picked
  error_vs_speed.png rms centring error and rms tracker position error against
                     the target's speed, a panel a tracking mode
  error_vs_time.png  the centring error over time of the circle runs
  <run>/centring.csv the simulator's per-frame centring of each run
After the runs, sweep names each run that falls short of its targets: a
lock lost at 10 deg/s, the 5 deg/s circle at 1 deg rms or more, or a lock
kept while the tracker lay more than 50 px rms from the target.
plot draws the two figures again from what a sweep left in --out.
"""

import argparse
import csv
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "testkit"))
from closed_loop import closed_loop, frame_counts  # noqa: E402

PATHS = ["circle", "line", "zigzag", "random"]
SPEEDS = [1, 2, 5, 10]
MODE_NAMES = {"0": "exact mode", "1": "robust mode", "2": "learned mode"}


def binaries(build):
    return (os.path.abspath(os.path.join(build, "app", "orbivex")),
            os.path.abspath(os.path.join(build, "tools", "headsim", "orbivex-headsim")))


def demo(args):
    orbivex, headsim = binaries(args.build)
    window = bool(os.environ.get("DISPLAY") or os.environ.get("WAYLAND_DISPLAY"))
    (rms, worst, frames, lost, pixels), work = closed_loop(orbivex, headsim, args.path, args.speed, args.seconds,
                                                           mode=args.mode, window=window, side=args.side, fps=args.fps)
    print("%s at %g deg/s for %d s: centring error rms %.3f deg, max %.3f deg over %d frames; lock lost %d times; "
          "tracker position error rms %.1f px" % (args.path, args.speed, args.seconds, rms, worst, frames, lost, pixels))
    print(frames_text(work, args.seconds))
    print("per-frame centring: " + os.path.join(work, "centring.csv"))


def frames_text(work, seconds):
    offered, tracked, busy = frame_counts(work)
    return ("frames offered %d (%.1f a second), tracked %d (%.1f a second), dropped %d (%d while the tracker was busy)"
            % (offered, offered / seconds, tracked, tracked / seconds, offered - tracked, busy))


def sweep(args):
    orbivex, headsim = binaries(args.build)
    os.makedirs(args.out, exist_ok=True)
    rows = []
    for mode in args.modes:
        for compensation in (1, 0):
            for path in args.paths:
                for speed in args.speeds:
                    name = "%s-%g-comp%d%s" % (path, speed, compensation, "" if mode is None else "-mode%d" % mode)
                    (rms, worst, frames, lost, pixels), work = closed_loop(
                        orbivex, headsim, path, speed, args.seconds, compensation, mode, os.path.join(args.out, name),
                        side=args.side, fps=args.fps)
                    rows.append([path, speed, compensation, "" if mode is None else mode, rms, worst, frames, lost,
                                 pixels])
                    print("%-28s rms %6.3f  max %6.3f deg  frames %4d (%.1f a second)  lost %d  tracker %5.1f px"
                          % (name, rms, worst, frames, frames / args.seconds, lost, pixels), flush=True)
                    print("%-28s %s" % ("", frames_text(work, args.seconds)), flush=True)
    with open(os.path.join(args.out, "sweep.csv"), "w", newline="") as f:
        out = csv.writer(f)
        out.writerow(["path", "speed", "compensation", "mode", "rms_deg", "max_deg", "frames", "locks_lost",
                      "tracker_rms_px"])
        out.writerows(rows)
    for line in shortfalls(rows):
        print(line)
    plot(args)


# What a sweep must show: every run held at 10 deg/s, the 5 deg/s circle under
# this many degrees rms, and no run that kept its lock while the tracker's
# position lay further than this many pixels (rms) from the target.
CIRCLE_RMS_DEG = 1.0
HELD_TRACKER_PX = 50


def shortfalls(rows):
    """The runs of a sweep's rows (as written to sweep.csv) that fall short of those targets."""
    out = []
    for path, speed, compensation, mode, rms, _, _, lost, pixels in rows:
        name = "%s at %g deg/s, compensation %d, mode %s" % (path, speed, compensation, mode)
        if speed >= 10 and lost:
            out.append("short: %s lost the target %d times" % (name, lost))
        if path == "circle" and speed == 5 and rms >= CIRCLE_RMS_DEG:
            out.append("short: %s centred to %.3f deg rms" % (name, rms))
        if not lost and pixels > HELD_TRACKER_PX:
            out.append("short: %s kept its lock %.1f px from the target" % (name, pixels))
    return out or ["every run meets the sweep's targets"]


def plot(args):
    """Draws the two figures from the sweep.csv and the runs' folders in --out."""
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    with open(os.path.join(args.out, "sweep.csv")) as f:
        rows = [[r["path"], float(r["speed"]), int(r["compensation"]), r["mode"], float(r["rms_deg"]),
                 int(r["locks_lost"]), float(r.get("tracker_rms_px") or "nan")] for r in csv.DictReader(f)]
    paths = sorted({r[0] for r in rows})
    modes = sorted({r[3] for r in rows}, key=str)
    colours = dict(zip(paths, plt.rcParams["axes.prop_cycle"].by_key()["color"]))
    # A column a tracking mode: the head's centring error above, the tracker's
    # own position error below; a hollow marker is a run that lost the target.
    fig, axes = plt.subplots(2, len(modes), figsize=(5 * len(modes), 8), sharex=True, sharey="row", squeeze=False)
    for column, mode in enumerate(modes):
        for row, (value, ticks) in enumerate([(4, [0.1, 0.2, 0.5, 1, 2, 5, 10, 20]),
                                              (6, [0.2, 0.5, 1, 2, 5, 10, 20, 50, 100, 200, 500])]):
            ax = axes[row][column]
            for compensation in (1, 0):
                for path in paths:
                    pts = sorted((r[1], r[value], r[5]) for r in rows
                                 if r[0] == path and r[2] == compensation and r[3] == mode)
                    if not pts:
                        continue
                    speeds, values, _ = zip(*pts)
                    ax.plot(speeds, values, "-" if compensation else "--", color=colours[path],
                            label="%s, compensation %s" % (path, "on" if compensation else "off"))
                    for speed, v, lost in pts:
                        ax.plot(speed, v, "o", color=colours[path], markerfacecolor="none" if lost else colours[path])
            ax.set_yscale("log")
            ax.set_yticks(ticks, ["%g" % t for t in ticks])
            ax.grid(True, which="both", alpha=0.3)
        axes[0][column].set_title(MODE_NAMES.get(mode, "tracker_mode %s" % mode))
        axes[1][column].set_xlabel("target speed (deg/s)")
    axes[0][0].set_ylabel("rms centring error (deg); hollow: lock lost")
    axes[1][0].set_ylabel("rms tracker position error (px)")
    axes[0][-1].legend(fontsize=7)
    fig.suptitle("Closed loop: centring and tracker error against target speed")
    fig.tight_layout()
    fig.savefig(os.path.join(args.out, "error_vs_speed.png"), dpi=110)

    fig, ax = plt.subplots(figsize=(7, 4.5))
    for name in sorted(os.listdir(args.out)):
        if not name.startswith("circle-"):
            continue
        with open(os.path.join(args.out, name, "centring.csv")) as f:
            data = [r for r in csv.DictReader(f)]
        start = next((float(r["time_s"]) for r in data if r["status"] == "1"), None)
        if start is None:
            continue
        t = [float(r["time_s"]) - start for r in data if float(r["time_s"]) >= start]
        e = [float(r["error_deg"]) for r in data if float(r["time_s"]) >= start]
        ax.plot(t, e, linewidth=0.8, label=name)
    ax.set_xlabel("time since the lock (s)")
    ax.set_ylabel("centring error (deg)")
    ax.set_title("Closed loop on a circle: centring error over time")
    ax.grid(True, alpha=0.3)
    ax.legend(fontsize=6, ncol=2)
    fig.tight_layout()
    fig.savefig(os.path.join(args.out, "error_vs_time.png"), dpi=110)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("what", choices=["demo", "sweep", "plot"])
    parser.add_argument("--build", default="build/dev", help="the build tree with orbivex and orbivex-headsim")
    parser.add_argument("--path", default="circle", help="demo: the target's path")
    parser.add_argument("--speed", type=float, default=5, help="demo: the target's speed, deg/s")
    parser.add_argument("--seconds", type=int, default=60, help="length of each run")
    parser.add_argument("--out", default="closedloop", help="sweep: folder of the results")
    parser.add_argument("--mode", type=int, choices=[0, 1, 2], help="demo: tracker_mode (default: the built-in one)")
    parser.add_argument("--modes", nargs="+", type=int, choices=[0, 1, 2], default=[0, 1, 2],
                        help="sweep: tracker_mode values")
    parser.add_argument("--side", type=int, help="side of the square start window, pixels (default: the learned "
                        "mode 32, the whole target; the others 20)")
    parser.add_argument("--paths", nargs="+", default=PATHS, help="sweep: target paths")
    parser.add_argument("--speeds", nargs="+", type=float, default=SPEEDS, help="sweep: target speeds, deg/s")
    parser.add_argument("--fps", type=float, help="frames served a second; the tracker then takes every one")
    args = parser.parse_args()
    {"demo": demo, "sweep": sweep, "plot": plot}[args.what](args)


if __name__ == "__main__":
    main()
