"""Runs orbivex-headsim and the real `orbivex --headless` against each other
on a fresh pseudo-terminal, in a scratch folder, and reports how both ended;
shared by the end-to-end tests and the closed-loop benchmark. With
ORBIVEX_WINDOW=1 in the environment orbivex opens its operator window instead
(on the display or Qt platform the environment names).

run() takes the parameter file's text with {can} standing for the link's path,
{port} for the served camera port and {sample} for $ORBIVEX_SAMPLE (the sample
footage), and the scenario's text.
"""
import os
import shutil
import subprocess
import tempfile
import time


def run(orbivex, headsim, params, scenario, sim_options, work=None):
    work = work or tempfile.mkdtemp(prefix="orbivex-sim-")
    link = os.path.join(work, "can")
    with open(os.path.join(work, "scenario.txt"), "w") as f:
        f.write(scenario)
    port_file = os.path.join(work, "port")
    sim = subprocess.Popen([headsim, "--pty", link, "--scenario", "scenario.txt", "--log", "candump.log",
                            "--port-file", port_file] + sim_options,
                           cwd=work, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    deadline = time.monotonic() + 20

    def port_written():
        # The simulator creates the file when it parses its options and writes the port once it serves.
        return os.path.exists(port_file) and open(port_file).read().endswith("\n")

    while not os.path.exists(link) or ("--serve" in sim_options and not port_written()):
        if time.monotonic() > deadline or sim.poll() is not None:
            print(sim.stdout.read())
            raise SystemExit("the simulator did not come up")
        time.sleep(0.05)
    port = open(port_file).read().strip() if os.path.exists(port_file) else ""
    with open(os.path.join(work, "Ini_parameters.par"), "w") as f:
        f.write(params.replace("{can}", link).replace("{port}", port)
                .replace("{sample}", os.environ.get("ORBIVEX_SAMPLE", "")))
    orbivex_log = open(os.path.join(work, "orbivex.log"), "w")
    mode = [] if os.environ.get("ORBIVEX_WINDOW") == "1" else ["--headless"]
    tracker = subprocess.Popen([orbivex] + mode, cwd=work, stdout=orbivex_log, stderr=subprocess.STDOUT)
    sim_output, _ = sim.communicate(timeout=600)
    sim_ended = time.monotonic()
    try:
        code = tracker.wait(timeout=10)
    except subprocess.TimeoutExpired:
        tracker.kill()
        code = None
    tracker_ended = time.monotonic()
    orbivex_log.close()
    return work, sim.returncode, sim_output, code, tracker_ended - sim_ended


def report(checks, work):
    """Prints each (ok, text) check, and orbivex's log when one failed; the failures."""
    for ok, text in checks:
        print(("ok      " if ok else "FAILED  ") + text)
    failed = sum(1 for ok, _ in checks if not ok)
    if failed:
        print(open(os.path.join(work, "orbivex.log"), errors="replace").read()[-4000:])
    print("%d passed, %d failed" % (len(checks) - failed, failed))
    return failed


def conclude(checks, work):
    """Reports the checks; keeps the work folder for reading when one failed, else removes
    it. The exit code."""
    if report(checks, work):
        print("kept for reading: " + work)
        return 1
    shutil.rmtree(work)
    return 0
