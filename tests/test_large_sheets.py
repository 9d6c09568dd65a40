"""Sheets larger than one chunk: their text is generated, compressed and laid
out piece by piece, and must read back exactly, the same on every call, with a
failure late in the sheet leaving nothing behind."""

from __future__ import annotations

import base64
import datetime as dt
import io
import os
import random
import subprocess
import sys
import zipfile

import pyarrow as pa
import pytest

import corvane
from workbook_check import assert_matches_arrow, open_workbook, same_archive

ROWS = 30_000  # about 3 MiB of sheet text: several chunks


def _table(rows: int = ROWS) -> pa.Table:
    words = ["plain", "a & b", " padded ", "", "x<y", "caf\u00e9", "it's", None]
    return pa.table(
        {
            "id": pa.array(range(rows), pa.int64()),
            "word": pa.array([words[i % len(words)] for i in range(rows)], pa.utf8()),
            "amount": pa.array([(i * 37 % 100_000) / 100 - 50 for i in range(rows)], pa.float64()),
            "day": pa.array([dt.date(2000, 1, 1) + dt.timedelta(days=i % 9000) for i in range(rows)]),
            "ts": pa.array(
                [dt.datetime(2020, 1, 1) + dt.timedelta(seconds=i * 7919) for i in range(rows)],
                pa.timestamp("us"),
            ),
            "flag": pa.array([i % 3 == 0 for i in range(rows)]),
        }
    )


@pytest.fixture(scope="module")
def table() -> pa.Table:
    return _table()


def test_large_sheet_reads_back_and_is_the_same_every_time(table, tmp_path):
    data = corvane.write_sheet_arrow_to_bytes(table)
    path = tmp_path / "big.xlsx"
    corvane.write_sheet_arrow(table, str(path))
    assert same_archive(path.read_bytes(), data)
    assert same_archive(corvane.write_sheet_arrow_to_bytes(table), data)

    sheet = zipfile.ZipFile(io.BytesIO(data)).getinfo("xl/worksheets/sheet1.xml")
    assert sheet.file_size > 3 * (1 << 20) // 2  # more than one chunk of text

    book = open_workbook(data)
    assert_matches_arrow(book.calamine_rows(), table)
    text = book.sheet_xml()
    assert text.startswith('<?xml version="1.0" encoding="UTF-8"?><worksheet ')
    assert text.endswith("</sheetData></worksheet>")
    assert f'<dimension ref="A1:F{ROWS + 1}"/>' in text


def test_bytes_of_a_large_archive_equal_the_file(tmp_path):
    # Text that hardly compresses: the archive is several times the stretch
    # in which the finished archive is handed over into the bytes object.
    rng = random.Random(5)
    cells = [base64.b64encode(rng.randbytes(600)).decode() for _ in range(40_000)]
    table = pa.table({"n": pa.array(range(len(cells)), pa.int32()), "blob": pa.array(cells, pa.utf8())})
    data = corvane.write_sheet_arrow_to_bytes(table)
    assert len(data) > 2 * (8 << 20)
    path = tmp_path / "blob.xlsx"
    corvane.write_sheet_arrow(table, str(path))
    assert same_archive(data, path.read_bytes())
    sheet = zipfile.ZipFile(io.BytesIO(data)).read("xl/worksheets/sheet1.xml").decode()
    assert sheet.count("<row ") == len(cells) + 1
    assert cells[0] in sheet and cells[-1] in sheet


def test_another_process_writes_the_same_bytes(table, tmp_path):
    # Another process places every buffer and compressor elsewhere in memory.
    out = tmp_path / "other.xlsx"
    script = (
        "import sys; sys.path.insert(0, sys.argv[1]);"
        "import corvane; from test_large_sheets import _table;"
        "open(sys.argv[2], 'wb').write(corvane.write_sheet_arrow_to_bytes(_table()))"
    )
    subprocess.run([sys.executable, "-c", script, os.path.dirname(__file__), str(out)], check=True)
    assert same_archive(out.read_bytes(), corvane.write_sheet_arrow_to_bytes(table))


@pytest.mark.parametrize("variant", ["file", "bytes"])
def test_failure_late_in_a_large_sheet_writes_nothing(variant, tmp_path):
    table = _table()
    days = table.column("day").cast(pa.int32()).to_pylist()
    days[-2] = 2**31 - 1  # far past the last supported year, after several chunks were compressed
    table = table.set_column(3, "day", pa.array(days, pa.int32()).cast(pa.date32()))
    path = tmp_path / "keep.xlsx"
    path.write_bytes(b"earlier contents")
    with pytest.raises(OSError, match=rf"^Validation error: Date out of range in cell D{len(days)} \(column 'day'\)$"):
        if variant == "file":
            corvane.write_sheet_arrow(table, str(path))
        else:
            corvane.write_sheet_arrow_to_bytes(table)
    assert path.read_bytes() == b"earlier contents"
