"""Properties over the whole single-sheet API.

Whatever the table, the producer and the options, a call either raises one of
the documented exceptions or writes a workbook that parses strictly and gives
back exactly the input's values in openpyxl and python-calamine, at the rows
and columns the options put them.

The example budget is fixed and the search derandomised, so a run is
reproducible; CORVANE_HYPOTHESIS_EXAMPLES scales it (the sanitizer run uses
fewer). Later features add their own values and options to these strategies.
"""
from __future__ import annotations

import codecs
import datetime as dt
import decimal
import fractions
import io
import math
import os
import re
import tempfile
import warnings
import zipfile
from dataclasses import dataclass
from typing import Callable
from urllib.parse import quote

import numpy as np
import pyarrow as pa
import pytest
from hypothesis import HealthCheck, assume, event, given, note, settings
from hypothesis import strategies as st
from lxml import etree

import corvane
from workbook_check import open_workbook
from producers import ArrayOnly, StreamOnly

EXAMPLES = int(os.environ.get("CORVANE_HYPOTHESIS_EXAMPLES", "200"))
PROPERTY = settings(
    max_examples=EXAMPLES,
    deadline=None,
    derandomize=True,
    database=None,
    print_blob=True,
    suppress_health_check=[HealthCheck.too_slow, HealthCheck.data_too_large, HealthCheck.filter_too_much],
)

EPOCH = dt.datetime(1970, 1, 1)
# The spreadsheet calendar starts at 1900-01-01, and Python's dates end in 9999.
FIRST_READABLE = dt.datetime(1900, 1, 1)
LAST_READABLE = dt.datetime(9999, 12, 30)

# ---- text ------------------------------------------------------------------

# Pieces that XML cannot carry as they stand, or that look like its escapes.
AWKWARD_PIECES = [
    "\x00", "\x07", "\x1b", "\r", "\n", "\r\n", "\t", "\x7f", "\x85", "\ufffe", "\uffff",
    "_x0041_", "_x005F_", "_xD800_", "_X0041_", "_x41_", "_", "x",
    "&", "<", ">", '"', "'", "&amp;", "]]>", "  ", "\u2028", "\U0001F600", "é", "\u0301",
]

characters = st.characters(exclude_categories=("Cs",))
texts = st.lists(st.one_of(characters, st.sampled_from(AWKWARD_PIECES)), max_size=12).map("".join)
# Field names cross the C interface as C strings.
names = texts.map(lambda s: s.replace("\x00", ""))

_ESCAPE = re.compile(r"_x([0-9A-Fa-f]{4})_")


def ooxml_unescape(text: str) -> str:
    """What a conforming reader makes of cell text: openpyxl leaves _xHHHH_ as it is."""
    return _ESCAPE.sub(lambda m: chr(int(m.group(1), 16)), text)


# ---- column kinds ------------------------------------------------------------


@dataclass(frozen=True)
class Kind:
    """One Arrow type: how its values are drawn, turned into an array, and read back."""

    name: str
    arrow_type: pa.DataType
    values: st.SearchStrategy
    reads_as: str  # bool, int, float, datetime, time, duration, text, empty
    build: Callable[[list, pa.DataType], pa.Array] | None = None

    def __repr__(self) -> str:
        return self.name

    def array(self, values: list) -> pa.Array:
        if self.build:
            return self.build(values, self.arrow_type)
        return pa.array(values, self.arrow_type)


def _int_kind(t: pa.DataType) -> Kind:
    info = np.iinfo(t.to_pandas_dtype())
    return Kind(str(t), t, st.integers(int(info.min), int(info.max)), "int")


def _seconds(first: dt.datetime, last: dt.datetime) -> st.SearchStrategy:
    return st.integers(int((first - EPOCH).total_seconds()), int((last - EPOCH).total_seconds()))


def _scaled(per_second: int, first=FIRST_READABLE, last=LAST_READABLE):
    """Raw values of a unit with per_second ticks, sub-second part included."""
    return st.tuples(_seconds(first, last), st.integers(0, per_second - 1)).map(lambda p: p[0] * per_second + p[1])


_NS_FIRST, _NS_LAST = dt.datetime(1677, 9, 22), dt.datetime(2262, 4, 10)


def _timestamp_kind(unit: str, tz: str | None) -> Kind:
    per_second = {"s": 1, "ms": 1000, "us": 10**6, "ns": 10**9}[unit]
    first, last = (max(FIRST_READABLE, _NS_FIRST), _NS_LAST) if unit == "ns" else (FIRST_READABLE, LAST_READABLE)
    return Kind(f"ts_{unit}_{tz}", pa.timestamp(unit, tz), _scaled(per_second, first, last), "datetime")


def _from_ints(storage: pa.DataType):
    return lambda values, t: pa.array(values, storage).cast(t) if storage != t else pa.array(values, t)


def _dictionary(values, t):
    encoded = pa.array(values, t.value_type).dictionary_encode()
    return pa.DictionaryArray.from_arrays(encoded.indices.cast(t.index_type), encoded.dictionary)


def _unscaled(values, t):
    """Decimals from their unscaled integers, whatever pyarrow makes of the scale."""
    width = t.byte_width
    data = b"".join((v or 0).to_bytes(width, "little", signed=True) for v in values)
    validity = np.packbits(np.array([v is not None for v in values], dtype=bool), bitorder="little").tobytes()
    return pa.Array.from_buffers(t, len(values), [pa.py_buffer(validity), pa.py_buffer(data)])


def _decimal_kind(t: pa.DataType) -> Kind:
    limit = 10**t.precision - 1
    return Kind(str(t), t, st.integers(-limit, limit), "decimal", _unscaled)


_DAY_FIRST = (FIRST_READABLE - EPOCH).days
_DAY_LAST = (LAST_READABLE - EPOCH).days

