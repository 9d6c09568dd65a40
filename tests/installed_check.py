"""Run by tests/test_wheel.py with the interpreter of a venv that holds the installed wheel.

Usage: python installed_check.py REPO_ROOT WORK_DIR

Runs the README's first example and examples/every_option.py in WORK_DIR and
reads every workbook back with openpyxl; then checks that the Deflate library
the process loaded is the one inside the wheel. Prints "ok" when all holds.
"""
import os
import re
import sys
import sysconfig
import zipfile
from pathlib import Path

import openpyxl

import corvane

root, work = Path(sys.argv[1]), Path(sys.argv[2])
os.chdir(work)
site = Path(sysconfig.get_paths()["platlib"]).resolve()
assert Path(corvane.__file__).resolve().parent == site, corvane.__file__

readme = (root / "README.md").read_text()
first_example = re.search(r"```python\n(.*?)```", readme, re.S).group(1)
exec(compile(first_example, "README.md", "exec"), {})
book = openpyxl.load_workbook("report.xlsx")
assert [c.value for c in book.active[1]] == ["city", "amount"] and book.active["B2"].number_format == "$#,##0.00"
assert openpyxl.load_workbook("book.xlsx").sheetnames == ["Cities", "First"]

sys.path.insert(0, str(root / "examples"))
import every_option  # noqa: E402

out = work / "every"
out.mkdir()
every_option.write_all(out)

report = openpyxl.load_workbook(out / "report.xlsx")["Report"]
assert report["A1"].value == "Sales, January 2024"
assert [str(r) for r in report.merged_cells.ranges] == ["A1:F1"]
assert [c.value for c in report[2]] == ["city", "amount", "units", "day", "paid", "note"]
assert report["A2"].font.b and report["A1"].font.sz == 14 and report["A1"].alignment.wrap_text
assert report["A3"].value == "Oslo" and report["A3"].hyperlink.target == "https://example.com/cities/oslo"
assert report["B3"].number_format == "$#,##0.00" and report["D3"].is_date
assert report["B9"].value == "=SUM(B3:B8)" and report["B9"].fill.fgColor.rgb == "FFFFF2CC"
assert report["B9"].border.top.style == "double" and report["A9"].alignment.textRotation == 45
assert report.freeze_panes == "B3" and report.auto_filter.ref
assert sorted(v.type for v in report.data_validations.dataValidation) == ["decimal", "list", "textLength", "whole"]
assert sorted(r.type for cf in report.conditional_formatting for r in cf.rules) == [
    "cellIs", "colorScale", "dataBar", "top10"]
assert len(report._charts) == 2  # pictures openpyxl reads only with an imaging library: count the parts
assert len([n for n in zipfile.ZipFile(out / "report.xlsx").namelist() if n.startswith("xl/media/")]) == 2
assert report.sheet_view.showGridLines is False and report.sheet_view.zoomScale == 120
assert report.sheet_properties.tabColor.rgb == "FF1F4E79" and report.sheet_format.defaultRowHeight == 16.5
assert report.column_dimensions["E"].hidden and report.row_dimensions[8].hidden
assert report.row_dimensions[1].height == 28
assert (out / "report.xlsx").read_bytes() == (out / "report_bytes.xlsx").read_bytes()

sheets = openpyxl.load_workbook(out / "sheets.xlsx")
assert sheets.sheetnames == ["Table", "RTL"]
assert list(sheets["Table"].tables.items()) == [("Sales", "A1:F7")] and sheets["RTL"].sheet_view.rightToLeft
assert openpyxl.load_workbook(out / "sheets_bytes.xlsx").sheetnames == ["Sheet1", "Head"]
plain = openpyxl.load_workbook(out / "plain.xlsx")["Plain"]
assert [c.value for c in plain["A"]] == ["city", "Oslo", "Kyoto", None] and len(plain._charts) == 1
assert openpyxl.load_workbook(out / "plain_sheets.xlsx").sheetnames == ["First", "Sheet2"]

loaded = {line.split()[-1] for line in open("/proc/self/maps") if "libisal" in line}
assert loaded and all(Path(p).resolve().parent == site / "corvane.libs" for p in loaded), loaded
print("ok")
