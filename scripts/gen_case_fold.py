#!/usr/bin/env python3
"""Writes src/xml/unicode_case_fold_table.h: the simple case folding of the
Unicode Character Database (CaseFolding.txt, statuses C and S) that Debian's
unicode-data package installs under /usr/share/unicode, as runs of code
points that fold by the same offset.

Usage: scripts/gen_case_fold.py [UCD directory] [output header]
"""
from __future__ import annotations

import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
DEFAULT_UCD = pathlib.Path("/usr/share/unicode")
DEFAULT_OUT = ROOT / "src" / "xml" / "unicode_case_fold_table.h"

LINE = re.compile(r"^([0-9A-F]{4,6});\s*([CS]);\s*([0-9A-F]{4,6});")
VERSION = re.compile(r"^#\s*CaseFolding-(\d+\.\d+\.\d+)\.txt")


def read_folding(path: pathlib.Path) -> tuple[str, list[tuple[int, int]]]:
    version = None
    pairs = []
    for line in path.read_text(encoding="utf-8").splitlines():
        if version is None and (m := VERSION.match(line)):
            version = m.group(1)
        if m := LINE.match(line):
            pairs.append((int(m.group(1), 16), int(m.group(3), 16)))
    if version is None or not pairs:
        sys.exit(f"{path}: no version line or no C/S entries")
    return version, sorted(pairs)


def runs(pairs: list[tuple[int, int]]) -> list[tuple[int, int, int, int]]:
    """(first, last, stride, delta): first, first + stride, ... last fold to cp + delta.
    A run of one code point has stride 1."""
    out: list[list[int]] = []
    for cp, folded in pairs:
        delta = folded - cp
        if out:
            first, last, stride, d = out[-1]
            step = cp - last
            if d == delta and step in (1, 2) and (first == last or step == stride):
                out[-1] = [first, cp, step, d]
                continue
        out.append([cp, cp, 1, delta])
    return [tuple(r) for r in out]


def main() -> None:
    ucd = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else DEFAULT_UCD
    out = pathlib.Path(sys.argv[2]) if len(sys.argv) > 2 else DEFAULT_OUT
    version, pairs = read_folding(ucd / "CaseFolding.txt")
    rows = [f"    {{0x{a:04X}, 0x{b:04X}, {s}, {d}}}," for a, b, s, d in runs(pairs)]
    text = (
        "#pragma once\n"
        f"// Unicode {version} simple case folding (CaseFolding.txt, statuses C and S)\n"
        "// as sorted, disjoint runs: first, first + stride, ... up to last fold to the\n"
        "// code point plus delta.\n"
        "// Generated data: do not edit. Regenerate with Debian's unicode-data package\n"
        "// installed: python3 scripts/gen_case_fold.py\n"
        "\n"
        "#include <cstdint>\n"
        "\n"
        "namespace corvane::unicode_case_fold {\n"
        "\n"
        "struct FoldRun {\n"
        "    char32_t first;\n"
        "    char32_t last;\n"
        "    uint8_t stride;\n"
        "    int32_t delta;\n"
        "};\n"
        "\n"
        "inline constexpr FoldRun kFoldRuns[] = {\n" + "\n".join(rows) + "\n};\n"
        "\n"
        "}  // namespace corvane::unicode_case_fold\n"
    )
    out.write_text(text, encoding="utf-8")


if __name__ == "__main__":
    main()
