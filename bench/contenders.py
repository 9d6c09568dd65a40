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


def _corvane_sheets(num_threads: int, to_bytes: bool = False):
    # The same table as three sheets, generated side by side with num_threads >= 2;
    # into bytes, the time leaves out what the file system takes.
    def contender(table, out: Path):
        import corvane

        sheets = [{"data": table, "name": f"Sheet{n}"} for n in (1, 2, 3)]
        if not to_bytes:
            return None, lambda: corvane.write_sheets_arrow(sheets, str(out), num_threads)
        result = {}

        def write():
            result["bytes"] = corvane.write_sheets_arrow_to_bytes(sheets, num_threads)

        def after():
            out.write_bytes(result.pop("bytes"))

        return after, write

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


# ---------------------------------------------------------------- the report
# The same rows as a finished report: number formats on four columns, a bold
# header frozen in place, an auto filter, a table over the data, three
# conditional rules, a computed column beside the data (price times
# quantity, with its cached value), a total row of formulas under it and a
# hyperlink on every 20th row (10,000 of 200,000). The formulas, links and
# totals are prepared before the timed write, as a report program has them
# at hand; each writer then gets them in its own form.

REPORT_LINK_EVERY = 20
REPORT_FORMATS = {"amount": "#,##0.00", "price": "0.00", "day": "yyyy-mm-dd", "ts": "yyyy-mm-dd hh:mm:ss"}
REPORT_TOTAL_COLUMN = 10  # K, beside the ten data columns
# Columns (zero-based) the total row sums: amount, price, qty and the computed total.
REPORT_SUMMED = (3, 4, 8, REPORT_TOTAL_COLUMN)


def _letter(col: int) -> str:
    return "ABCDEFGHIJK"[col]


class ReportInputs:
    def __init__(self, table):
        self.rows = table.num_rows
        self.last = self.rows + 1  # sheet row of the last data row
        ids = table.column("id").to_pylist()
        price = table.column("price").to_pylist()
        qty = table.column("qty").to_pylist()
        self.names = table.column("name").to_pylist()
        self.formulas = [f"=E{i + 2}*I{i + 2}" for i in range(self.rows)]
        self.cached = [p * q for p, q in zip(price, qty)]
        self.links = [(i, f"https://example.com/customers/{ids[i]}") for i in range(0, self.rows, REPORT_LINK_EVERY)]
        column_sums = {3: sum(table.column("amount").to_pylist()), 4: sum(price), 8: sum(qty),
                       REPORT_TOTAL_COLUMN: sum(self.cached)}
        self.totals = [(c, f"=SUM({_letter(c)}2:{_letter(c)}{self.last})", column_sums[c]) for c in REPORT_SUMMED]


def corvane_report(table, out: Path):
    import corvane

    inputs = ReportInputs(table)
    last = inputs.last
    formulas = [(i + 2, REPORT_TOTAL_COLUMN, f, repr(v)) for i, (f, v) in enumerate(zip(inputs.formulas, inputs.cached))]
    formulas += [(last + 1, c, f, repr(v)) for c, f, v in inputs.totals]
    options = dict(
        column_formats=REPORT_FORMATS,
        styled_headers=True,
        freeze_rows=1,
        auto_filter=True,
        tables=[{"name": "Report", "start_row": 1, "start_col": 0}],
        conditional_formats=[
            {"start_row": 2, "start_col": 3, "end_row": last, "end_col": 3, "rule_type": "cell_value",
             "operator": "less_than", "value": "0"},
            {"start_row": 2, "start_col": 8, "end_row": last, "end_col": 8, "rule_type": "data_bar", "color": "FF638EC6"},
            {"start_row": 2, "start_col": 4, "end_row": last, "end_col": 4, "rule_type": "color_scale",
             "min_color": "FFF8696B", "max_color": "FF63BE7B"},
        ],
        formulas=formulas,
        hyperlinks=[(i + 2, 1, url, inputs.names[i]) for i, url in inputs.links],
    )
    return None, lambda: corvane.write_sheet_arrow(table, str(out), **options)


def xlsxwriter_report(table, out: Path):
    import xlsxwriter

    inputs = ReportInputs(table)
    columns = _python_columns(table)
    names = table.column_names
    rows, last = inputs.rows, inputs.last
    links = dict(inputs.links)

    def write():
        book = xlsxwriter.Workbook(str(out), {"constant_memory": True})
        sheet = book.add_worksheet()
        bold = book.add_format({"bold": True})
        red = book.add_format({"bold": True, "font_color": "#FF0000"})
        formats = [book.add_format({"num_format": REPORT_FORMATS[n]}) if n in REPORT_FORMATS else None for n in names]
        # Tables are not available in constant_memory mode; the sheet's own
        # filter stands in for the table's.
        sheet.freeze_panes(1, 0)
        sheet.autofilter(0, 0, rows, 9)
        sheet.conditional_format(1, 3, rows, 3, {"type": "cell", "criteria": "<", "value": 0, "format": red})
        sheet.conditional_format(1, 8, rows, 8, {"type": "data_bar", "bar_color": "#638EC6"})
        sheet.conditional_format(1, 4, rows, 4, {"type": "2_color_scale", "min_color": "#F8696B",
                                                 "max_color": "#63BE7B"})
        for c, name in enumerate(names):
            sheet.write_string(0, c, name, bold)
        ids, name, city, amount, price, flag, day, ts, qty, note = columns
        money, two, date_format, time_format = formats[3], formats[4], formats[6], formats[7]
        formulas, cached = inputs.formulas, inputs.cached
        write_number, write_string = sheet.write_number, sheet.write_string
        write_boolean, write_datetime = sheet.write_boolean, sheet.write_datetime
        write_formula, write_url = sheet.write_formula, sheet.write_url
        for i in range(rows):
            r = i + 1
            write_number(r, 0, ids[i])
            url = links.get(i)
            if url is None:
                write_string(r, 1, name[i])
            else:
                write_url(r, 1, url, string=name[i])
            write_string(r, 2, city[i])
            write_number(r, 3, amount[i], money)
            write_number(r, 4, price[i], two)
            write_boolean(r, 5, flag[i])
            write_datetime(r, 6, day[i], date_format)
            write_datetime(r, 7, ts[i], time_format)
            write_number(r, 8, qty[i])
            if note[i] is not None:
                write_string(r, 9, note[i])
            write_formula(r, REPORT_TOTAL_COLUMN, formulas[i], None, cached[i])
        for c, formula, value in inputs.totals:
            write_formula(last, c, formula, formats[c] if c < len(formats) else None, value)
        book.close()

    return (lambda: {"note": "no table: not available in constant_memory mode"}), write


class Unavailable(Exception):
    """The contender cannot run on this machine (not installed, not built)."""


CONTENDERS: dict[str, Callable[[Any, Path], tuple]] = {
    "corvane": corvane_file,
    "corvane-bytes": corvane_bytes,
    "corvane-3-sheets-t1": _corvane_sheets(1),
    "corvane-3-sheets-t2": _corvane_sheets(2),
    "corvane-3-sheets-t2-bytes": _corvane_sheets(2, to_bytes=True),
    "corvane-report": corvane_report,
    "xlsxwriter": _xlsxwriter_constant_memory(1),
    "xlsxwriter-3-sheets": _xlsxwriter_constant_memory(3),
    "xlsxwriter-report": xlsxwriter_report,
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
