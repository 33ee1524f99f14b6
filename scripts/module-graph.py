#!/usr/bin/env python3
"""Prints the module libraries and their links as a Mermaid diagram.

Usage: scripts/module-graph.py [--check FILE]

Configures the project in a temporary folder, asks CMake for its target
graph (`cmake --graphviz`), keeps the orbivex_ libraries, groups them by the module
folder that defines them and leaves out every link that a longer path already
implies. Paste the output into "How the code is laid out" of docs/developing.md.
--check compares it with the mermaid block of the file named instead, prints the
difference and exits 1 when they differ (a test runs it on docs/developing.md).
"""
import difflib
import pathlib
import re
import subprocess
import sys
import tempfile

# Module folders lowest first, as cmake/Modules.cmake orders them.
def module_order(source):
    text = (source / "cmake" / "Modules.cmake").read_text()
    return re.search(r"set\(ORBIVEX_MODULES ([^)]*)\)", text).group(1).split()


def module_of(target, modules):
    # orbivex_<module>[_logic|_widgets|_trace4all]; tools' libraries are named after their tool.
    for module in modules:
        if target == f"orbivex_{module.lower()}" or target.startswith(f"orbivex_{module.lower()}_"):
            return module
    return "tools"


def graph():
    source = pathlib.Path(__file__).resolve().parent.parent
    modules = module_order(source)
    with tempfile.TemporaryDirectory() as tmp:
        dot = pathlib.Path(tmp) / "graph.dot"
        subprocess.run(["cmake", "-S", str(source), "-B", str(pathlib.Path(tmp) / "build"), f"--graphviz={dot}",
                        "-DORBIVEX_TESTS=OFF", "-DORBIVEX_BENCH=OFF"], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        text = dot.read_text()
    names = dict(re.findall(r'"(node\d+)" \[ label = "([^"]+)"', text))
    edges = set()
    for a, b in re.findall(r'"(node\d+)" -> "(node\d+)"', text):
        a, b = names[a], names[b]
        if all(n.startswith("orbivex_") and n != "orbivex_options" for n in (a, b)):
            edges.add((a, b))
    libraries = sorted({n for e in edges for n in e} | {n for n in names.values()
                        if n.startswith("orbivex_") and n != "orbivex_options" and not n.endswith("_autogen")})

    def reaches(a, b, skip):
        stack, seen = [a], set()
        while stack:
            n = stack.pop()
            for x, y in edges:
                if x == n and (x, y) != skip and y not in seen:
                    if y == b:
                        return True
                    seen.add(y)
                    stack.append(y)
        return False

    kept = sorted(e for e in edges if not reaches(e[0], e[1], e))
    lines = ["graph BT"]
    for module in modules:
        members = [n for n in libraries if module_of(n, modules) == module]
        if members:
            lines.append(f"  subgraph {module.lower()}_module [\"{module}/\"]")
            lines += [f"    {n}" for n in members]
            lines.append("  end")
    lines += [f"  {a} --> {b}" for a, b in kept]
    return lines


def main():
    usage = __doc__.strip().splitlines()[2]
    if len(sys.argv) == 1:
        print("\n".join(graph()))
        return 0
    if len(sys.argv) != 3 or sys.argv[1] != "--check":
        sys.exit(usage)
    found = re.search(r"```mermaid\n(.*?)\n```", pathlib.Path(sys.argv[2]).read_text(), re.S)
    if not found:
        sys.exit(f"{sys.argv[2]}: no mermaid block")
    written, measured = found.group(1).splitlines(), graph()
    if written == measured:
        return 0
    print(f"{sys.argv[2]}'s module graph differs from the build's (scripts/module-graph.py prints it):")
    print("\n".join(difflib.unified_diff(written, measured, "written", "build", lineterm="")))
    return 1


if __name__ == "__main__":
    sys.exit(main())
