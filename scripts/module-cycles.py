#!/usr/bin/env python3
"""Prints which modules of a source folder include which, and fails when they
include each other in a circle.

A module is a header and its .cpp of the same stem (exit.h + exit.cpp). An
edge A -> B means a file of module A includes B's header, either as "b.h" or
as "<layer>/b.h" of the folder's own layer.

    module-cycles.py FOLDER

Prints the graph and every cycle; exits with status 1 on any cycle.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)


def graph(folder):
    layer = os.path.basename(os.path.normpath(folder))
    modules = sorted({os.path.splitext(f)[0] for f in os.listdir(folder)
                      if f.endswith((".h", ".cpp"))})
    edges = {m: set() for m in modules}
    for name in sorted(os.listdir(folder)):
        stem, ext = os.path.splitext(name)
        if ext not in (".h", ".cpp"):
            continue
        with open(os.path.join(folder, name), encoding="utf-8") as f:
            text = f.read()
        for target in INCLUDE.findall(text):
            parts = target.split("/")
            if len(parts) == 2 and parts[0] == layer:
                target = parts[1]
            elif len(parts) != 1:
                continue
            other = os.path.splitext(target)[0]
            if other in edges and other != stem:
                edges[stem].add(other)
    return edges


def cycles(edges):
    """The strongly connected components with more than one module (Tarjan)."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []

    def visit(v):
        index[v] = low[v] = len(index)
        stack.append(v)
        on_stack.add(v)
        for w in sorted(edges[v]):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            component = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                component.append(w)
                if w == v:
                    break
            if len(component) > 1:
                found.append(sorted(component))

    for v in sorted(edges):
        if v not in index:
            visit(v)
    return found


def main(argv):
    args = argv[1:]
    if len(args) != 1:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    edges = graph(args[0])
    for module in sorted(edges):
        print(f"{module} -> {' '.join(sorted(edges[module])) or '-'}")
    knots = cycles(edges)
    for component in knots:
        pairs = [f"{a}<->{b}" for a in component for b in component
                 if a < b and b in edges[a] and a in edges[b]]
        print(f"cycle: {' '.join(component)}"
              + (f" (each other: {', '.join(pairs)})" if pairs else ""))
    return 1 if knots else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
