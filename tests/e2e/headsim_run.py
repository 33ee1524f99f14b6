#!/usr/bin/env python3
"""Runs orbivex-headsim and the real `orbivex --headless` against each other
on a fresh pseudo-terminal, in a scratch folder, and reports how both ended.
With ORBIVEX_WINDOW=1 in the environment orbivex opens its operator window
instead (on the display or Qt platform the environment names).

usage: headsim_run.py ORBIVEX HEADSIM PARAMS SCENARIO [HEADSIM_OPTION...]

PARAMS is the parameter file's text with {can} standing for the link's path,
{port} for the served camera port and {sample} for $ORBIVEX_SAMPLE (the
sample footage); SCENARIO the scenario's text. The run
passes when the simulator's expectations all held (exit 0), orbivex exited 0,
and orbivex ended within a second of acknowledging the remote close.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "testkit"))
from headsim_session import report, run  # noqa: E402


def main():
    orbivex, headsim = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    params, scenario = sys.argv[3:5]
    work, sim_code, sim_output, code, lag = run(orbivex, headsim, open(params).read(), open(scenario).read(), sys.argv[5:])
    print(sim_output)
    checks = [
        (sim_code == 0, "every expectation of the scenario held"),
        (code == 0, "orbivex exited 0 (got %s)" % code),
        ("close acknowledged" not in sim_output or lag < 1.0, "orbivex ended within a second of the close"),
    ]
    return 1 if report(checks, work) else 0


if __name__ == "__main__":
    sys.exit(main())
