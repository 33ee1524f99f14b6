#!/usr/bin/python3
"""The accuracy harness's figures and runs: box overlap, the success and
precision curves, false lock beside lost frames, the restart frames, and a
whole run over a small sequence with a stand-in for orbivex-track (a perfect
tracker in both modes) beside the one-point Lucas-Kanade peer.

    accuracy_test.py <repository>
"""

import importlib.util
import math
import os
import subprocess
import sys
import tempfile
import unittest

import cv2
import numpy as np

REPO = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
HARNESS = os.path.join(REPO, "bench", "accuracy.py")
FAKE_TRACK = os.path.join(REPO, "tests", "bench", "fake_track.py")
harness_module = importlib.util.spec_from_file_location("accuracy", HARNESS)
accuracy = importlib.util.module_from_spec(harness_module)
harness_module.loader.exec_module(accuracy)

FRAMES = 12
ABSENT = (5, 6)  # 0-based frames without a ground-truth box


def write_sequence(folder):
    """A textured block moving over noise, 11 x 9 pixels (odd: whole-pixel centres), absent in two frames."""
    os.makedirs(os.path.join(folder, "img"))
    rng = np.random.default_rng(3)
    block = rng.integers(0, 255, (9, 11, 3), dtype=np.uint8)
    names, truth = [], []
    for i in range(FRAMES):
        frame = rng.integers(100, 140, (48, 64, 3), dtype=np.uint8)
        x, y = 10 + 2 * i, 12 + i
        frame[y : y + 9, x : x + 11] = block
        name = f"img/{i + 1:04d}.png"
        cv2.imwrite(os.path.join(folder, name), frame)
        names.append(name)
        truth.append("NaN,NaN,NaN,NaN" if i in ABSENT else f"{x + 1},{y + 1},11,9")
    with open(os.path.join(folder, "frames.txt"), "w") as f:
        f.write("\n".join(names) + "\n")
    with open(os.path.join(folder, "groundtruth_rect.txt"), "w") as f:
        f.write("\n".join(truth) + "\n")


class Figures(unittest.TestCase):
    def test_overlap(self):
        cases = [  # a, b, intersection over union
            ((0, 0, 10, 10), (0, 0, 10, 10), 1.0),
            ((0, 0, 10, 10), (5, 0, 10, 10), 50 / 150),
            ((0, 0, 10, 10), (10, 0, 10, 10), 0.0),  # edges touch
            ((0, 0, 10, 10), (30, 30, 5, 5), 0.0),
            ((0, 0, 10, 10), (2, 2, 4, 4), 16 / 100),  # one inside the other
        ]
        for a, b, expected in cases:
            with self.subTest(a=a, b=b):
                self.assertAlmostEqual(accuracy.overlap(a, b), expected)
                self.assertAlmostEqual(accuracy.overlap(b, a), expected)

    def test_frames_pool_errors_overlaps_and_lock(self):
        truth = [(5, 5, (0, 0, 11, 11)), (5, 5, (0, 0, 11, 11)), None, (5, 5, (0, 0, 11, 11)),
                 (5, 5, (0, 0, 11, 11))]
        seq = type("Seq", (), {"truth": truth})()
        result = {
            "points": [(5, 5), (5, 5), (5, 5), None, (35, 5)],  # exact, held while absent, lost, 30 px off
            "boxes": [(0, 0, 11, 11), (0, 0, 11, 11), (0, 0, 11, 11), None, (30, 0, 11, 11)],
            "tracked": [True, True, True, False, True],
            "gave_up": [False, False, False, True, False],
        }
        frames = accuracy.Frames().add(seq, 0, result)
        self.assertEqual(frames.n(), 3)  # frames after the start with a box
        self.assertEqual((frames.false_lock, frames.gave_up), (1, 1))
        # tracked while absent, and tracked with a box that misses the truth entirely
        self.assertEqual(frames.wrong_lock, 2)
        self.assertAlmostEqual(frames.wrong_share(), 2 / 4)
        self.assertAlmostEqual(frames.p20(), 1 / 3)  # the lost frame counts as a miss
        precision = frames.precision()
        self.assertAlmostEqual(precision[0], 1 / 3)
        self.assertAlmostEqual(precision[30], 2 / 3)
        success = frames.success()
        self.assertAlmostEqual(success[0], 1 / 3)  # overlap above 0: the exact frame only
        self.assertEqual(success[-1], 0)  # nothing overlaps by more than all of it
        self.assertAlmostEqual(frames.auc(), 20 / 21 / 3)

        without_boxes = dict(result, boxes=None)
        self.assertIsNone(accuracy.Frames().add(seq, 0, without_boxes).success())
        self.assertTrue(math.isnan(accuracy.Frames().add(seq, 0, without_boxes).auc()))

    def test_restarts_skip_frames_without_a_box_to_start_on(self):
        with tempfile.TemporaryDirectory() as folder:
            write_sequence(folder)
            seq = accuracy.Sequence("moving", folder)
            self.assertEqual(seq.starts(()), [0])
            # 12 / 3 = 4 has a box; 2 * 12 / 3 = 8 too; a start at an absent frame moves on
            self.assertEqual(seq.starts(accuracy.restart_shares(2)), [0, 4, 8])
            self.assertEqual(seq.starts(accuracy.restart_shares(3)), [0, 3, 7, 9])  # 6 is absent
            seq.truth[4] = None
            self.assertEqual(seq.starts(accuracy.restart_shares(2)), [0, 7, 8])  # 5 and 6 are absent as well
            seq.truth[7] = (0, 0, (0, 0, 11, 7))  # too small for orbivex-track to start on
            self.assertEqual(seq.starts(accuracy.restart_shares(2)), [0, 8])


