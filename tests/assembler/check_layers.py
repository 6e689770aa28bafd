#!/usr/bin/env python3
"""Fails when a folder of the assembler includes a folder above it.

The folders of assembler/ form layers, from the ground up: a file may include
headers of its own folder and of the folders below it, never of one above.
Every `#include "folder/..."` of assembler/ is read; an include of a folder
that is not a layer fails as well, so that a new folder gets a place in the
order. Prints each offending include and exits with status 1.

Usage: check_layers.py ASSEMBLER_DIR
"""

import os
import re
import sys

sys.dont_write_bytecode = True

LAYERS = ["base", "language", "source", "symbols", "encoder", "statements", "output", "driver"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/[^"]*"')


def check(root):
    problems = []
    for folder in sorted(os.listdir(root)):
        path = os.path.join(root, folder)
        if not os.path.isdir(path):
            continue
        if folder not in LAYERS:
            problems.append("%s: folder has no place in the layer order" % folder)
            continue
        level = LAYERS.index(folder)
        for name in sorted(os.listdir(path)):
            if not name.endswith((".cpp", ".hpp")):
                continue
            with open(os.path.join(path, name), encoding="utf-8") as f:
                for number, line in enumerate(f, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    target = match.group(1)
                    where = "%s/%s:%d" % (folder, name, number)
                    if target not in LAYERS:
                        problems.append("%s: includes unknown folder %s" % (where, target))
                    elif LAYERS.index(target) > level:
                        problems.append("%s: %s includes the higher folder %s"
                                        % (where, folder, target))
    return problems


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip().splitlines()[-1])
    problems = check(sys.argv[1])
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
