#!/usr/bin/env python3
"""Writes the C++ source of page_file_table: every file under the page folder, with its path
relative to that folder (backslashes, as the launcher writes it under page_folder) and its exact
bytes.

usage: make_page_files.py PAGE_FOLDER OUTPUT.cpp [FIRST_PATH ...]

The rows come in the order of the FIRST_PATH arguments (forward slashes), then every other file
under the folder in sorted order. A FIRST_PATH that names no file is an error, so the build
breaks rather than ship a page without it.
"""
import pathlib
import sys


def page_paths(folder, first):
    found = sorted(p.relative_to(folder).as_posix() for p in folder.rglob("*") if p.is_file())
    missing = [p for p in first if p not in found]
    if missing:
        sys.exit("make_page_files: missing page files: " + ", ".join(missing))
    return list(first) + [p for p in found if p not in first]


def byte_lines(data):
    for start in range(0, len(data), 24):
        yield "    " + "".join(f"{b},"for b in data[start:start + 24])


def wide_literal(path):
    # Page paths are plain ASCII names; anything else would need escaping here.
    if not path.isascii() or '"' in path or "\\" in path:
        sys.exit(f"make_page_files: page path not plain ASCII: {path}")
    return 'L"' + path.replace("/", "\\\\") + '"'


def main():
    folder = pathlib.Path(sys.argv[1])
    output = pathlib.Path(sys.argv[2])
    paths = page_paths(folder, sys.argv[3:])
    out = ["// Generated from the page's files at build time; edit the files, not this.",
           '#include "launcher/webview/page_files.h"', "", "namespace {", ""]
    for index, path in enumerate(paths):
        data = (folder / path).read_bytes()
        out.append(f"// {path}, {len(data)} bytes")
        out.append(f"constexpr unsigned char file_{index}[] = {{")
        out.extend(byte_lines(data) if data else ["    0,"])
        out.append("};")
        out.append("")
    out.append("constexpr page_file rows[] = {")
    for index, path in enumerate(paths):
        size = (folder / path).stat().st_size
        out.append(f"    {{{wide_literal(path)}, {{file_{index}, {size}}}}},")
    out += ["};", "", "}  // namespace", "",
            "constinit const std::span<const page_file> page_file_table{rows};", ""]
    text = "\n".join(out)
    if not output.exists() or output.read_text() != text:
        output.write_text(text)


if __name__ == "__main__":
    main()
