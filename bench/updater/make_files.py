#!/usr/bin/env python3
"""Writes the benchmark's data: random sheet files, game files or one large file.

  make_files.py sheets DIR COUNT SIZE            sheet-00000 ... of SIZE random bytes each
  make_files.py change DIR COUNT SIZE SEED       rewrites COUNT of those sheets (some side by side);
                                                 prints the changed indices
  make_files.py files DIR COUNT TOTAL            COUNT files of about TOTAL/COUNT bytes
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
    else:
        sys.exit("unknown kind " + kind)


main()
