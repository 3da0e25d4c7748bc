#!/usr/bin/env python3
"""Writes the benchmark's data: random sheet files, game files or one large file.

  make_files.py sheets DIR COUNT SIZE            sheet-00000 ... of SIZE random bytes each
  make_files.py change DIR COUNT SIZE SEED       rewrites COUNT of those sheets (some side by side);
                                                 prints the changed indices
  make_files.py files DIR COUNT TOTAL            COUNT files of about TOTAL/COUNT bytes
  make_files.py tree DIR COUNT SEED              COUNT small files (200 to 2,000 bytes) one to eight
                                                 folders deep, about 40 to a folder
  make_files.py tree-change DIR COUNT SEED       rewrites COUNT of those files, scattered (some side
                                                 by side); prints their total bytes
"""
import os
import random
import sys


def write_random(path, size):
    with open(path, "wb") as out:
        left = size
        while left > 0:
            piece = min(left, 1 << 22)
            out.write(os.urandom(piece))
            left -= piece


def changed_indices(count, total, seed):
    # Mostly lone sheets, and a few pairs and triples side by side, as a real release changes them.
    rng = random.Random(seed)
    chosen = set()
    while len(chosen) < count:
        start = rng.randrange(total)
        for i in range(start, min(total, start + rng.choice([1, 1, 1, 2, 3]))):
            if len(chosen) < count:
                chosen.add(i)
    return sorted(chosen)


def tree_path(i):
    # Depth 1 to 8 by the file's number; the folders of one depth fan out by 7, so a folder holds
    # about 40 files beside its sub-folders.
    depth = 1 + i % 8
    parts = ["d%d" % ((i // (40 * 7 ** k)) % 7) for k in range(depth)]
    return os.path.join(*parts, "file-%06d.bin" % i)


def tree_paths(count):
    return [tree_path(i) for i in range(count)]


def main():
    kind, folder = sys.argv[1], sys.argv[2]
    os.makedirs(folder, exist_ok=True)
    if kind == "sheets":
        count, size = int(sys.argv[3]), int(sys.argv[4])
        for i in range(count):
            write_random(os.path.join(folder, "sheet-%05d" % i), size)
    elif kind == "change":
        count, size, seed = int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
        total = len([n for n in os.listdir(folder) if n.startswith("sheet-")])
        indices = changed_indices(count, total, seed)
        for i in indices:
            write_random(os.path.join(folder, "sheet-%05d" % i), size)
        print(" ".join(str(i) for i in indices))
    elif kind == "files":
        count, total = int(sys.argv[3]), int(sys.argv[4])
        for i in range(count):
            write_random(os.path.join(folder, "file-%04d.bin" % i), total // count + (1 if i < total % count else 0))
    elif kind == "tree":
        count, seed = int(sys.argv[3]), int(sys.argv[4])
        rng = random.Random(seed)
        for path in tree_paths(count):
            full = os.path.join(folder, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "wb") as out:
                out.write(rng.randbytes(rng.randrange(200, 2001)))
    elif kind == "tree-change":
        count, seed = int(sys.argv[3]), int(sys.argv[4])
        paths = tree_paths(len([1 for _, _, names in os.walk(folder) for n in names if n.startswith("file-")]))
        rng = random.Random(seed)
        changed = 0
        for i in changed_indices(count, len(paths), seed):
            full = os.path.join(folder, paths[i])
            size = os.path.getsize(full)
            with open(full, "wb") as out:
                out.write(rng.randbytes(size))
            changed += size
        print(changed)
    else:
        sys.exit("unknown kind " + kind)


main()
