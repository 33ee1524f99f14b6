#!/usr/bin/env python3
"""End to end: the automatic calibration run over the simulator's served
camera view, then the fit of the points it recorded.

usage: calibration_walk_run.py ORBIVEX HEADSIM CALIBRATE [--instrumented]

orbivex-headsim plays the head on a fresh pseudo-terminal and serves the view
through a known camera; `orbivex --headless --walk 0,0,9` follows the scene's
target from the image centre, sizes the grid and walks a 9-point spiral,
writing measured_data/measure.out; then orbivex-calibrate fits model 2 to it.
Passes when the run wrote its start line, sizing line and nine points, the
end-of-walk message reached the head, both processes ended cleanly on
SIGTERM, and the fitted focal lengths are within 2 % of the simulator's.
"""
import os
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "testkit"))
from headsim_session import conclude  # noqa: E402

FOCAL = 1500.0
SIM_OPTIONS = ["--serve", "0", "--camera", "1500,1500,312,248", "--target", "0,0"]
# A slow head, as for a calibration: each tenth of a grid move then spans
# about a frame, which the tracker follows without losing the target.
SLEW = "2.5"
# The thread sanitizer's build tracks a few frames a second: the head turns slower still,
# so that a tenth of a move again spans about one of its frames.
INSTRUMENTED_SLEW = "1.0"
PARAMS = """CAN_device = Kvaser
CAN_port = 0
CAN_interface = slcan:{link}
data_path = http://127.0.0.1:{port}/stream.mjpg
tracking_row = 248
tracking_col = 312
"""
WALK_LIMIT_S = 240


def wait_for(condition, seconds, what):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            raise SystemExit("timed out waiting for " + what)
        time.sleep(0.1)


def measure_lines(path):
    return open(path).read().splitlines() if os.path.exists(path) else []


def stop(process, name):
    process.send_signal(signal.SIGTERM)
    try:
        return process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        process.kill()
        print(name + " did not end on SIGTERM")
        return None


def fitted_focal_lengths(calibrate, work):
    fit = subprocess.run([calibrate, "--model", "2", "--dir", work, "measured_data/measure.out"], cwd=work,
                         capture_output=True, text=True, timeout=120)
    print(fit.stdout + fit.stderr)
    # The matrix is the three lines before the summary line "model 2, ...".
    lines = fit.stdout.splitlines()
    summary = next((i for i, line in enumerate(lines) if line.startswith("model ")), -1)
    if fit.returncode != 0 or summary < 3:
        return None
    return float(lines[summary - 3].split()[0]), float(lines[summary - 2].split()[1])


def main():
    orbivex, headsim, calibrate = (os.path.abspath(p) for p in sys.argv[1:4])
    slew = INSTRUMENTED_SLEW if "--instrumented" in sys.argv[4:] else SLEW
    work = tempfile.mkdtemp(prefix="orbivex-walk-")
    link, port_file = os.path.join(work, "can"), os.path.join(work, "port")
    sim = subprocess.Popen([headsim, "--pty", link, "--port-file", port_file, "--log", "candump.log",
                            "--slew", slew] + SIM_OPTIONS,
                           cwd=work, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    # The port file exists from the simulator's start; the port is in it once it serves.
    wait_for(lambda: os.path.exists(link) and os.path.exists(port_file) and open(port_file).read().endswith("\n"), 20,
             "the simulator")
    port = open(port_file).read().strip()
    with open(os.path.join(work, "Ini_parameters.par"), "w") as f:
        f.write(PARAMS.format(link=link, port=port))
    log = open(os.path.join(work, "orbivex.log"), "w")
    tracker = subprocess.Popen([orbivex, "--headless", "--walk", "0,0,9"], cwd=work, stdout=log,
                               stderr=subprocess.STDOUT)
    measure = os.path.join(work, "measured_data", "measure.out")
    began = time.monotonic()
    try:
        wait_for(lambda: len(measure_lines(measure)) >= 11 or tracker.poll() is not None, WALK_LIMIT_S,
                 "the walk's nine points")
    finally:
        walk_seconds = time.monotonic() - began
        time.sleep(0.5)  # the end-of-walk message follows the last point's line
        tracker_code = stop(tracker, "orbivex")
        sim_code = stop(sim, "orbivex-headsim")
        log.close()
    print(sim.stdout.read())
    lines = measure_lines(measure)
    print("walk took %.1f s; measure.out:\n%s" % (walk_seconds, "\n".join(lines)))
    candump = open(os.path.join(work, "candump.log")).read()
    focal = fitted_focal_lengths(calibrate, work)
    checks = [
        (len(lines) == 11 and lines[0].split() == ["0"] * 6, "start line, sizing line and nine points"),
        (" 201#00" in candump, "the end-of-walk message reached the head"),
        (tracker_code == 0, "orbivex ended with 0 on SIGTERM (got %s)" % tracker_code),
        (sim_code == 0, "the simulator ended with 0 (got %s)" % sim_code),
        (focal is not None and all(abs(f - FOCAL) <= 0.02 * FOCAL for f in focal),
         "focal lengths %s within 2 %% of %g" % (focal, FOCAL)),
    ]
    return conclude(checks, work)


if __name__ == "__main__":
    sys.exit(main())
