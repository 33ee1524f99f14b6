#!/usr/bin/python3
"""Counts the mutable process-wide variables of the program's own code: every
variable with static or thread storage (namespace scope, static members,
function-local statics) whose type is not const, defined in a source file or
header of the checkout outside tests/, testkit/ and bench/. clang-query reads
each translation unit of a build folder's compile_commands.json.

    scripts/count-globals.py [--build build/asan] [--list]

prints the totals, and with --list one line a variable, grouped by file:

    total 96: locks, threads or events 29; shared through extern 13; function-local statics 2
    head/ControlThread.cpp:32 stopEvent 'Event' sync

The kinds: "sync" a lock, thread, event or condition variable; "extern" declared
extern in a header, so that other files use it; "local" a function-local static.
"""

import argparse
import concurrent.futures
import json
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SKIPPED = ("tests/", "testkit/", "bench/", "build/")
MATCHER = ("m varDecl(hasGlobalStorage(), unless(hasType(isConstQualified())), "
           "unless(isExpansionInSystemHeader()))")
# VarDecl 0x9 </abs/head/X.cpp:32:1, col:7> col:7 used stopEvent 'Event' callinit destroyed
DECL = re.compile(r"VarDecl 0x[0-9a-f]+ (?:parent 0x[0-9a-f]+ )?(?:prev 0x[0-9a-f]+ )?<([^:>]+):(\d+):\d+[^>]*> (?:line:\d+:\d+|col:\d+)"
                  r"(?: used| referenced)?(?: invalid)? (\w+) '([^']*)'(?::'[^']*')?(.*)$")
SYNC = re.compile(r"mutex|thread|\bEvent\b|condition_variable")


def own(path):
    rel = os.path.relpath(path, ROOT)
    return None if rel.startswith("..") or rel.startswith(SKIPPED) else rel


def declarations(build, source):
    """(file, line, name, type, flags) of each matching declaration one unit sees."""
    out = subprocess.run(["clang-query", "-p", build, "-c", "set output dump", "-c", MATCHER, source],
                         capture_output=True, text=True, check=False).stdout
    found = []
    lines = out.splitlines()
    for i, line in enumerate(lines):
        if not line.startswith('Binding for "root"') or i + 1 >= len(lines):
            continue
        m = DECL.match(lines[i + 1])
        if m and own(m.group(1)):
            found.append((own(m.group(1)), int(m.group(2)), m.group(3), m.group(4), m.group(5).split()))
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "asan"),
                        help="a configured build folder (its compile_commands.json)")
    parser.add_argument("--list", action="store_true", help="one line a variable")
    parser.add_argument("-j", type=int, default=3, help="clang-query runs at once")
    args = parser.parse_args()
    with open(os.path.join(args.build, "compile_commands.json")) as f:
        sources = sorted({e["file"] for e in json.load(f) if own(e["file"])})
    definitions, externs = {}, set()
    with concurrent.futures.ThreadPoolExecutor(args.j) as pool:
        for found in pool.map(lambda s: declarations(args.build, s), sources):
            for path, line, name, kind, flags in found:
                if "extern" in flags:
                    externs.add((name, kind))
                else:
                    definitions[(path, line, name)] = (kind, flags)
    rows = []
    for (path, line, name), (kind, flags) in sorted(definitions.items()):
        tags = []
        if SYNC.search(kind):
            tags.append("sync")
        if (name, kind) in externs:
            tags.append("extern")
        if any(f == "static" or f.startswith("tls") for f in flags) and not path.endswith(".h") and line_is_local(path, line):
            tags.append("local")
        rows.append((path, line, name, kind, tags))
    count = lambda tag: sum(tag in r[4] for r in rows)  # noqa: E731
    print("total %d: locks, threads or events %d; shared through extern %d; function-local statics %d"
          % (len(rows), count("sync"), count("extern"), count("local")))
    if args.list:
        for path, line, name, kind, tags in rows:
            print("%s:%d %s '%s' %s" % (path, line, name, kind, " ".join(tags)))
    return 0


def line_is_local(path, line):
    """A static declared on an indented line: inside a function body."""
    with open(os.path.join(ROOT, path)) as f:
        text = f.read().splitlines()[line - 1]
    return text.startswith(" ")


if __name__ == "__main__":
    sys.exit(main())
