#!/usr/bin/env python3
"""Prints the module libraries and their links as a Mermaid diagram.

Usage: scripts/module-graph.py

Configures the project in a temporary folder, asks CMake for its target
graph (`cmake --graphviz`), keeps the orbivex_ libraries, groups them by the module
folder that defines them and leaves out every link that a longer path already
implies. Paste the output into the README's "How the code is laid out".
"""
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


def main():
    if len(sys.argv) != 1:
        sys.exit(__doc__.strip().splitlines()[2])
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
    print("graph BT")
    for module in modules:
        members = [n for n in libraries if module_of(n, modules) == module]
        if members:
            print(f"  subgraph {module.lower()}_module [\"{module}/\"]")
            for n in members:
                print(f"    {n}")
            print("  end")
    for a, b in kept:
        print(f"  {a} --> {b}")


if __name__ == "__main__":
    main()
