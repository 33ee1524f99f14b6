#!/usr/bin/python3
"""Makes the head graph that OpenCV 4.6 reads from the published one.

    Tracker/models/nanotrack-v3/make-opencv46-head.py nanotrack_head.onnx nanotrack_head.opencv46.onnx

Each Clip node whose bounds come as inputs from Constant nodes takes them as its
min and max attributes instead (the older form, the only one OpenCV 4.6 imports);
Constant nodes that nothing reads any more are dropped. Everything else is kept
as it is. The output is the same bytes every time for the same input.
"""

import sys

import onnx
from onnx import helper, numpy_helper


def constant_values(graph):
    return {n.output[0]: float(numpy_helper.to_array(n.attribute[0].t)) for n in graph.node if n.op_type == "Constant"}


def main(source, target):
    model = onnx.load(source)
    graph = model.graph
    constants = constant_values(graph)
    readers = {}
    for node in graph.node:
        for name in node.input:
            readers[name] = readers.get(name, 0) + 1
    for node in graph.node:
        if node.op_type != "Clip" or len(node.input) != 3:
            continue
        if node.input[1] not in constants or node.input[2] not in constants:
            sys.exit(f"{source}: {node.name} takes bounds that are not constants")
        low, high = constants[node.input[1]], constants[node.input[2]]
        for name in node.input[1:]:
            readers[name] -= 1
        del node.input[1:]
        node.attribute.extend([helper.make_attribute("min", low), helper.make_attribute("max", high)])
    kept = [n for n in graph.node if not (n.op_type == "Constant" and readers.get(n.output[0], 0) == 0)]
    del graph.node[:]
    graph.node.extend(kept)
    onnx.save(model, target)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