PER_UNIT = {"s": 1, "ms": 10**3, "us": 10**6, "ns": 10**9}
KINDS = [
    Kind("bool", pa.bool_(), st.booleans(), "bool"),
    *[_int_kind(t) for t in (pa.int8(), pa.int16(), pa.int32(), pa.int64(), pa.uint8(), pa.uint16(), pa.uint32(), pa.uint64())],
    Kind("f32", pa.float32(), st.floats(width=32), "float"),
    Kind("f64", pa.float64(), st.floats(), "float"),
    Kind("d32", pa.date32(), st.integers(_DAY_FIRST, _DAY_LAST), "datetime", _from_ints(pa.int32())),
    Kind("d64", pa.date64(), _scaled(1000), "datetime", _from_ints(pa.int64())),
    *[_timestamp_kind(u, tz) for u in ("s", "ms", "us", "ns") for tz in (None, "UTC", "Asia/Kolkata")],
    Kind("t32s", pa.time32("s"), st.integers(0, 86399), "time", _from_ints(pa.int32())),
    Kind("t32ms", pa.time32("ms"), st.integers(0, 86_399_999), "time", _from_ints(pa.int32())),
    Kind("t64us", pa.time64("us"), st.integers(0, 86_399_999_999), "time", _from_ints(pa.int64())),
    Kind("t64ns", pa.time64("ns"), st.integers(0, 86_399_999_999_999), "time", _from_ints(pa.int64())),
    Kind("utf8", pa.string(), texts, "text"),
    Kind("large_utf8", pa.large_string(), texts, "text"),
    Kind("utf8_view", pa.string_view(), texts, "text"),
    Kind("dict_utf8", pa.dictionary(pa.int8(), pa.string()), texts, "text", _dictionary),
    Kind("dict_view", pa.dictionary(pa.uint32(), pa.string_view()), texts, "text", _dictionary),
    Kind("dict_i64", pa.dictionary(pa.uint64(), pa.int64()), st.integers(-(2**63), 2**63 - 1), "int", _dictionary),
    Kind("f16", pa.float16(), st.floats(width=16).map(np.float16), "float"),
    # Within 2^53 units a duration converts to a double exactly, as Python's division assumes;
    # durations show as elapsed time, which the readers give as a timedelta: within its range.
    *[Kind(f"duration_{u}", pa.duration(u), st.integers(-(2**53), 2**53).filter(lambda v, u=u: abs(v) < 86400 * 10**8 * PER_UNIT[u]),
           "duration") for u in ("s", "ms", "us", "ns")],
    *[_decimal_kind(t) for t in (pa.decimal32(9, 2), pa.decimal64(18, -3), pa.decimal128(38, 10), pa.decimal256(76, 70))],
    # Types a cell cannot show: written as empty cells, whatever the value.
    Kind("null", pa.null(), st.none(), "empty"),
    # Values without a spreadsheet number are text in one form per kind.
    Kind("binary", pa.binary(), st.binary(max_size=8), "hex"),
    Kind("large_binary", pa.large_binary(), st.binary(max_size=8), "hex"),
    Kind("fixed_binary", pa.binary(3), st.binary(min_size=3, max_size=3), "hex"),
    Kind("list", pa.list_(pa.int32()), st.lists(st.integers(-5, 5), max_size=3), "list"),
    Kind("struct", pa.struct([("x", pa.int8())]), st.fixed_dictionaries({"x": st.integers(-128, 127)}), "struct"),
    Kind("interval", pa.month_day_nano_interval(), st.tuples(st.integers(-9, 9), st.integers(-9, 9), st.integers(-9, 9)).map(lambda t: pa.MonthDayNano(t)), "interval"),
]


# ---- expected values ---------------------------------------------------------


