#!/usr/bin/env python3
"""Writes src/common/upper_case_table.h: the one-to-one upper-case mapping of UTF-16 code units
that Windows applies when it compares file names (no locale, no expansion such as "ß" -> "SS").

Usage: tools/text/make_upper_table.py > src/common/upper_case_table.h

Runs of code units share one distance to their upper-case form and one step between members, so
the table stays at a few hundred rows instead of a thousand pairs."""

import unicodedata


def pairs():
    for unit in range(0x10000):
        if 0xD800 <= unit <= 0xDFFF:
            continue
        upper = chr(unit).upper()
        if len(upper) == 1 and ord(upper) != unit and ord(upper) < 0x10000:
            yield unit, ord(upper)


def runs():
    found = []
    for unit, upper in pairs():
        delta = upper - unit
        if found:
            first, count, last_delta, step = found[-1]
            last = first + (count - 1) * step
            if last_delta == delta and ((count == 1 and unit - last in (1, 2)) or (count > 1 and unit - last == step)):
                found[-1] = (first, count + 1, delta, unit - last)
                continue
        found.append((unit, 1, delta, 1))
    return found


def main():
    print("#pragma once")
    print("// Made by tools/text/make_upper_table.py from Unicode %s; do not edit." % unicodedata.unidata_version)
    print("// {first unit, units in the run, distance to the upper-case form, step between units}")
    print()
    print("#include <cstdint>")
    print()
    print("struct upper_case_run {")
    print("    std::uint16_t first;")
    print("    std::uint16_t count;")
    print("    std::int32_t delta;")
    print("    std::uint16_t step;")
    print("};")
    print()
    print("// clang-format off")
    print("inline constexpr upper_case_run upper_case_runs[] = {")
    for first, count, delta, step in runs():
        print("    {0x%04X, %d, %d, %d}," % (first, count, delta, step))
    print("};")
    print("// clang-format on")


main()
