#!/usr/bin/env python3
"""End to end: the real `orbivex --headless` against a CAN peer written with
python-can, over SLCAN on a pair of pseudo-terminals joined back to back.

usage: slcan_peer_test.py ORBIVEX_BINARY [SAMPLE_DIR]

The peer plays the head and the remote command source: it sends head
positions, sync values, the start button, a zoom report and a remote close,
and checks the track reports and tracker statuses at their cadence, the
close acknowledgement and that the process exits 0 within a second.
"""
import os
import select
import subprocess
import sys
import tempfile
import threading
import time
import tty

import can

TRACK_REPORT, TRACKER_STATUS, CLOSE_ACK, SYNC_ACK, TARGET_ANGLES = 0x6DF, 0x6D0, 0x6DE, 0x351, 0x352


class PtyPair:
    """Two pseudo-terminals whose masters are joined, like a null-modem cable."""

    def __init__(self):
        self.ends = []
        for _ in range(2):
            master, slave = os.openpty()
            tty.setraw(slave)
            self.ends.append((master, slave, os.ttyname(slave)))
        self.running = True
        self.thread = threading.Thread(target=self._pump, daemon=True)
        self.thread.start()

    def name(self, i):
        return self.ends[i][2]

    def _pump(self):
        a, b = self.ends[0][0], self.ends[1][0]
        while self.running:
            readable, _, _ = select.select([a, b], [], [], 0.1)
            for fd in readable:
                try:
                    data = os.read(fd, 4096)
                    os.write(b if fd == a else a, data)
                except OSError:
                    pass

    def close(self):
        self.running = False
        self.thread.join()
        for master, slave, _ in self.ends:
            os.close(master)
            os.close(slave)


def frame(arbitration_id, data):
    return can.Message(arbitration_id=arbitration_id, data=bytes(data), is_extended_id=False)


def write_parameters(work, link, sample):
    with open(os.path.join(work, "Ini_parameters.par"), "w") as f:
        f.write("CAN_device = Kvaser\nCAN_port = 0\nCAN_speed = 500\n")
        f.write("CAN_interface = slcan:%s\n" % link)
        f.write("data_path = %s\n" % (os.path.join(sample, "img/%04d.png") if sample else "none/%04d.png"))
        f.write("tracking_row = 288\ntracking_col = 352\n")


class Session:
    """One run of orbivex against the peer: what the peer received, when, and how orbivex ended."""

    def __init__(self, binary, work, bus):
        self.bus = bus
        self.received = []  # (time, message)
        self.start = time.monotonic()
        self.log = open(os.path.join(work, "orbivex.log"), "w+")
        self.orbivex = subprocess.Popen([binary, "--headless"], cwd=work, stdout=self.log, stderr=subprocess.STDOUT)
        self.close_sent = None
        self.code = None
        self.ended = None

    def listen(self, until):
        while time.monotonic() < until:
            message = self.bus.recv(timeout=0.05)
            if message is not None:
                self.received.append((time.monotonic(), message))

    def play(self):
        """The head reports its position and a sync value; the remote source starts tracking, reports a zoom and
        closes the tracker after 11.5 s."""
        self.listen(self.start + 1.0)
        self.bus.send(frame(0x112, [0x00, 0x08]))
        self.bus.send(frame(0x111, [0x00, 0x00]))
        self.bus.send(frame(0x350, [0x34, 0x12]))
        self.bus.send(frame(0x680, [0x80]))
        self.bus.send(frame(0x685, [1, 0x00, 0x10]))
        self.listen(self.start + 11.5)
        self.bus.send(frame(0x68E, []))
        self.close_sent = time.monotonic()
        self.listen(self.close_sent + 0.5)
        try:
            self.code = self.orbivex.wait(timeout=max(0.1, self.close_sent + 1.5 - time.monotonic()))
        except subprocess.TimeoutExpired:
            self.orbivex.kill()
        self.ended = time.monotonic() - self.close_sent

    def times(self, identifier):
        return [t - self.start for t, m in self.received if m.arbitration_id == identifier]

    def messages(self, identifier, since=0.0):
        return [m for t, m in self.received if m.arbitration_id == identifier and t >= since]


def check_tracking(s, check):
    reports = len(s.times(TRACK_REPORT))
    check(reports >= 20, "a track report for every processed frame (%d)" % reports)
    check(any(bytes(m.data) == b"\x34\x12" for m in s.messages(SYNC_ACK)), "the sync value 0x1234 is acknowledged")
    check(len(s.messages(TARGET_ANGLES)) >= 20, "target angles every frame")
    tracking = [m for m in s.messages(TRACK_REPORT) if (m.data[6] & 3) == 1]
    check(len(tracking) > 0, "track reports in the tracking state")


def check_idle(s, check):
    # The shutdown after the close sends one last report, out of the 5 s rhythm.
    periodic = [t for t in s.times(TRACK_REPORT) if t < s.close_sent - s.start]
    closing = s.messages(TRACK_REPORT, since=s.close_sent)
    gaps = [b - a for a, b in zip(periodic, periodic[1:])]
    check(len(periodic) >= 2 and periodic[0] < 1.5, "the first track report soon after start")
    check(all(4.9 <= g <= 5.4 for g in gaps) and len(gaps) >= 1, "then one every 5 s: gaps %s" % gaps)
    report = s.messages(TRACK_REPORT)[0]
    check(report.dlc == 7 and report.data[6] & 3 == 0, "an idle track report of 7 bytes")
    check(len(closing) == 1 and closing[0].data[6] & 3 == 0, "one idle track report as the tracker closes")


def check_statuses_and_close(s, check):
    statuses = s.times(TRACKER_STATUS)
    check(len(statuses) >= 1 and statuses[0] < 1.5, "a tracker status soon after start")
    # One at the first time-out and one after the tracker's start notice, then none before 15 s have passed.
    check(not [t for t in statuses if 3.0 < t < statuses[0] + 14.9], "no further status within 15 s")
    acks = s.messages(CLOSE_ACK)
    check(len(acks) == 1 and acks[0].dlc == 1 and acks[0].data[0] == 1, "the close acknowledgement carries 1 in byte 0")
    check(s.code == 0, "orbivex exits 0 (got %s)" % s.code)
    check(s.ended < 1.0, "orbivex ends within a second of the close (%.2f s)" % s.ended)


def main():
    binary = os.path.abspath(sys.argv[1])
    sample = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else ""
    failures, passed = [], []

    def check(condition, text):
        print(("ok      " if condition else "FAILED  ") + text)
        (passed if condition else failures).append(text)

    pair = PtyPair()
    work = tempfile.mkdtemp(prefix="orbivex-e2e-")
    write_parameters(work, pair.name(1), sample)
    bus = can.Bus(interface="slcan", channel=pair.name(0), bitrate=500000)
    session = Session(binary, work, bus)
    session.play()

    print("track reports at", ["%.2f" % t for t in session.times(TRACK_REPORT)])
    print("tracker statuses at", ["%.2f" % t for t in session.times(TRACKER_STATUS)])
    (check_tracking if sample else check_idle)(session, check)
    check_statuses_and_close(session, check)

    bus.shutdown()
    pair.close()
    if failures:
        session.log.seek(0)
        print(session.log.read()[-4000:])
    print("%d passed, %d failed" % (len(passed), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