def expected(kind: Kind, value):
    """What both readers must give for one raw value; None for an empty cell."""
    if value is None or kind.reads_as == "empty":
        return None
    t = kind.arrow_type
    if kind.reads_as == "float":
        if math.isinf(value):
            return "inf" if value > 0 else "-inf"  # the text a spreadsheet shows
        return float(value) if math.isfinite(value) else None
    if kind.reads_as == "decimal":
        return float(decimal.Decimal(f"{value}E{-t.scale}"))  # the text is exact; readers round it once
    if kind.reads_as == "datetime":
        if pa.types.is_date32(t):
            return EPOCH + dt.timedelta(days=value)
        per_second = 1000 if pa.types.is_date64(t) else {"s": 1, "ms": 1000, "us": 10**6, "ns": 10**9}[t.unit]
        return EPOCH + dt.timedelta(microseconds=value * 10**6 // per_second)
    if kind.reads_as in ("time", "duration"):
        per_second = {"s": 1, "ms": 1000, "us": 10**6, "ns": 10**9}[t.unit]
        seconds = value if per_second == 1 else value / per_second
        return seconds / 86400
    if kind.reads_as == "text":
        return value if value != "" else None
    if kind.reads_as == "hex":
        return value.hex() or None
    if kind.reads_as == "list":
        return "[" + ", ".join(str(v) for v in value) + "]"
    if kind.reads_as == "struct":
        return '{"x": %d}' % value["x"]
    if kind.reads_as == "interval":
        return _iso_interval(*value)
    return value


def _iso_interval(months: int, days: int, nanoseconds: int) -> str:
    """The ISO 8601 form the writer gives an interval."""
    if months == days == nanoseconds == 0:
        return "P0D"
    sign = ""
    if months <= 0 and days <= 0 and nanoseconds <= 0:
        sign, months, days, nanoseconds = "-", -months, -days, -nanoseconds
    text = sign + "P" + "".join(f"{v}{d}" for v, d in ((int(months / 12), "Y"), (int(math.fmod(months, 12)), "M"), (days, "D")) if v)
    if nanoseconds:
        n = abs(nanoseconds)
        s = "-" if nanoseconds < 0 else ""
        text += "T" + s + str(n // 10**9) + (("." + f"{n % 10**9:09d}".rstrip("0")) if n % 10**9 else "") + "S" if n >= 10**9 else \
            "T" + s + "0." + f"{n:09d}".rstrip("0") + "S"
    return text


def same_cell(got, want, reads_as: str, reader: str) -> bool:
    if want is None:
        return got in (None, "")
    if reads_as == "bool":
        return got is want or (isinstance(got, bool) and got == want)
    if reads_as == "int":
        # openpyxl reads the exact decimal text; calamine reads every number as a double.
        if reader == "openpyxl":
            return isinstance(got, int) and not isinstance(got, bool) and got == want
        return isinstance(got, (int, float)) and float(got) == float(want)
    if reads_as == "float" and isinstance(want, str):  # inf and -inf, as text
        return got == want
    if reads_as in ("time", "duration") and isinstance(got, (dt.datetime, dt.time, dt.timedelta)):
        # Times and durations show as such; each reader rounds the serial to the millisecond its own way.
        if reads_as == "time":
            return got == (openpyxl_time(want) if reader == "openpyxl" else calamine_time(want))
        if reader == "openpyxl":
            return got == openpyxl_duration(want)
        return isinstance(got, dt.timedelta) and calamine_duration_fits(got, want)
    if reads_as in ("float", "time", "duration", "decimal"):
        return isinstance(got, (int, float)) and not isinstance(got, bool) and float(got) == want
    if reads_as == "datetime":
        if isinstance(got, dt.date) and not isinstance(got, dt.datetime):
            got = dt.datetime.combine(got, dt.time())
        # The fraction of the second is kept; readers round it to the millisecond.
        return isinstance(got, dt.datetime) and abs(got - want) <= dt.timedelta(milliseconds=1)
    if reads_as in ("hex", "list", "struct", "interval"):
        return got == want
    if reads_as == "text":
        if reader == "openpyxl" and isinstance(got, str):
            got = ooxml_unescape(got)
        return got == want
    if reads_as == "cached":
        # A cached result is a number; under a date format a reader shows it as a date.
        if isinstance(got, (dt.date, dt.time, dt.timedelta)):
            return abs(as_serial(got) - want) < 1e-6
        return isinstance(got, (int, float)) and not isinstance(got, bool) and float(got) == want
    raise AssertionError(reads_as)


MS_PER_DAY = 86_400_000


def _half_away(x: float) -> int:
    return math.floor(x + 0.5) if x >= 0 else -math.floor(-x + 0.5)


def _time_of_ms(ms: int) -> dt.time:
    return (dt.datetime.min + dt.timedelta(milliseconds=ms)).time()


def openpyxl_time(serial: float):
    """openpyxl rounds a time's serial to the millisecond, half to even; a
    time that rounds up to midnight becomes the serial 1, 1900-01-01."""
    ms = round(serial * 86400 * 1000)
    return dt.datetime(1900, 1, 1) if ms == MS_PER_DAY else _time_of_ms(ms)


def openpyxl_duration(serial: float) -> dt.timedelta:
    """openpyxl takes a duration to the microsecond, then floors its seconds as
    a float and rounds the rest to the millisecond: a long one can gain a second."""
    td = dt.timedelta(days=serial)
    if td.microseconds:
        td = dt.timedelta(seconds=td.total_seconds() // 1, microseconds=round(td.microseconds, -3))
    return td


def calamine_time(serial: float) -> dt.time:
    """calamine counts a time from the day before, rounds half away from zero
    to the millisecond, and wraps a time that reaches midnight to 00:00."""
    ms = _half_away((serial + 1.0) * MS_PER_DAY) - MS_PER_DAY
    return _time_of_ms(ms % MS_PER_DAY)


def calamine_duration_fits(got: dt.timedelta, serial: float) -> bool:
    """calamine gives a duration to the millisecond, rounded after a product
    in doubles: within half a millisecond and one step of the serial's double."""
    got_ms = fractions.Fraction(got // dt.timedelta(microseconds=1), 1000)
    error = abs(got_ms - fractions.Fraction(serial) * MS_PER_DAY)
    return got_ms.denominator == 1 and error <= fractions.Fraction(1, 2) + fractions.Fraction(math.ulp(serial)) * MS_PER_DAY


def as_serial(value) -> float:
    if isinstance(value, dt.datetime):
        return (value - dt.datetime(1899, 12, 30)) / dt.timedelta(days=1)
    if isinstance(value, dt.date):
        return (value - dt.date(1899, 12, 30)).days
    if isinstance(value, dt.time):
        return (value.hour * 3600 + value.minute * 60 + value.second + value.microsecond / 1e6) / 86400
    return value / dt.timedelta(days=1)


# ---- tables ------------------------------------------------------------------


@dataclass
class Sheet:
    """A generated table: its columns' kinds and names, the raw values, the Arrow producer."""

    kinds: list[Kind]
    names: list[str]
    columns: list[list]
    fresh: Callable[[], object]  # a new producer: readers and capsules serve one call
    how: str

    @property
    def num_rows(self) -> int:
        return len(self.columns[0]) if self.columns else 0




@st.composite
def padded_array(draw, kind: Kind, values: list) -> pa.Array:
    """The values as an array, often a slice of a longer one so its offset is not zero."""
    before = draw(st.lists(st.one_of(st.none(), kind.values), max_size=9))
    after = draw(st.lists(st.one_of(st.none(), kind.values), max_size=3))
    return kind.array(before + values + after).slice(len(before), len(values))


@st.composite
def sheets(draw, max_columns: int = 6, max_rows: int = 24, kinds: list[Kind] = KINDS) -> Sheet:
    n_columns = draw(st.integers(1, max_columns))
    column_kinds = draw(st.lists(st.sampled_from(kinds), min_size=n_columns, max_size=n_columns))
    column_names = draw(st.lists(names, min_size=n_columns, max_size=n_columns))
    n_rows = draw(st.integers(0, max_rows))
    columns = [draw(st.lists(st.one_of(st.none(), k.values), min_size=n_rows, max_size=n_rows)) for k in column_kinds]
    schema = pa.schema([pa.field(n, k.arrow_type) for n, k in zip(column_names, column_kinds)])

    # Batches at random cut points, empty batches among them, every column its own slice.
    cuts = sorted(draw(st.lists(st.integers(0, n_rows), max_size=4)))
    bounds = list(zip([0] + cuts, cuts + [n_rows]))
    batches = []
    for start, stop in bounds:
        arrays = [draw(padded_array(k, col[start:stop])) for k, col in zip(column_kinds, columns)]
        batches.append(pa.RecordBatch.from_arrays(arrays, schema=schema))

    how = draw(st.sampled_from(["table", "reader", "foreign_stream", "batch", "foreign_batch"]))
    if how in ("batch", "foreign_batch"):
        # The array path carries one batch: a sliced one, so its struct has an offset.
        pad = draw(st.integers(0, 3))
        whole = pa.Table.from_batches(batches, schema=schema).combine_chunks()
        if pad and n_rows:
            whole = pa.concat_tables([whole.slice(0, pad), whole]).combine_chunks()
        # (from_pylist cannot build every type, dictionaries of string views among them)
        empty = pa.RecordBatch.from_arrays([pa.nulls(0, f.type) for f in schema], schema=schema)
        batch = whole.to_batches()[0] if whole.num_rows else empty
        batch = batch.slice(batch.num_rows - n_rows, n_rows)
        fresh = (lambda: batch) if how == "batch" else (lambda: ArrayOnly(batch))
    else:
        table = pa.Table.from_batches(batches, schema=schema)
        fresh = {"table": lambda: table, "reader": table.to_reader, "foreign_stream": lambda: StreamOnly(table)}[how]
    return Sheet(column_kinds, column_names, columns, fresh, how)


# ---- reading back --------------------------------------------------------------


def reader_grids(raw: bytes, sheet_name: str = "Sheet1"):
    book = open_workbook(raw)
    assert book.openpyxl_book.sheetnames == [sheet_name]
    ws = book.openpyxl_book.worksheets[0]
    openpyxl_grid = {(c.row, c.column - 1): c.value for row in ws.iter_rows() for c in row if c.value not in (None, "")}
    calamine_grid = {}
    for r, row in enumerate(book.calamine_rows()):
        for c, value in enumerate(row):
            if value not in (None, ""):
                calamine_grid[(r + 1, c)] = value
    return book, openpyxl_grid, calamine_grid


def assert_grid(raw: bytes, want: dict, sheet_name: str = "Sheet1", merged: set = frozenset(), links: dict | None = None):
    """want maps (sheet row, column) to (reads_as, value); every other cell must be empty.
    openpyxl shows the target of a hyperlink on a cell that has no value (links)."""
    book, by_openpyxl, by_calamine = reader_grids(raw, sheet_name)
    for reader, grid in (("openpyxl", by_openpyxl), ("calamine", by_calamine)):
        for cell, (reads_as, value) in want.items():
            if reader == "openpyxl" and cell in merged:
                # openpyxl blanks every merged cell but the first, a formula's too.
                assert grid.get(cell) in (None, ""), f"{reader} {cell}: {grid.get(cell)!r}"
                continue
            if reads_as == "formula":
                value = value[0] if reader == "openpyxl" else value[1]
                reads_as = "text" if reader == "openpyxl" else "cached"
                if value is None:
                    assert grid.get(cell) in (None, ""), f"{reader} {cell}: {grid.get(cell)!r}"
                    continue
            got = grid.get(cell)
            assert same_cell(got, value, reads_as, reader), f"{reader} {cell}: got {got!r}, want {value!r} ({reads_as})"
        extra = {cell: v for cell, v in grid.items() if cell not in want}
        if reader == "openpyxl" and links:
            extra = {cell: v for cell, v in extra.items() if v not in links.get(cell, ())}
        assert not extra, f"{reader} has cells nobody wrote: {extra}"
    return book


def layout(sheet: Sheet, first_data_row: int) -> dict:
    want = {}
    for c, (kind, column) in enumerate(zip(sheet.kinds, sheet.columns)):
        for r, value in enumerate(column):
            e = expected(kind, value)
            if e is not None:
                want[(first_data_row + r, c)] = (kind.reads_as, e)
    return want


def header(sheet: Sheet, row: int) -> dict:
    return {(row, c): ("text", n) for c, n in enumerate(sheet.names) if n != ""}


# ---- properties: data ------------------------------------------------------------


@PROPERTY
@given(sheets())
def test_every_type_slice_and_chunking_reads_back(sheet):
    note(f"producer: {sheet.how}, kinds: {[k.name for k in sheet.kinds]}")
    raw = corvane.write_sheet_arrow_to_bytes(sheet.fresh())
    assert_grid(raw, {**header(sheet, 1), **layout(sheet, 2)})


# Tabs and line ends in a name do not survive attribute normalisation (see the
# expected failure below), and an empty name is taken but readers rename it.
sheet_names = st.one_of(
    st.none(),
    st.lists(st.one_of(characters, st.sampled_from(AWKWARD_PIECES + list("[]':*?/\\"))), min_size=1, max_size=34)
    .map("".join).filter(lambda n: not set(n) & set("\t\n\r")),
)


@PROPERTY
@given(sheets(max_rows=6), sheet_names)
def test_sheet_names_are_refused_or_kept(sheet, name):
    try:
        raw = corvane.write_sheet_arrow_to_bytes(sheet.fresh(), sheet_name=name)
    except OSError as e:
        assert name is not None
        if len(name) > 31:
            assert e.args == (f"Validation error: Sheet name '{name}' exceeds 31 chars",)
        else:
            assert set(name) & set("[]':*?/\\") or re.search(NO_XML_CHARACTER, name), name
            assert e.args == (f"Validation error: Sheet name '{name}' contains invalid chars",)
        return
    assert name is None or (len(name) <= 31 and not set(name) & set("[]':*?/\\") and not re.search(NO_XML_CHARACTER, name))
    assert_grid(raw, {**header(sheet, 1), **layout(sheet, 2)}, sheet_name=name or "Sheet1")


# Characters XML cannot carry: such a name would read back with U+FFFD in
# their stead, so two names differing only there would become one.
NO_XML_CHARACTER = "[\x00-\x08\x0b\x0c\x0e-\x1f\ufffe\uffff]"


@pytest.mark.parametrize("name", ["a\tb", "a\nb", "a\rb"])
def test_sheet_name_whitespace_survives_attribute_normalisation(name):
    book = open_workbook(corvane.write_sheet_arrow_to_bytes(pa.table({"a": [1]}), sheet_name=name))
    assert book.openpyxl_book.sheetnames == [name]


# ---- properties: options ---------------------------------------------------------

OPTION_ORDER = [
    "auto_filter", "freeze_rows", "freeze_cols", "auto_width", "styled_headers", "write_header_row",
    "column_widths", "column_formats", "merge_cells", "data_validations", "hyperlinks", "row_heights",
    "cell_styles", "formulas", "conditional_formats", "tables", "charts", "images", "gridlines_visible",
    "zoom_scale", "tab_color", "default_row_height", "hidden_columns", "hidden_rows", "right_to_left",
    "data_start_row", "header_content",
]
FEATURE_LISTS = ["data_validations", "cell_styles", "conditional_formats", "tables", "charts", "images"]
FEATURE_KEYS = {
    "data_validations": ["type", "start_row", "start_col", "end_row", "end_col", "items", "min", "max", "show_dropdown", "error_title", "error_message"],
    "cell_styles": ["row", "col", "bold", "italic", "font_color", "bg_color", "number_format", "border", "align"],
    "conditional_formats": ["type", "range", "start_row", "start_col", "end_row", "end_col", "operator", "value", "style", "min_color", "max_color"],
    "tables": ["name", "display_name", "style", "start_row", "start_col", "end_row", "end_col", "show_row_stripes"],
    "charts": ["chart_type", "title", "data_range", "categories_range", "anchor_row", "anchor_col", "series"],
    "images": ["path", "data", "extension", "from_col", "from_row", "to_col", "to_row", "width", "height"],
}

# The key each converter reads first: a malformed dict without it raises
# KeyError naming it, while junk under it only drops the dict.
FIRST_REQUIRED_KEY = {"data_validations": "start_row", "cell_styles": "row", "conditional_formats": "start_row",
                      "tables": "name", "charts": "chart_type", "images": "from_col"}

NUMERIC_FORMATS = ["general", "integer", "0", "decimal2", "0.00", "decimal4", "percentage", "0%", "percentage_decimal",
                   "currency", "CURRENCY", "$#,##0.00", "currency_rounded", "scientific", "0.00E+00", "fraction",
                   "# ?/?", "fraction_two_digits", "thousands", "#,##0", "percentage_integer", "0.000", "#,##0.0;[Red]-#,##0.0", ""]
DATE_FORMATS = ["date", "datetime", "yyyy-mm-dd hh:mm:ss", "yyyy-mm-dd", "dd/mm/yyyy hh:mm", ""]
ANY_FORMATS = ["general", "0.00", "@", "", "currency"]
BAD_FORMATS = ["decimal1", "date_iso", '0.0 "kg', "Währung"]


class Junk:
    """Neither a number, a text nor a sequence."""


junk = st.one_of(
    st.none(), st.just(float("nan")), st.builds(Junk), st.lists(st.builds(Junk), max_size=2),
    st.dictionaries(st.sampled_from(["a", "b"]), st.builds(Junk), max_size=2),
)


@st.composite
def malformed_feature_dict(draw, option: str) -> dict:
    """A dict its feature cannot convert: junk under the real keys, and keys that mean nothing."""
    keys = draw(st.lists(st.sampled_from(FEATURE_KEYS[option]), min_size=1, unique=True))
    d = {k: draw(junk) for k in keys}
    extra = draw(st.dictionaries(st.one_of(texts, st.integers(), st.tuples(st.integers())), junk, max_size=2))
    d.update({k: v for k, v in extra.items() if k not in FEATURE_KEYS[option]})
    return d


@dataclass
class Case:
    kwargs: dict
    first_error: tuple[str, type] | None  # (option, exception class) of the first stage-1 refusal
    late_error: bool  # a refusal only the writer can make: OSError "Validation error: ..."
    missing_key: str | None = None  # the required key a feature dict lacks, raised as KeyError after stage 1


def _flag():
    return st.one_of(st.booleans(), st.sampled_from([np.True_, np.False_]))


_bad_flag = st.sampled_from([1, 0, None, "yes", 1.0])
_bad_count = st.one_of(st.tuples(st.integers(max_value=-1), st.just(OverflowError)),
                       st.tuples(st.integers(min_value=2**64, max_value=2**70), st.just(OverflowError)),
                       st.tuples(st.sampled_from([2.0, "3", None, [1]]), st.just(TypeError)))


@st.composite
def option_cases(draw, sheet: Sheet) -> Case:
    n_cols = len(sheet.kinds)
    chosen = draw(st.lists(st.sampled_from(OPTION_ORDER), unique=True, max_size=10))
    kwargs, first_error, late_error = {}, None, False
    missing = {}  # feature list -> the required key one of its dicts lacks
    invalid_allowed = draw(st.integers(0, 4)) == 0

    def refuse(option, exc):
        nonlocal first_error
        if first_error is None or OPTION_ORDER.index(option) < OPTION_ORDER.index(first_error[0]):
            first_error = (option, exc)

    data_start_row = 0
    write_header = True
    if "data_start_row" in chosen:
        data_start_row = draw(st.integers(0, 4))
        kwargs["data_start_row"] = data_start_row
    if "write_header_row" in chosen:
        write_header = draw(st.booleans())
        kwargs["write_header_row"] = write_header
    r0 = max(data_start_row, 1)
    last_row = r0 + int(write_header) + sheet.num_rows

    for option in chosen:
        bad = invalid_allowed and draw(st.integers(0, 3)) == 0
        if option in ("data_start_row", "write_header_row"):
            if bad:
                value, exc = draw(_bad_count) if option == "data_start_row" else (draw(_bad_flag), TypeError)
                kwargs[option] = value
                refuse(option, exc)
            continue
        if option in ("auto_filter", "auto_width", "styled_headers", "gridlines_visible", "right_to_left"):
            if bad:
                kwargs[option] = draw(_bad_flag)
                refuse(option, TypeError)
            else:
                kwargs[option] = draw(_flag())
        elif option in ("freeze_rows", "freeze_cols"):
            if bad:
                kwargs[option], exc = draw(_bad_count)
                refuse(option, exc)
            else:
                kwargs[option] = draw(st.integers(0, 2000))
        elif option == "column_widths":
            values = st.one_of(st.floats(0, 255), st.integers(0, 255), st.none(), st.builds(Junk),
                               st.sampled_from(["auto", "AUTO", "120px", "10pxpx", "px", "wide", " 5", "15.5", "1e1", "120PX"]))
            keys = st.one_of(st.sampled_from(sheet.names), names)
            if bad:
                kwargs[option] = draw(st.sampled_from([["a"], "auto", {1: 2.0}]))
                refuse(option, TypeError)
            else:
                kwargs[option] = draw(st.dictionaries(keys, values, max_size=4))
        elif option == "column_formats":
            if bad:
                kwargs[option] = draw(st.sampled_from([{"a": 5}, ["currency"], {5: "currency"}]))
                refuse(option, TypeError)
                continue
            formats = {}
            for name, kind in zip(sheet.names, sheet.kinds):
                # A format applies to every column of its name; readers then see a date or a number.
                if sheet.names.count(name) == 1 and draw(st.booleans()):
                    choices = DATE_FORMATS if kind.reads_as == "datetime" else NUMERIC_FORMATS if kind.reads_as in ("int", "float", "decimal") else ANY_FORMATS
                    formats[name] = draw(st.sampled_from(choices))
            if draw(st.integers(0, 5)) == 0:
                target = draw(st.sampled_from(sheet.names))
                formats[target] = draw(st.sampled_from(BAD_FORMATS))
            formats.update(draw(st.dictionaries(names.filter(lambda n: n not in sheet.names), st.sampled_from(BAD_FORMATS + NUMERIC_FORMATS), max_size=2)))
            # The first of equal names decides which column a format lands on; the check fires either way.
            late_error |= any(formats.get(n) in BAD_FORMATS for n in sheet.names)
            kwargs[option] = formats
        elif option == "merge_cells":
            if bad:
                kwargs[option] = draw(st.sampled_from([[(1, 0, 1)], [[1, 0, 1, 1]], (1, 0, 1, 1), [(1, -1, 1, 1)]]))
                refuse(option, OverflowError if kwargs[option] == [(1, -1, 1, 1)] else TypeError)
            else:
                # Ranges that do not overlap: one band of rows each.
                rows = sorted(draw(st.lists(st.integers(1, last_row + 2), unique=True, max_size=3)))
                merges = []
                for i, top in enumerate(rows):
                    bottom = draw(st.integers(top, (rows[i + 1] - 1) if i + 1 < len(rows) else top + 2))
                    left = draw(st.integers(0, n_cols))
                    merges.append((top, left, bottom, draw(st.integers(left, n_cols + 1))))
                kwargs[option] = merges
        elif option in FEATURE_LISTS:
            if bad:
                kwargs[option] = draw(st.sampled_from([[{"type": "list"}, "not a dict"], "not a list", {"a": 1}, [None]]))
                refuse(option, TypeError)
            else:
                kwargs[option] = draw(st.lists(malformed_feature_dict(option), max_size=2))
                key = FIRST_REQUIRED_KEY.get(option)
                if key and any(key not in d for d in kwargs[option]):
                    missing[option] = key
        elif option == "hyperlinks":
            url = st.tuples(st.sampled_from(["https://example.com/", "http://x.org/a?b=1&c=2", "mailto:a@b.c"]),
                            st.text("abc-_~%&=?#/09", max_size=6)).map("".join)
            if bad:
                kwargs[option], exc = draw(st.sampled_from([([(1, 0, "https://x/")], TypeError), ([(1, 0, 5, None)], TypeError),
                                                            ([(-1, 0, "https://x/", None)], OverflowError), ([[1, 0, "u", None]], TypeError)]))
                refuse(option, exc)
            else:
                kwargs[option] = draw(st.lists(st.tuples(st.integers(1, last_row + 1), st.integers(0, n_cols), url, st.one_of(st.none(), texts)), max_size=3))
        elif option == "formulas":
            if bad:
                kwargs[option] = [(1, 0, None, None)]
                refuse(option, TypeError)
            else:
                formula = st.sampled_from(["1+1", "SUM(1,2)", "PI()*2", 'LEN("a&b<c")', "2^10"])
                cached = st.one_of(st.none(), st.integers(-999, 999).map(str), st.floats(-1e6, 1e6).map(repr))
                kwargs[option] = draw(st.lists(st.tuples(st.integers(1, last_row + 1), st.integers(0, n_cols), formula, cached), max_size=3))
        elif option == "row_heights":
            if bad:
                kwargs[option], exc = draw(st.sampled_from([({-1: 20.0}, OverflowError), ({2: "20"}, TypeError), ([(2, 20.0)], TypeError)]))
                refuse(option, exc)
            else:
                kwargs[option] = draw(st.dictionaries(st.integers(0, last_row + 2), st.floats(0, 409), max_size=3))
                late_error |= 0 in kwargs[option]  # no row has the number 0
        elif option == "zoom_scale":
            if bad:
                kwargs[option], exc = draw(st.sampled_from([(70000, OverflowError), (-1, OverflowError), ("100", TypeError), (1.5, TypeError)]))
                refuse(option, exc)
            else:
                kwargs[option] = draw(st.one_of(st.integers(10, 400), st.none()))
        elif option == "tab_color":
            if bad:
                kwargs[option] = draw(st.sampled_from([0xFF0000, b"FFFF0000"]))
                refuse(option, TypeError)
            else:
                kwargs[option] = draw(st.one_of(st.none(), st.text("0123456789ABCDEF", min_size=8, max_size=8)))
        elif option == "default_row_height":
            if bad:
                kwargs[option] = draw(st.sampled_from(["15", [15.0]]))
                refuse(option, TypeError)
            else:
                kwargs[option] = draw(st.one_of(st.none(), st.floats(1, 409), st.integers(1, 409)))
        elif option in ("hidden_columns", "hidden_rows"):
            if bad:
                kwargs[option], exc = draw(st.sampled_from([("12", TypeError), ([1.0], TypeError), ([-3], OverflowError), (3, TypeError)]))
                refuse(option, exc)
            else:
                kwargs[option] = draw(st.lists(st.integers(0, 30), max_size=4))
                late_error |= option == "hidden_rows" and 0 in kwargs[option]
        elif option == "header_content":
            if bad:
                kwargs[option], exc = draw(st.sampled_from([([(1, 0, 5)], TypeError), ([(1, 0)], TypeError), ([(1, -1, "x")], OverflowError)]))
                refuse(option, exc)
            else:
                cells = draw(st.lists(st.tuples(st.integers(1, r0 + 2), st.integers(0, n_cols)), unique=True, max_size=4))
                entries = [(r, c, draw(texts)) for r, c in cells]
                # Only rows above the header are written; there a column past the last one is refused.
                late_error |= any(r < r0 and c >= n_cols for r, c, _ in entries)
                kwargs[option] = entries
    # A filter's buttons need a row above the data: without a header row, data on row 1 has none.
    late_error |= kwargs.get("auto_filter") in (True, np.True_) and not write_header and data_start_row <= 1 \
        and sheet.num_rows > 0
    # Feature lists are converted in their order, after every stage-1 option.
    missing_key = next((missing[o] for o in FEATURE_LISTS if o in missing), None)
    return Case(kwargs, first_error, late_error, missing_key)


def expected_with_options(sheet: Sheet, kwargs: dict) -> tuple[dict, set, dict]:
    r0 = max(kwargs.get("data_start_row", 0), 1)
    write_header = kwargs.get("write_header_row", True)
    first = r0 + 1 if write_header else r0
    want = {}
    for r, c, text in kwargs.get("header_content") or []:
        if r < r0 and text != "":
            want[(r, c)] = ("text", text)
    if write_header:
        want.update(header(sheet, r0))
    want.update(layout(sheet, first))
    # Formula and hyperlink cells go wherever they name, the header and the
    # caller's rows included. A link without display text keeps the cell's
    # own value and shows its address only where the cell has none.
    formula_cells = set()
    for r, c, formula, cached in kwargs.get("formulas") or []:
        formula_cells.add((r, c))
        want[(r, c)] = ("formula", ("=" + formula, None if cached is None else float(cached)))
    for r, c, url, display in kwargs.get("hyperlinks") or []:
        if (r, c) in formula_cells or (display is None and (r, c) in want):
            continue
        text = url if display is None else display
        if text == "":
            want.pop((r, c), None)
        else:
            want[(r, c)] = ("text", text)
    merged = set()
    for top, left, bottom, right in kwargs.get("merge_cells") or []:
        merged |= {(r, c) for r in range(top, bottom + 1) for c in range(left, right + 1)} - {(top, left)}
    links = {}
    for r, c, url, _ in kwargs.get("hyperlinks") or []:
        url = as_uri(url)
        links.setdefault((r, c), set()).add(url)
        for top, left, bottom, right in kwargs.get("merge_cells") or []:
            if top <= r <= bottom and left <= c <= right:
                links.setdefault((top, left), set()).add(url)  # openpyxl moves it to the anchor
    return want, merged, links


DOCUMENTED_LATE = re.compile(
    r"^Validation error: (Invalid format code: '.*'\. .* Named formats: general, .*|header_content .*"
    r"|Sheet 'Sheet1': (hidden_rows|row_heights): row 0 is before the first row 1"
    r"|Sheet 'Sheet1': auto_filter needs a row above the data for its buttons, .*)$", re.S)


def as_uri(url: str) -> str:
    """An address as a link's target holds it: percent-encoded where URIs require it."""
    return re.sub(r"%(?![0-9A-Fa-f]{2})", "%25", quote(url, safe="-._~:/?#[]@!$&'()*+,;=%"))


@PROPERTY
@given(st.data())
def test_options_either_refused_as_documented_or_written_faithfully(data):
    sheet = data.draw(sheets(max_columns=4, max_rows=8))
    case = data.draw(option_cases(sheet))
    note(f"options: {case.kwargs!r}")
    event("refused at conversion" if case.first_error else "refused by the writer" if case.late_error else "written")
    # Feature dicts drawn with bad values are left out with a warning each;
    # both variants say the same.
    with tempfile.TemporaryDirectory() as tmp, warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        target = os.path.join(tmp, "book.xlsx")
        try:
            raw = corvane.write_sheet_arrow_to_bytes(sheet.fresh(), **case.kwargs)
        except (TypeError, OverflowError) as e:
            assert case.first_error is not None, f"unexpected refusal {e!r}"
            option, exc = case.first_error
            assert type(e) is exc, f"{option}: {e!r}"
            assert str(e).startswith(f"argument '{option}': "), str(e)
            assert not os.path.exists(target)
            return
        except KeyError as e:
            assert case.first_error is None and case.missing_key is not None, f"unexpected refusal {e!r}"
            assert e.args == (case.missing_key,)
            return
        except OSError as e:
            assert case.first_error is None and case.missing_key is None and case.late_error, f"unexpected failure {e!r}"
            assert DOCUMENTED_LATE.match(str(e)), str(e)
            # A refused write leaves nothing behind, also through the file variant.
            with pytest.raises(OSError, match=re.escape(str(e))):
                corvane.write_sheet_arrow(sheet.fresh(), target, **case.kwargs)
            assert not os.path.exists(target)
            return
        assert case.first_error is None and case.missing_key is None and not case.late_error, (
            f"accepted although refused: {case}")
        said = [str(w.message) for w in caught]
        corvane.write_sheet_arrow(sheet.fresh(), target, **case.kwargs)
        with open(target, "rb") as f:
            assert f.read() == raw
    assert all(w.category is UserWarning for w in caught)
    assert [str(w.message) for w in caught] == said * 2
    want, merged, links = expected_with_options(sheet, case.kwargs)
    assert_grid(raw, want, merged=merged, links=links)


# Extreme values of the right types: whatever readers make of them, the call
# must not crash, and what it writes must still be well-formed XML.

huge = st.one_of(st.integers(0, 40), st.integers(0, 2**64 - 1), st.sampled_from([2**20, 2**20 + 1, 16383, 16384, 475253, 475254, 2**63, 2**64 - 1]))
any_float = st.one_of(st.floats(), st.sampled_from([0.0, -0.0, 1e308, -1.0]))
EXTREME_OPTIONS = {
    "freeze_rows": huge, "freeze_cols": huge, "data_start_row": huge,
    "merge_cells": st.lists(st.tuples(huge, huge, huge, huge), max_size=3),
    "hyperlinks": st.lists(st.tuples(huge, huge, texts, st.one_of(st.none(), texts)), max_size=3),
    "formulas": st.lists(st.tuples(huge, huge, texts, st.one_of(st.none(), texts)), max_size=3),
    "header_content": st.lists(st.tuples(huge, huge, texts), max_size=3),
    "row_heights": st.dictionaries(huge, any_float, max_size=3),
    "hidden_rows": st.lists(huge, max_size=3), "hidden_columns": st.lists(huge, max_size=3),
    "zoom_scale": st.integers(0, 65535), "tab_color": texts, "default_row_height": any_float,
    "column_widths": st.dictionaries(names, st.one_of(any_float, texts), max_size=3),
    "column_formats": st.dictionaries(names, texts, max_size=3),
}


def parse_every_part(raw: bytes) -> None:
    archive = zipfile.ZipFile(io.BytesIO(raw))
    assert archive.testzip() is None
    for name in archive.namelist():
        if name.endswith((".xml", ".rels")):
            etree.fromstring(archive.read(name), etree.XMLParser(resolve_entities=False, recover=False, huge_tree=True))


@PROPERTY
@given(sheets(max_columns=3, max_rows=4), st.fixed_dictionaries({}, optional=EXTREME_OPTIONS))
def test_extreme_option_values_never_crash_or_break_the_xml(sheet, options):
    try:
        # Extreme values may be left out with a warning; what counts here is the file.
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", UserWarning)
            raw = corvane.write_sheet_arrow_to_bytes(sheet.fresh(), **options)
    except OSError as e:
        assert str(e).startswith("Validation error: "), str(e)
        return
    parse_every_part(raw)
    assert_every_reference_in_grid(raw)


def cell_in_grid(ref: str) -> bool:
    letters, digits = re.fullmatch(r"\$?([A-Z]+)\$?(\d+)", ref).groups()
    col = 0
    for ch in letters:
        col = col * 26 + ord(ch) - 64
    return 1 <= col <= 16384 and 1 <= int(digits) <= 1048576


def assert_every_reference_in_grid(raw: bytes) -> None:
    """Every cell the sheet names, in cells, rows, ranges and the pane, is a
    cell of the grid; so are the rows and columns of the drawing's anchors."""
    archive = zipfile.ZipFile(io.BytesIO(raw))
    sheet = archive.read("xl/worksheets/sheet1.xml").decode()
    refs = re.findall(r' (?:r|ref|sqref|topLeftCell)="([^"]+)"', sheet)
    for ref in refs:
        for cell in re.split("[: ]", ref):
            assert cell.isdigit() and 1 <= int(cell) <= 1048576 or cell_in_grid(cell), ref
    for name in archive.namelist():
        if name.startswith("xl/drawings/drawing"):
            text = archive.read(name).decode()
            assert all(int(r) < 1048576 for r in re.findall(r"<xdr:row>(\d+)</xdr:row>", text))
            assert all(int(c) < 16384 for c in re.findall(r"<xdr:col>(\d+)</xdr:col>", text))


def test_frozen_rows_at_the_top_of_the_range_give_a_valid_top_left_cell():
    try:
        raw = corvane.write_sheet_arrow_to_bytes(pa.table({"a": [1]}), freeze_rows=2**64 - 1)
    except OSError as e:
        assert str(e).startswith("Validation error: ")
        return
    cell = re.search(r'topLeftCell="([^"]*)"', _sheet_xml(raw)).group(1)
    assert re.fullmatch(r"[A-Z]{1,4}[1-9][0-9]*", cell), cell


# ---- properties: arrays a producer got wrong --------------------------------------


@st.composite
def malformed_string_columns(draw):
    """String arrays whose buffers pass pyarrow's cheap structural check only:
    offsets that go backwards, bytes that are not UTF-8, null counts that do not
    match the validity bits, windows at an offset."""
    large = draw(st.booleans())
    n = draw(st.integers(1, 8))
    offset = draw(st.integers(0, 3))
    total = n + offset
    data = draw(st.binary(min_size=0, max_size=24))
    body = draw(st.lists(st.integers(-4, len(data) + 2), min_size=total - 1, max_size=total - 1))
    first = draw(st.integers(0, 2)) if data else 0
    offsets = np.array([min(first, len(data))] + body + [len(data)], dtype=np.int64 if large else np.int32)
    validity = draw(st.one_of(st.none(), st.binary(min_size=(total + 7) // 8, max_size=(total + 7) // 8)))
    null_count = draw(st.sampled_from([-1, 0]))
    arrow_type = pa.large_string() if large else pa.string()
    try:
        arr = pa.Array.from_buffers(arrow_type, n, [None if validity is None else pa.py_buffer(validity),
                                                   pa.py_buffer(offsets), pa.py_buffer(data)], null_count=null_count, offset=offset)
    except pa.ArrowInvalid:
        assume(False)
    return arr, offsets, data, validity, offset, n, null_count


def _bytes_replaced(raw: bytes) -> str:
    # Every byte that is not part of a well-formed sequence becomes one U+FFFD.
    return raw.decode("utf-8", "corvane-per-byte")


def _per_byte(error: UnicodeDecodeError):
    return "\ufffd" * (error.end - error.start), error.end


codecs.register_error("corvane-per-byte", _per_byte)


@PROPERTY
@given(malformed_string_columns(), st.sampled_from(["batch", "table", "foreign_batch", "foreign_stream"]))
def test_inconsistent_string_buffers_raise_or_read_back(column, how):
    arr, offsets, data, validity, offset, n, null_count = column
    batch = pa.RecordBatch.from_arrays([arr], names=["s"])
    producer = {"batch": batch, "table": pa.Table.from_batches([batch]), "foreign_batch": ArrayOnly(batch),
                "foreign_stream": StreamOnly(pa.Table.from_batches([batch]))}[how]
    window = offsets[offset:offset + n + 1]
    monotonic = window[0] >= 0 and all(window[i] <= window[i + 1] for i in range(n))
    try:
        raw = corvane.write_sheet_arrow_to_bytes(producer)
    except ValueError as e:  # pa.ArrowInvalid is one too
        assert not monotonic or "offset" in str(e), str(e)
        return
    assert monotonic, "backward offsets were written"
    want = {(1, 0): ("text", "s")}
    for i in range(n):
        bit = offset + i
        valid = null_count == 0 or validity is None or (validity[bit // 8] >> (bit % 8)) & 1
        if valid:
            text = _bytes_replaced(data[window[i]:window[i + 1]])
            if text:
                want[(i + 2, 0)] = ("text", text)
    book = open_workbook(raw)
    # The readers decode the bytes we wrote; compare with calamine, strict parse already done.
    got = {(r + 1, c): v for r, row in enumerate(book.calamine_rows()) for c, v in enumerate(row) if v not in (None, "")}
    assert got == {cell: v for cell, (_, v) in want.items()}


@st.composite
def fixed_width_columns(draw):
    """Values from raw bytes of the right size, validity bits and null counts drawn freely."""
    kind = draw(st.sampled_from([k for k in KINDS if k.reads_as in ("bool", "int", "float") and not pa.types.is_dictionary(k.arrow_type)]))
    n = draw(st.integers(1, 12))
    offset = draw(st.integers(0, 9))
    total = n + offset
    width = kind.arrow_type.bit_width
    values = draw(st.binary(min_size=(total * width + 7) // 8, max_size=(total * width + 7) // 8))
    validity = draw(st.one_of(st.none(), st.binary(min_size=(total + 7) // 8, max_size=(total + 7) // 8)))
    null_count = draw(st.sampled_from([-1, 0]))
    arr = pa.Array.from_buffers(kind.arrow_type, n, [None if validity is None else pa.py_buffer(validity), pa.py_buffer(values)],
                                null_count=null_count, offset=offset)
    return kind, arr


@PROPERTY
@given(fixed_width_columns(), st.sampled_from(["batch", "foreign_batch", "foreign_stream"]))
def test_raw_fixed_width_buffers_read_back(column, how):
    kind, arr = column
    batch = pa.RecordBatch.from_arrays([arr], names=["v"])
    producer = {"batch": batch, "foreign_batch": ArrayOnly(batch), "foreign_stream": StreamOnly(pa.Table.from_batches([batch]))}[how]
    raw = corvane.write_sheet_arrow_to_bytes(producer)
    values = [v.as_py() if v.is_valid else None for v in arr]
    if pa.types.is_floating(kind.arrow_type):
        values = [None if v is None else float(np.float32(v)) if kind.arrow_type == pa.float32() else v for v in values]
    sheet = Sheet([kind], ["v"], [values], lambda: producer, how)
    assert_grid(raw, {**header(sheet, 1), **layout(sheet, 2)})


# Dates and times outside what readers can show: the cell text is checked instead.

_SERIAL = re.compile(r'<c r="A(\d+)"(?: s="(\d+)")?><v>([^<]*)</v></c>')
_TEXT = re.compile(r'<c r="A(\d+)" t="inlineStr"><is><t>([^<]*)</t></is></c>')
FIRST_SERIAL_DAY = -25567  # 1900-01-01


def days_from_civil(y: int, m: int, d: int) -> int:
    """Days from 1970-01-01 to a date of the proleptic Gregorian calendar, any year."""
    y -= m <= 2
    era = y // 400
    yoe = y - era * 400
    doy = (153 * (m + (-3 if m > 2 else 9)) + 2) // 5 + d - 1
    doe = yoe * 365 + yoe // 4 - yoe // 100 + doy
    return era * 146097 + doe - 719468


FIRST_DAY = days_from_civil(-262143, 1, 1)
LAST_DAY = days_from_civil(262142, 12, 31)


@PROPERTY
@given(
    st.sampled_from(["d32", "d64", "ts_s_None", "ts_ms_UTC", "ts_us_None", "ts_ns_None"]),
    st.lists(st.one_of(st.integers(-(2**63), 2**63 - 1), st.integers(FIRST_DAY - 2, FIRST_DAY + 2),
                       st.integers(LAST_DAY - 2, LAST_DAY + 2)), min_size=1, max_size=6),
)
def test_extreme_dates_fail_cleanly_or_write_exact_serials(kind_name, raw_values):
    kind = next(k for k in KINDS if k.name == kind_name)
    t = kind.arrow_type
    if kind_name == "d32":
        raw_values = [max(-(2**31), min(2**31 - 1, v)) for v in raw_values]
        arr = pa.array(raw_values, pa.int32()).view(t)
        per_second = 1
        units = [v * 86400 for v in raw_values]
    else:
        per_second = 1000 if kind_name == "d64" else {"s": 1, "ms": 1000, "us": 10**6, "ns": 10**9}[t.unit]
        # Values near the calendar's ends arrive as days; scale them when the type allows.
        raw_values = [v * 86400 * per_second if abs(v) < 2**40 and abs(v * 86400 * per_second) < 2**63 else v for v in raw_values]
        arr = pa.array(raw_values, pa.int64()).view(t)
        units = raw_values
    per_day = 86400 * per_second
    outside = [u for u in units if not FIRST_DAY <= u // per_day <= LAST_DAY]
    try:
        raw = corvane.write_sheet_arrow_to_bytes(pa.table({"d": arr}))
    except OSError as e:
        message = "Date out of range" if kind_name == "d32" else "Invalid timestamp"
        assert re.fullmatch(rf"Validation error: {message} in cell A\d+ \(column 'd'\)", e.args[0]), e.args
        assert outside, "refused a date inside the supported years"
        return
    assert not outside, f"wrote dates outside the supported years: {outside}"
    xml = _sheet_xml(raw)
    etree.fromstring(xml.encode())
    serials = {int(r): (style, text) for r, style, text in _SERIAL.findall(xml)}
    texts = {int(r): text for r, text in _TEXT.findall(xml) if int(r) > 1}  # row 1: the header
    assert sorted([*serials, *texts]) == list(range(2, 2 + len(raw_values)))
    for row, u in enumerate(units, start=2):
        whole_days, units_of_day = divmod(u, per_day)
        if whole_days < FIRST_SERIAL_DAY:  # no serial before 1900: ISO text
            assert re.fullmatch(r"-?\d{4,}-\d\d-\d\d(T\d\d:\d\d:\d\d(\.\d*[1-9])?)?", texts[row]), texts[row]
            continue
        style, text = serials[row]
        serial = whole_days + 25569
        serial -= 2 <= serial <= 60  # the calendar's 1900-02-29 that never was
        # The part of the day rounded once, then once more added to the day.
        assert float(text) == serial + units_of_day / per_day, (u, text)
        assert style == ("10" if kind_name in ("d32", "d64") else "1")


def _sheet_xml(raw: bytes) -> str:
    return zipfile.ZipFile(io.BytesIO(raw)).read("xl/worksheets/sheet1.xml").decode()


@st.composite
def raw_dictionary_columns(draw):
    """Dictionary indices from raw bytes of any integer width, validity and
    offset drawn freely: some name no value of the dictionary."""
    index_type = draw(st.sampled_from([pa.int8(), pa.uint8(), pa.int16(), pa.uint16(), pa.int32(), pa.uint32(), pa.int64(), pa.uint64()]))
    words = draw(st.lists(st.one_of(st.none(), texts), min_size=0, max_size=5))
    n = draw(st.integers(1, 10))
    offset = draw(st.integers(0, 9))
    total = n + offset
    low = -3 if pa.types.is_signed_integer(index_type) else 0
    indices = draw(st.lists(st.integers(low, len(words) + 2), min_size=total, max_size=total))
    validity = draw(st.one_of(st.none(), st.binary(min_size=(total + 7) // 8, max_size=(total + 7) // 8)))
    raw = np.array(indices, dtype=index_type.to_pandas_dtype()).tobytes()
    index_array = pa.Array.from_buffers(index_type, n, [None if validity is None else pa.py_buffer(validity), pa.py_buffer(raw)],
                                        null_count=-1, offset=offset)
    arr = pa.DictionaryArray.from_arrays(index_array, pa.array(words, pa.string()), safe=False)
    return arr, words


@PROPERTY
@given(raw_dictionary_columns(), st.sampled_from(["foreign_batch", "foreign_stream", "table"]))
def test_dictionary_indices_are_refused_or_read_back(column, how):
    arr, words = column
    batch = pa.RecordBatch.from_arrays([arr], names=["v"])
    producer = {"foreign_batch": ArrayOnly(batch), "foreign_stream": StreamOnly(pa.Table.from_batches([batch])),
                "table": pa.Table.from_batches([batch])}[how]
    indices = [None if not arr.indices[i].is_valid else arr.indices[i].as_py() for i in range(len(arr))]
    outside = [i for i in indices if i is not None and not 0 <= i < len(words)]
    event("refused" if outside else "written")
    try:
        raw = corvane.write_sheet_arrow_to_bytes(producer)
    except ValueError as e:  # pa.ArrowInvalid is one too
        assert outside and "dictionary" in str(e), str(e)
        return
    assert not outside, f"indices outside the dictionary were written: {outside}"
    want = {(1, 0): ("text", "v")}
    for r, i in enumerate(indices):
        if i is not None and words[i]:
            want[(r + 2, 0)] = ("text", words[i])
    assert_grid(raw, want)
