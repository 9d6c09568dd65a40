"""The contenders of the benchmark, each run in a process of its own.

    python bench/contenders.py NAME DATA.arrow OUTPUT.xlsx

loads the table, lets the contender put it into the form its users hold
(Python lists, a pandas or polars frame: not timed), then times the write
alone and prints one JSON line: seconds, resident memory just before the
write and the peak during it (the kernel's high-water mark, reset before the
write), and anything the contender wants to say about itself.
"""

from __future__ import annotations

import gc
import json
import os
import sys
import time
from pathlib import Path
from typing import Any, Callable

sys.path.insert(0, str(Path(__file__).resolve().parent))

import data  # noqa: E402


def _status_bytes(key: str) -> int:
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith(key):
                return int(line.split()[1]) * 1024
    return -1


def _reset_peak() -> None:
    try:
        with open("/proc/self/clear_refs", "w") as f:
            f.write("5")
    except OSError:
        pass  # then the peak includes loading the data


def _python_columns(table) -> list[list]:
    return [table.column(i).to_pylist() for i in range(table.num_columns)]


# ---------------------------------------------------------------- corvane


def corvane_file(table, out: Path):
    import corvane

    return None, lambda: corvane.write_sheet_arrow(table, str(out))


def corvane_bytes(table, out: Path):
    import corvane

    result = {}

    def write():
        result["bytes"] = corvane.write_sheet_arrow_to_bytes(table)

    def after():
        out.write_bytes(result.pop("bytes"))

    return after, write


def _corvane_sheets(num_threads: int):
    # The same table as three sheets, generated side by side with num_threads >= 2.
    def contender(table, out: Path):
        import corvane

        sheets = [{"data": table, "name": f"Sheet{n}"} for n in (1, 2, 3)]
        return None, lambda: corvane.write_sheets_arrow(sheets, str(out), num_threads)

    return contender


# ---------------------------------------------------------------- others


def _xlsxwriter_constant_memory(sheets: int):
    def contender(table, out: Path):
        import xlsxwriter

        columns = _python_columns(table)
        names = table.column_names
        rows = table.num_rows

        def write():
            book = xlsxwriter.Workbook(str(out), {"constant_memory": True})
            date_format = book.add_format({"num_format": "yyyy-mm-dd"})
            time_format = book.add_format({"num_format": "yyyy-mm-dd hh:mm:ss"})
            for _ in range(sheets):
                sheet = book.add_worksheet()
                for c, name in enumerate(names):
                    sheet.write_string(0, c, name)
                ids, name, city, amount, price, flag, day, ts, qty, note = columns
                write_number, write_string = sheet.write_number, sheet.write_string
                write_boolean, write_datetime = sheet.write_boolean, sheet.write_datetime
                for i in range(rows):
                    r = i + 1
                    write_number(r, 0, ids[i])
                    write_string(r, 1, name[i])
                    write_string(r, 2, city[i])
                    write_number(r, 3, amount[i])
                    write_number(r, 4, price[i])
                    write_boolean(r, 5, flag[i])
                    write_datetime(r, 6, day[i], date_format)
                    write_datetime(r, 7, ts[i], time_format)
                    write_number(r, 8, qty[i])
                    if note[i] is not None:
                        write_string(r, 9, note[i])
            book.close()

        return None, write

    return contender


def polars_write_excel(table, out: Path):
    import polars as pl

    frame = pl.from_arrow(table)
    return None, lambda: frame.write_excel(str(out))


def pandas_to_excel(table, out: Path):
    import pandas as pd

    frame = table.to_pandas()
    info = {}

    def write():
        with pd.ExcelWriter(str(out)) as writer:
            frame.to_excel(writer, index=False)
            info["engine"] = writer.engine

    return (lambda: {"note": f"engine {info.get('engine')}"}), write


def openpyxl_write_only(table, out: Path):
    import openpyxl

    header = table.column_names
    rows = list(zip(*_python_columns(table)))

    def write():
        book = openpyxl.Workbook(write_only=True)
        sheet = book.create_sheet()
        sheet.append(header)
        for row in rows:
            sheet.append(row)
        book.save(str(out))

    return None, write


def pyexcelerate(table, out: Path):
    from pyexcelerate import Workbook

    rows = [table.column_names] + [list(r) for r in zip(*_python_columns(table))]

    def write():
        book = Workbook()
        book.new_sheet("Sheet1", data=rows)
        book.save(str(out))

    return None, write


class Unavailable(Exception):
    """The contender cannot run on this machine (not installed, not built)."""


CONTENDERS: dict[str, Callable[[Any, Path], tuple]] = {
    "corvane": corvane_file,
    "corvane-bytes": corvane_bytes,
    "corvane-3-sheets-t1": _corvane_sheets(1),
    "corvane-3-sheets-t2": _corvane_sheets(2),
    "xlsxwriter": _xlsxwriter_constant_memory(1),
    "xlsxwriter-3-sheets": _xlsxwriter_constant_memory(3),
    "polars": polars_write_excel,
    "pandas": pandas_to_excel,
    "openpyxl": openpyxl_write_only,
    "pyexcelerate": pyexcelerate,
}


def main() -> int:
    name, data_path, out = sys.argv[1], Path(sys.argv[2]), Path(sys.argv[3])
    table = data.load_table(data_path)
    try:
        after, write = CONTENDERS[name](table, out)
    except (ImportError, Unavailable) as e:
        print(json.dumps({"unavailable": str(e) or type(e).__name__}))
        return 0
    gc.collect()
    _reset_peak()
    base = _status_bytes("VmRSS:")
    start = time.perf_counter()
    write()
    seconds = time.perf_counter() - start
    peak = _status_bytes("VmHWM:")
    result = {"seconds": seconds, "rss_base": base, "rss_peak": peak}
    if after is not None:
        extra = after()
        if isinstance(extra, dict):
            result.update(extra)
    print(json.dumps(result))
    return 0


if __name__ == "__main__":
    sys.exit(main())
