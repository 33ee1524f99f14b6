#!/usr/bin/env python3
"""Checks docs/orbivex.dbc with a reader we did not write: runs the tracker on
the sample footage against orbivex-headsim (the steering scenario of
e2e_sim_tracking), decodes the simulator's candump log with the npm package
candied, and compares the physical values with what the tracker sent:

- every frame on the bus is described, with the length it had;
- the decoded track states add up to what the simulator counted itself;
- every decoded target-angle pair is the angle the tracker computes from the
  window it reported in the same frame (or the frame before, when a nudge moved it) (offsets and half sizes of
  MSG_TRACK_REPORT, 704 x 576 frame, 32 mm x 24 mm sensor, the focal length of the shipped
  Ini_parameters.par, which describes the sample footage's camera);
- with report_confidence = 1 each frame's MSG_TARGET_CONFIDENCE follows its angles with the
  same sync value and decodes to 0..100 and the tracking mode;
- the documented example frames of each message decode to their values, the head
  position's wrapped angles among them (-10 deg as 349.98 deg, 360 deg as count 8192);
- the DBC gives the bus's bit rate (attribute Baudrate), a comment for every message and
  signal, and a name for every head-control value the demo's log carries;
- the demo as scripts/run.sh runs it (the shipped parameter file, the demo scenario): its
  angles are real degrees that agree with the window's offset from the centre, no
  confidence message goes out, and the last track report says idle.

usage: dbc_test.py ORBIVEX HEADSIM DBC NODE_MODULES
Skips (exit 77) when Node.js or the reader is not installed.
"""
import json
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "testkit"))
import headsim_session  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
W, H = 704, 576
STATES = {"idle": 0, "tracking": 1, "lost": 2, "stopped": 3}

# Example frames of head/HeadMessages.h and docs/bus.md: bytes -> values.
EXAMPLES = [
    ("352#0700FA0024FA", {"SyncValue": 7, "HorizontalAngle": 0.25, "VerticalAngle": -1.5}),
    ("6DF#1400F6FF0A0F0A", {"ColumnOffset": 20, "RowOffset": -10, "HalfHeight": 10, "HalfWidth": 15,
                            "TrackState": STATES["lost"], "ReportMode": 2}),
    ("210#00000000E3000008", {"Elevation": 227 * 0.043945, "Azimuth": 2048 * 0.043945}),
    ("100#00000000E803", {"Rate0": 0, "Rate1": 0, "Roll": 0.3663}),
    ("112#0008", {"Azimuth": 89.99936}),
    ("680#80", {"Tracking": 1, "SizeLock": 0, "Shrink": 0, "Grow": 0, "ReportMode": 0}),
    ("680#1C", {"Tracking": 0, "SizeLock": 0, "Shrink": 0, "Grow": 1, "ReportMode": 3}),
    ("681#96004402", {"TargetColumn": 150, "TargetRow": 580}),
    ("684#14000000", {"ColumnRate": 20, "RowRate": 0}),
    ("685#020001", {"Camera": 2, "ZoomPosition": 256}),
    ("690#01", {"Camera": 1}),
    ("6D0#0107", {"Restarted": 1, "RestartValue": 7}),
    ("353#07005301", {"SyncValue": 7, "Confidence": 83, "TrackerMode": 1}),
    ("352#010000 80FF7F".replace(" ", ""), {"SyncValue": 1, "HorizontalAngle": -32.768, "VerticalAngle": 32.767}),
    ("201#04", {"HeadControl": 4}),
    # HeadPositionMessage(370, -10), HeadPositionMessage(360, 0) and (-3.83, 0): each angle
    # wrapped once into 0..360 deg before it is counted.
    ("210#000000001C1FE300", {"Elevation": 7964 * 0.043945, "Azimuth": 227 * 0.043945}),
    ("210#0000000000000020", {"Elevation": 0, "Azimuth": 8192 * 0.043945}),
    ("210#000000000000A81F", {"Elevation": 0, "Azimuth": 8104 * 0.043945}),
]


def describe(node, modules, dbc):
    """What the reader finds in the DBC besides the layouts: attributes, comments, value tables."""
    env = dict(os.environ, NODE_PATH=modules)
    return json.loads(subprocess.run([node, os.path.join(HERE, "dbc", "decode.cjs"), dbc, "--describe"], env=env,
                                     capture_output=True, text=True, check=True).stdout)


def check_description(described):
    """The bit rate, and a comment for every message and signal."""
    rate = described["attributes"].get("Baudrate")
    bare = [m["name"] for m in described["messages"] if not m["description"]]
    bare += ["%s.%s" % (m["name"], s["name"]) for m in described["messages"] for s in m["signals"]
             if not s["description"]]
    return [(rate == "1000000", "the DBC's Baudrate attribute is 1000000 (got %s)" % rate),
            (not bare, "every message and signal has a comment (%d have none: %s)" % (len(bare), bare[:5]))]


