#!/usr/bin/env python3
"""Writes src/xml/unicode_props_table.h: sorted code-point ranges of the Unicode
Alphabetic and White_Space properties, read from the Unicode Character Database
that Debian's unicode-data package installs under /usr/share/unicode.

Usage: scripts/gen_unicode_props.py [UCD directory] [output header]
"""
from __future__ import annotations

import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
DEFAULT_UCD = pathlib.Path("/usr/share/unicode")
DEFAULT_OUT = ROOT / "src" / "xml" / "unicode_props_table.h"

LINE = re.compile(r"^([0-9A-F]{4,6})(?:\.\.([0-9A-F]{4,6}))?\s*;\s*(\w+)\s*(?:#.*)?$")
VERSION = re.compile(r"^#\s*\w+-(\d+\.\d+\.\d+)\.txt")


def read_property(path: pathlib.Path, prop: str) -> tuple[str, list[tuple[int, int]]]:
    version = None
    ranges = []
    for line in path.read_text(encoding="utf-8").splitlines():
        if version is None and (m := VERSION.match(line)):
            version = m.group(1)
        m = LINE.match(line)
        if m and m.group(3) == prop:
            first = int(m.group(1), 16)
            last = int(m.group(2), 16) if m.group(2) else first
            ranges.append((first, last))
    if version is None or not ranges:
        sys.exit(f"{path}: no version line or no {prop} entries")
    return version, merge(ranges)


def merge(ranges: list[tuple[int, int]]) -> list[tuple[int, int]]:
    out: list[tuple[int, int]] = []
    for first, last in sorted(ranges):
        if out and first <= out[-1][1] + 1:
            out[-1] = (out[-1][0], max(out[-1][1], last))
        else:
            out.append((first, last))
    return out


def table(name: str, ranges: list[tuple[int, int]]) -> str:
    rows = [f"    {{0x{a:04X}, 0x{b:04X}}}," for a, b in ranges]
    return f"inline constexpr CodePointRange {name}[] = {{\n" + "\n".join(rows) + "\n};\n"


def main() -> None:
    ucd = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else DEFAULT_UCD
    out = pathlib.Path(sys.argv[2]) if len(sys.argv) > 2 else DEFAULT_OUT
    v_alpha, alphabetic = read_property(ucd / "DerivedCoreProperties.txt", "Alphabetic")
    v_space, white_space = read_property(ucd / "PropList.txt", "White_Space")
    if v_alpha != v_space:
        sys.exit(f"version mismatch: {v_alpha} vs {v_space}")
    text = (
        "#pragma once\n"
        f"// Unicode {v_alpha} Alphabetic and White_Space properties as sorted, disjoint,\n"
        "// inclusive code-point ranges (DerivedCoreProperties.txt and PropList.txt).\n"
        "// Generated data: do not edit. Regenerate with Debian's unicode-data package\n"
        "// installed: python3 scripts/gen_unicode_props.py\n"
        "\n"
        "namespace corvane::unicode_props {\n"
        "\n"
        "struct CodePointRange {\n"
        "    char32_t first;\n"
        "    char32_t last;\n"
        "};\n"
        "\n"
        + table("kAlphabetic", alphabetic)
        + "\n"
        + table("kWhiteSpace", white_space)
        + "\n"
        "}  // namespace corvane::unicode_props\n"
    )
    out.write_text(text, encoding="utf-8")


if __name__ == "__main__":
    main()