def run_harness(scratch, *options, env=None):
    folder = os.path.join(scratch, "moving")
    write_sequence(folder)
    return subprocess.run(
        [sys.executable, HARNESS, "--tracker", FAKE_TRACK, "--data", os.path.join(scratch, "none"), "--sample",
         folder, "--jobs", "2", *options], capture_output=True, text=True, env=env)


class WholeRun(unittest.TestCase):
    def test_both_modes_and_a_peer_in_one_run(self):
        with tempfile.TemporaryDirectory() as scratch:
            out = os.path.join(scratch, "out")
            done = run_harness(scratch, "--peers", "LK", "--keep", out)
            self.assertEqual(done.returncode, 0, done.stderr)
            # Progress names every run: 5 trackers (our 3 modes, the published network and LK) from 3 starts.
            self.assertIn("run 15 of 15", done.stderr)
            self.assertIn("orbivex-robust on sample from frame 9", done.stderr)
            pooled = done.stdout.split("all sequences from the first frame")[1].split("temporal robustness")
            rows = {line.split()[0]: line.split() for line in pooled[0].splitlines()[2:] if line.strip()}
            # tracker P@20 AUC in box err out wrong lost absent
            self.assertEqual(rows["orbivex-robust"][1:3], ["1.000", f"{20 / 21:.3f}"])
            # held through both absent frames: 2 of the 11 after the start are a wrong lock
            self.assertEqual(rows["orbivex-robust"][6:9], [f"{2 / 11:.3f}", "0.000", "2"])
            # the learned mode and the published network are box modes, read from the same columns
            for name in ("orbivex-learned", "nanotrack-published"):
                self.assertEqual(rows[name][1:3], rows["orbivex-robust"][1:3], name)
            self.assertEqual(rows["orbivex-exact"][1:3], ["1.000", "-"])  # no box, no success rate
            # lost on the frame it came back, 1 of the 9 with the target in view
            self.assertEqual(rows["orbivex-exact"][6:9], ["0.000", f"{1 / 9:.3f}", "0"])
            self.assertEqual(rows["LK"][2], "-")
            temporal = {line.split()[0]: line.split() for line in pooled[1].splitlines()[2:] if line.strip()}
            # the restarts at frames 5 and 9 leave 7 + 3 frames after their starts, two of them without a box
            self.assertEqual(temporal["orbivex-robust"][5], "8/8")
            self.assertEqual(temporal["orbivex-robust"][8], "2")
            for name in ("precision", "success", "precision_temporal", "success_temporal"):
                path = os.path.join(out, f"{name}.png")
                self.assertIsNotNone(cv2.imread(path), path)

    def test_a_failed_run_is_named_and_the_others_reported(self):
        with tempfile.TemporaryDirectory() as scratch:
            done = run_harness(scratch, "--peers", "LK", "--no-temporal", "--plots", scratch,
                               env=dict(os.environ, FAKE_TRACK_FAIL="robust"))
            self.assertEqual(done.returncode, 1)
            self.assertIn("orbivex-robust on sample from frame 1", done.stderr.split("failed and are left out")[1])
            pooled = done.stdout.split("all sequences from the first frame")[1]
            self.assertIn("orbivex-exact", pooled)
            self.assertNotIn("orbivex-robust", pooled)


if __name__ == "__main__":
    unittest.main()