def check_head_control_names(frames, described):
    """Every head-control value on the bus has a name in the value table."""
    table = next(s["values"] for m in described["messages"] for s in m["signals"] if s["name"] == "HeadControl")
    seen = {int(f["signals"]["HeadControl"]) for f in frames if f["name"] == "MSG_HEAD_CONTROL"}
    return (seen and all(str(v) in table for v in seen),
            "the head-control values on the bus %s all have names in %s" % (sorted(seen), table))


def decode(node, modules, dbc, log):
    env = dict(os.environ, NODE_PATH=modules)
    out = subprocess.run([node, os.path.join(HERE, "dbc", "decode.cjs"), dbc, log], env=env,
                         capture_output=True, text=True, check=True).stdout
    return [json.loads(line) for line in out.splitlines()]


def close(a, b, tolerance=1e-6):
    return abs(a - b) <= tolerance


def shipped_focal_length(repo):
    """cam_focal_lng[0] of camera 0 in the shipped Ini_parameters.par."""
    text = open(os.path.join(repo, "Ini_parameters.par")).read()
    camera0 = text.split("&_camera = 0", 1)[1].split("&_camera", 1)[0]
    return float(re.search(r"cam_focal_lng\[0\]\s*=\s*([0-9.eE+-]+)", camera0).group(1))


def demo_parameters(repo):
    """The shipped file as scripts/run.sh uses it, on this run's link and sample."""
    text = open(os.path.join(repo, "Ini_parameters.par")).read()
    text = re.sub(r"(?m)^(\s*data_path\s*=).*$", r"\1 {sample}/img/%04d.png", text)
    return re.sub(r"(?m)^(\s*CAN_interface\s*=).*$", r"\1 slcan:{can}", text)


def expected_angles(report, FOCAL, box_mode, odd_width=0, odd_height=0):
    """The half windows on the bus drop an odd window's last pixel: odd_width and odd_height
    add it back. The point reported is the window's centre; the exact mode (box_mode false)
    takes it as the corner in its angles, as the design does, a box mode takes the box's
    corner half its size (whole pixels) above and left of it."""
    s = report["signals"]
    row, col = s["RowOffset"] + H // 2, s["ColumnOffset"] + W // 2
    ww, wh = 2 * s["HalfWidth"] + odd_width, 2 * s["HalfHeight"] + odd_height
    if box_mode:
        row, col = row - wh // 2, col - ww // 2
    azimuth = 32.0 / W / FOCAL / 3.14159 * 180 * (W / 2.0 - ww / 2.0 - col)
    elevation = 24.0 / H / FOCAL / 3.14159 * 180 * (row - (H / 2.0 - wh / 2.0))
    return azimuth, elevation


def angles_match(angles, report, focal, box_mode):
    s = angles["signals"]
    for odd_width in (0, 1):
        for odd_height in (0, 1):
            azimuth, elevation = expected_angles(report, focal, box_mode, odd_width, odd_height)
            if close(s["HorizontalAngle"], azimuth, 0.0011) and close(s["VerticalAngle"], elevation, 0.0011):
                return True
    return False


def box_mode_of(params):
    """Whether the parameter text chooses a tracking mode whose window is the target's box."""
    found = re.findall(r"(?m)^\s*tracker_mode\s*=\s*(\d+)", params)
    return bool(found) and int(found[-1]) != 0


def check_angles(frames, focal, box_mode):
    """Each frame's angles go out just before its report; a nudge moves the window after the
    angles are taken, so they may describe the report before instead."""
    pairs, mismatched, previous = 0, [], None
    for i, f in enumerate(frames):
        if f["name"] == "MSG_TRACK_REPORT":
            previous = f
        if f["name"] != "MSG_TARGET_ANGLES":
            continue
        following = next((g for g in frames[i + 1:] if g["name"] == "MSG_TRACK_REPORT"), None)
        if following is None or following["signals"]["TrackState"] != STATES["tracking"]:
            continue
        pairs += 1
        if not any(r is not None and angles_match(f, r, focal, box_mode) for r in (following, previous)):
            mismatched.append((f["signals"], following["signals"], expected_angles(following, focal, box_mode)))
    return (pairs > 20 and not mismatched,
            "target angles agree with the reported window in %d of %d tracking frames (first off: %s)"
            % (pairs - len(mismatched), pairs, mismatched[:1]))


def check_confidence(frames):
    """Every MSG_TARGET_ANGLES is followed by its frame's MSG_TARGET_CONFIDENCE."""
    angles = [i for i, f in enumerate(frames) if f["name"] == "MSG_TARGET_ANGLES"]
    bad = []
    for i in angles:
        following = next((g for g in frames[i + 1:] if g["name"] in ("MSG_TARGET_CONFIDENCE", "MSG_TARGET_ANGLES")),
                         None)
        s = following and following["signals"]
        if (following is None or following["name"] != "MSG_TARGET_CONFIDENCE"
                or s["SyncValue"] != frames[i]["signals"]["SyncValue"] or not 0 <= s["Confidence"] <= 100
                or s["TrackerMode"] != 0):
            bad.append(following)
    tracked = [f["signals"]["Confidence"] for f in frames if f["name"] == "MSG_TARGET_CONFIDENCE"]
    return (len(angles) > 20 and not bad and max(tracked, default=0) > 50,
            "a confidence message follows each of %d target-angle messages (%d do not: %s)"
            % (len(angles), len(bad), bad[:2]))


