#!/usr/bin/env python3
"""The layer check: no library may depend on one above it.

Every source file of a library folder may include only headers of its own layer and of the layers listed
for it below. Folders are matched by prefix, the longest first, so that files moved into subfolders of a
layer (workbook/, script/engine/, ...) stay in it. With --targets (written by the build) the links of
the libraries are held to the same table, and some layers may not link the UI or network libraries at
all. The units (a header with its source) of platform/ (with net/ and soap/) and foundation/ must not
include each other in a circle.

    check_layers.py --root <source folder> [--targets <build>/layer_targets.txt]
"""

import argparse
import os
import re
import sys

PLATFORM = ["platform", "platform/net", "platform/soap"]
FOUNDATION = ["foundation/core", "foundation/archive", "foundation/xml", "foundation/net", "foundation/widgets"]

# Layer: (folder prefix, the layers it may use besides itself). The order is that of ARCHITECTURE.md:
# platform with the HTTP policy (net) and the SOAP runtime above it, foundation's layers, then the
# subsystems built on them; workbook/ and script/ (the engine) stand on platform/ alone, the script host
# (script/host/) stands above the UI; an application uses anything.
LAYERS = {
    "platform": ("platform/", []),
    "platform/net": ("platform/net/", ["platform"]),
    "platform/soap": ("platform/soap/", ["platform", "platform/net"]),
    "foundation/core": ("foundation/core/", ["platform"]),
    "foundation/archive": ("foundation/archive/", ["platform", "foundation/core"]),
    "foundation/xml": ("foundation/xml/", ["platform", "foundation/core"]),
    "foundation/net": ("foundation/net/", ["platform", "platform/net", "foundation/core"]),
    "foundation/widgets": ("foundation/widgets/", PLATFORM + FOUNDATION[:4]),
    "workbook": ("workbook/", PLATFORM),
    "script": ("script/", PLATFORM),
    "data": ("data/", PLATFORM + FOUNDATION),
    "ui": ("ui/", PLATFORM + FOUNDATION + ["data", "workbook", "script"]),
    "script/host": ("script/host/", PLATFORM + FOUNDATION + ["data", "workbook", "script", "ui"]),
    "edocument": ("edocument/", PLATFORM + FOUNDATION + ["data", "workbook", "script", "ui"]),
    "installer": ("installer/", PLATFORM + FOUNDATION + ["data", "workbook", "script", "ui", "script/host", "edocument"]),
}

# Folders that are no library: tests, benchmarks and tools may use every layer.
NOT_LAYERS = {"tests", "bench", "tools", "cmake"}
# A source file directly in foundation/ would belong to no layer.
UMBRELLAS = {"foundation"}

# Libraries the lower layers may not link, whatever links them: the UI and Qt's network.
UI = {"Qt6::Widgets", "Qt6::Gui"}
NOT_LINKED = {
    "platform": UI | {"Qt6::Network"},
    "platform/net": UI | {"Qt6::Network"},
    "foundation/core": UI | {"Qt6::Network"},
    "foundation/archive": UI | {"Qt6::Network"},
    "foundation/xml": UI | {"Qt6::Network"},
    "foundation/net": UI,
}
# libcurl is linked by platform/net only, which holds the one HTTP policy; every other HTTP client
# reaches it through qz_net.
CURL = re.compile(r"curl", re.IGNORECASE)
CURL_LAYERS = {"platform/net"}

# Layers whose units must not include each other in a circle.
ACYCLIC = {*PLATFORM, *FOUNDATION}

SOURCE = re.compile(r"\.(h|hpp|cpp|cc|in)$")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def layer_of(path):
    best = None
    for name, (prefix, _) in LAYERS.items():
        if path.startswith(prefix) and (best is None or len(prefix) > len(LAYERS[best][0])):
            best = name
    return best


def allowed(layer):
    return {layer, *LAYERS[layer][1]}


def sources(root):
    for top in sorted(os.listdir(root)):
        folder = os.path.join(root, top)
        if not os.path.isdir(folder) or top.startswith(".") or top.startswith("build") or top in NOT_LAYERS:
            continue
        for dirpath, dirnames, filenames in os.walk(folder):
            dirnames.sort()
            for name in sorted(filenames):
                if SOURCE.search(name):
                    yield os.path.relpath(os.path.join(dirpath, name), root).replace(os.sep, "/")


def resolve(root, path, included):
    """The included file relative to the root: as written from the root, else next to the includer."""
    for candidate in (included, os.path.join(os.path.dirname(path), included)):
        candidate = os.path.normpath(candidate).replace(os.sep, "/")
        if os.path.isfile(os.path.join(root, candidate)):
            return candidate
    return None


def unit(path):
    return os.path.splitext(path)[0]


def cycles(graph):
    """The strongly connected components with more than one unit (Tarjan)."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for nxt in graph.get(node, ()):
            if nxt not in index:
                visit(nxt)
                low[node] = min(low[node], low[nxt])
            elif nxt in on_stack:
                low[node] = min(low[node], index[nxt])
        if low[node] == index[node]:
            component = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                component.append(member)
                if member == node:
                    break
            if len(component) > 1:
                found.append(sorted(component))

    sys.setrecursionlimit(10000)
    for node in sorted(graph):
        if node not in index:
            visit(node)
    return found


def check_includes(root):
    errors = []
    graph = {}
    for path in sources(root):
        layer = layer_of(path)
        if layer is None:
            top = path.split("/")[0]
            where = "directly in %s/ (put it in one of its layers)" % top if top in UMBRELLAS else \
                "in a folder the layer table of tools/check_layers.py does not list"
            errors.append("%s: %s" % (path, where))
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            text = f.read()
        for included in INCLUDE.findall(text):
            target = resolve(root, path, included)
            if target is None:
                continue
            if layer in ACYCLIC and layer_of(target) in ACYCLIC and unit(target) != unit(path):
                graph.setdefault(unit(path), set()).add(unit(target))
            target_layer = layer_of(target)
            if target_layer is None or target_layer in allowed(layer):
                continue
            errors.append('%s (%s) includes "%s" of %s, which is not below it' % (path, layer, included, target_layer))
    for component in cycles(graph):
        errors.append("units that include each other in a circle: %s" % ", ".join(component))
    return errors


def check_links(root, targets_file):
    errors = []
    targets = {}
    with open(targets_file, encoding="utf-8") as f:
        for line in f:
            if line.strip():
                name, folder, links = (line.rstrip("\n").split("\t") + [""])[:3]
                targets[name] = (folder, [link for link in links.split(";") if link])
    layers = {}
    for name, (folder, _) in targets.items():
        relative = os.path.relpath(folder, root).replace(os.sep, "/") + "/"
        layers[name] = layer_of(relative) if not relative.startswith("..") else None
    for name, (folder, links) in sorted(targets.items()):
        layer = layers[name]
        if layer is None:
            continue
        for link in links:
            if link in targets and layers[link] is not None and layers[link] not in allowed(layer):
                errors.append("%s (%s) links %s of %s, which is not below it" % (name, layer, link, layers[link]))
            if link in NOT_LINKED.get(layer, ()) or (CURL.search(link) and layer not in CURL_LAYERS):
                errors.append("%s (%s) links %s, which its layer may not use" % (name, layer, link))
    return errors


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", required=True)
    parser.add_argument("--targets")
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    errors = check_includes(root)
    if args.targets:
        errors += check_links(root, args.targets)
    for error in errors:
        print(error)
    if errors:
        print("%d layer violation(s); the table is in tools/check_layers.py" % len(errors))
        return 1
    print("layers: every include%s stays below its layer" % (" and link" if args.targets else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())
