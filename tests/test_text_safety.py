"""Text that XML cannot carry as it stands still reaches the reader unchanged."""
import pyarrow as pa
import pytest

import corvane
from workbook_check import open_workbook

AWKWARD = [
    "bell\x07 and nul\x00 inside",
    "carriage\r\nreturn",
    "tab\tand\nnewline",
    "_x0041_ looks like an escape",
    "first_name_x",
    "\x1b[31mansi\x1b[0m",
    "  padded  ",
    "\ufffe and \uffff",
]


@pytest.mark.parametrize("text", AWKWARD)
def test_cell_and_header_text_reads_back_unchanged(text):
    # Field names cross the C interface as C strings, so a NUL ends them there.
    header = text.replace("\x00", "")
    table = pa.table({header: pa.array([text, "plain"])})
    wb = open_workbook(corvane.write_sheet_arrow_to_bytes(table))
    assert wb.calamine_rows() == [[header], [text], ["plain"]]


def test_malformed_utf8_is_replaced_not_written():
    # pyarrow's cheap structural check does not look inside the bytes.
    data = pa.py_buffer(b"ok\xff\xfebad")
    offsets = pa.array([0, 2, 7], pa.int32()).buffers()[1]
    arr = pa.Array.from_buffers(pa.string(), 2, [None, offsets, data])
    wb = open_workbook(corvane.write_sheet_arrow_to_bytes(pa.table({"s": arr})))
    assert wb.calamine_rows() == [["s"], ["ok"], ["\ufffd\ufffdbad"]]


def test_sheet_name_with_control_character_is_refused():
    # Written, it would read back with U+FFFD in its place, and two names
    # differing only there would become one.
    with pytest.raises(OSError, match="^Validation error: Sheet name 'tab\x01name' contains invalid chars$"):
        corvane.write_sheet_arrow_to_bytes(pa.table({"a": [1]}), sheet_name="tab\x01name")