def main():
    orbivex, headsim, dbc, modules = (os.path.abspath(a) for a in sys.argv[1:5])
    node = shutil.which("node")
    if not node or not os.path.isdir(os.path.join(modules, "candied")):
        print("skipped: Node.js or the DBC reader (scripts/setup.sh --tests installs it) is missing")
        return 77
    checks = []

    example_log = os.path.join(os.environ.get("TMPDIR", "/tmp"), "orbivex-dbc-examples-%d.log" % os.getpid())
    with open(example_log, "w") as f:
        f.writelines("(0.000000) can0 %s\n" % frame for frame, _ in EXAMPLES)
    for (frame, values), got in zip(EXAMPLES, decode(node, modules, dbc, example_log)):
        ok = all(close(got["signals"].get(k, float("nan")), v) for k, v in values.items())
        checks.append((ok, "%s decodes to %s (got %s)" % (frame, values, got["signals"])))
    os.unlink(example_log)
    described = describe(node, modules, dbc)
    checks.extend(check_description(described))

    repo = os.path.dirname(os.path.dirname(dbc))
    focal = shipped_focal_length(repo)
    params = open(os.path.join(HERE, "scenarios", "sample.par")).read() + \
        "report_confidence = 1\n&_camera = 0\ncam_focal_lng[0] = %g\n" % focal
    scenario = open(os.path.join(HERE, "scenarios", "tracking.txt")).read()
    work, sim_code, sim_output, code, _ = headsim_session.run(orbivex, headsim, params, scenario, [])
    checks.append((sim_code == 0 and code == 0, "the steering run passed (simulator %s, orbivex %s)" % (sim_code, code)))
    frames = decode(node, modules, dbc, os.path.join(work, "candump.log"))
    checks.append((len(frames) > 100, "the run put %d frames on the bus" % len(frames)))

    unknown = [f for f in frames if f["name"] is None or (f["dlc"] != f["length"] and f["dlc"] != 0)]
    checks.append((not unknown, "every frame is described with its length (%d are not: %s)" % (len(unknown), unknown[:3])))

    reports = [f for f in frames if f["name"] == "MSG_TRACK_REPORT"]
    counted = re.search(r"track reports (\d+) \(idle (\d+), tracking (\d+), lost (\d+), stopped (\d+)\)", sim_output)
    decoded = [len(reports)] + [sum(1 for r in reports if r["signals"]["TrackState"] == STATES[name])
                                for name in ("idle", "tracking", "lost", "stopped")]
    checks.append((counted is not None and [int(n) for n in counted.groups()] == decoded,
                   "decoded track states %s match the simulator's count %s" % (decoded, counted and counted.groups())))
    checks.append(check_angles(frames, focal, box_mode_of(params)))
    checks.append(check_confidence(frames))
    if all(ok for ok, _ in checks):
        shutil.rmtree(work)

    demo = demo_parameters(repo)
    work, sim_code, _, code, _ = headsim_session.run(orbivex, headsim, demo,
                                                 open(os.path.join(repo, "tools", "headsim", "demo.txt")).read(), [])
    checks.append((sim_code == 0 and code == 0, "the demo run passed (simulator %s, orbivex %s)" % (sim_code, code)))
    frames = decode(node, modules, dbc, os.path.join(work, "candump.log"))
    unknown = [f for f in frames if f["name"] is None or (f["dlc"] != f["length"] and f["dlc"] != 0)]
    checks.append((not unknown, "every frame of the demo is described with its length (%d are not: %s)"
                   % (len(unknown), unknown[:3])))
    checks.append(check_head_control_names(frames, described))
    checks.append(check_angles(frames, focal, box_mode_of(demo)))
    angles = [f["signals"] for f in frames if f["name"] == "MSG_TARGET_ANGLES"]
    largest = max((max(abs(a["HorizontalAngle"]), abs(a["VerticalAngle"])) for a in angles), default=None)
    # The sample's target swings 60 px sideways and 30 px up and down: about 2.3 and 1.1 deg.
    checks.append((largest is not None and 1 < largest < 3,
                   "the demo's angles are real degrees, at most %s deg from the centre" % largest))
    checks.append((not any(f["name"] == "MSG_TARGET_CONFIDENCE" for f in frames),
                   "without report_confidence no confidence message goes out"))
    reports = [f for f in frames if f["name"] == "MSG_TRACK_REPORT"]
    checks.append((bool(reports) and reports[-1]["signals"]["TrackState"] == STATES["idle"],
                   "the last track report before the tracker closed says idle"))
    return 1 if headsim_session.report(checks, work) else 0


if __name__ == "__main__":
    sys.exit(main())
