"""The ZIP container and package-level parts, seen through Python's zipfile and two readers."""
import io
import os
import zipfile

import pyarrow as pa
import pytest
from lxml import etree

import corvane
from workbook_check import PACKAGE_PARTS, assert_matches_arrow, open_workbook

REL_NS = "{http://schemas.openxmlformats.org/package/2006/relationships}"
MAIN_NS = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
R_ID = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}id"


@pytest.fixture
def table() -> pa.Table:
    n = 20_000
    return pa.table(
        {
            "id": pa.array(range(n), pa.int64()),
            "label": pa.array([f"row {i} & <more>" for i in range(n)]),
            "value": pa.array([i * 0.25 for i in range(n)], pa.float64()),
        }
    )


def assert_fixed_entry_fields(raw: bytes) -> None:
    for info in zipfile.ZipFile(io.BytesIO(raw)).infolist():
        assert info.flag_bits == 0x0800, info.filename
        assert info.compress_type == zipfile.ZIP_DEFLATED, info.filename
        assert info.date_time == (1980, 0, 0, 0, 0, 0), info.filename  # time and date fields 0
        assert info.external_attr == 0x81A40000, info.filename
        assert info.create_system == 3 and info.create_version == 62, info.filename
        assert info.extract_version == 20, info.filename
        assert info.extra == b"" and info.comment == b"", info.filename


def test_one_sheet_package_fields_and_contents(table):
    raw = corvane.write_sheet_arrow_to_bytes(table)
    book = open_workbook(raw)
    assert sorted(book.names) == sorted(PACKAGE_PARTS + ["xl/worksheets/sheet1.xml"])
    assert_fixed_entry_fields(raw)
    # No data descriptors, no ZIP64, no archive comment: the archive ends with the bare end record.
    assert raw[-22:-18] == b"PK\x05\x06" and raw[-2:] == b"\x00\x00"
    assert book.openpyxl_book.sheetnames == ["Sheet1"]
    assert_matches_arrow(book.calamine_rows(), table)


def test_file_and_bytes_variants_are_byte_identical(table, tmp_path):
    path = tmp_path / "book.xlsx"
    assert corvane.write_sheet_arrow(table, str(path), sheet_name="Data") is None
    raw = corvane.write_sheet_arrow_to_bytes(table, sheet_name="Data")
    assert path.read_bytes() == raw
    # Nothing of the moment of writing ends up in the output.
    assert corvane.write_sheet_arrow_to_bytes(table, sheet_name="Data") == raw
    # An existing file is replaced, not appended to.
    corvane.write_sheet_arrow(table, str(path), sheet_name="Data")
    assert path.read_bytes() == raw


def test_missing_directory_fails_and_creates_nothing(table, tmp_path):
    target = tmp_path / "missing" / "deeper" / "book.xlsx"
    with pytest.raises(OSError) as info:
        corvane.write_sheet_arrow(table, str(target))
    assert str(info.value) == f"[Errno 2] IO error: No such file or directory: {str(target)!r}"
    assert list(tmp_path.iterdir()) == []


def test_directory_as_target_fails(table, tmp_path):
    with pytest.raises(IsADirectoryError, match=r"^\[Errno 21\] IO error: Is a directory: "):
        corvane.write_sheet_arrow(table, str(tmp_path))


def test_escaped_sheet_name_round_trips():
    t = pa.table({"a": [1, 2]})
    book = open_workbook(corvane.write_sheet_arrow_to_bytes(t, sheet_name="A&B <1>"))
    assert 'name="A&amp;B &lt;1&gt;"' in book.text("xl/workbook.xml")
    assert "<vt:lpstr>A&amp;B &lt;1&gt;</vt:lpstr>" in book.text("docProps/app.xml")
    assert book.openpyxl_book.sheetnames == ["A&B <1>"]


@pytest.mark.parametrize("count", [2, 99, 100, 120])
def test_workbook_relationships_stay_unique_with_many_sheets(count):
    sheets = [{"data": pa.table({"n": [i]}), "name": f"S{i}"} for i in range(count)]
    raw = corvane.write_sheets_arrow_to_bytes(sheets)
    book = open_workbook(raw)
    assert_fixed_entry_fields(raw)
    rels = book.trees["xl/_rels/workbook.xml.rels"].findall(REL_NS + "Relationship")
    ids = [r.get("Id") for r in rels]
    assert len(ids) == len(set(ids)) == count + 1
    by_id = {r.get("Id"): r.get("Target") for r in rels}
    sheets_el = book.trees["xl/workbook.xml"].find(MAIN_NS + "sheets")
    targets = [by_id[s.get(R_ID)] for s in sheets_el]
    assert targets == [f"worksheets/sheet{n}.xml" for n in range(1, count + 1)]
    styles = [r for r in rels if r.get("Target") == "styles.xml"]
    assert len(styles) == 1
    assert styles[0].get("Id") == ("rId100" if count < 100 else f"rId{count + 1}")
    assert book.openpyxl_book.sheetnames == [f"S{i}" for i in range(count)]
    assert [book.calamine_rows(i)[1][0] for i in (0, count - 1)] == [0, count - 1]


def test_package_texts_are_single_lines(table):
    book = open_workbook(corvane.write_sheet_arrow_to_bytes(table))
    for name in PACKAGE_PARTS[:-1]:
        text = book.text(name)
        assert text.startswith('<?xml version="1.0" encoding="UTF-8"?><'), name
        assert "\n" not in text, name
        etree.fromstring(book.parts[name])
