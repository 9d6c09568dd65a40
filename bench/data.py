"""Deterministic synthetic data for the benchmark.

Every contender reads the same table: ten columns of the kinds a report
usually carries (ids, names, a low-cardinality category, money, flags,
dates, timestamps, counts and a sparse free-text note). The values come from
a seeded generator and are built column-wise, so a million rows take about a
second; the table is cached as an Arrow IPC file that each contender's
process maps instead of rebuilding it.
"""

from __future__ import annotations

import datetime as dt
import os
from pathlib import Path

import numpy as np
import pyarrow as pa
import pyarrow.ipc as ipc

SEED = 20240501
CITIES = ["Oslo", "Kyoto", "Lagos", "Lima", "Perth", "Quebec", "Tallinn", "Windhoek"]
NOTES = [
    "paid on delivery",
    "late & partial",
    "returned: damaged",
    "customer asked for <urgent> handling",
    "discount 5%",
    "checked by J. O'Neil",
    "re-sent invoice",
    "ok",
]
SCHEMA = pa.schema(
    [
        ("id", pa.int64()),
        ("name", pa.utf8()),
        ("city", pa.utf8()),
        ("amount", pa.float64()),
        ("price", pa.float64()),
        ("flag", pa.bool_()),
        ("day", pa.date32()),
        ("ts", pa.timestamp("us")),
        ("qty", pa.int32()),
        ("note", pa.utf8()),
    ]
)


def _names(rng: np.random.Generator, rows: int) -> pa.Array:
    """Capitalised words of 9 to 30 letters with inner spaces, built as raw buffers."""
    lengths = rng.integers(9, 31, rows, dtype=np.int32)
    offsets = np.zeros(rows + 1, dtype=np.int32)
    np.cumsum(lengths, out=offsets[1:])
    chars = rng.integers(ord("a"), ord("z") + 1, int(offsets[-1]), dtype=np.uint8)
    # A space every so often, never first, and a capital first letter.
    chars[rng.random(chars.size) < 0.12] = ord(" ")
    chars[offsets[:-1]] = rng.integers(ord("A"), ord("Z") + 1, rows, dtype=np.uint8)
    chars[offsets[1:] - 1] = rng.integers(ord("a"), ord("z") + 1, rows, dtype=np.uint8)
    return pa.StringArray.from_buffers(rows, pa.py_buffer(offsets), pa.py_buffer(chars))


def make_table(rows: int) -> pa.Table:
    rng = np.random.default_rng(SEED)
    day0 = (dt.date(2000, 1, 1) - dt.date(1970, 1, 1)).days
    ts0 = int(dt.datetime(2020, 1, 1, tzinfo=dt.timezone.utc).timestamp()) * 1_000_000
    five_years_us = 5 * 365 * 86_400 * 1_000_000
    note_index = rng.integers(0, len(NOTES), rows)
    note_null = rng.random(rows) < 0.2
    columns = [
        pa.array(np.arange(1, rows + 1, dtype=np.int64)),
        _names(rng, rows),
        pa.DictionaryArray.from_arrays(
            pa.array(rng.integers(0, len(CITIES), rows, dtype=np.int32)), pa.array(CITIES)
        ).dictionary_decode(),
        pa.array(np.round(rng.uniform(-500.0, 25_000.0, rows), 2)),
        pa.array(rng.lognormal(3.0, 1.0, rows)),
        pa.array(rng.random(rows) < 0.5),
        pa.array(rng.integers(day0, day0 + 30 * 365, rows, dtype=np.int32), pa.date32()),
        pa.array(ts0 + rng.integers(0, five_years_us, rows, dtype=np.int64), pa.timestamp("us")),
        pa.array(rng.integers(1, 1000, rows, dtype=np.int32)),
        pa.DictionaryArray.from_arrays(
            pa.array(note_index.astype(np.int32), mask=note_null), pa.array(NOTES)
        ).dictionary_decode(),
    ]
    return pa.Table.from_arrays(columns, schema=SCHEMA).combine_chunks()


def cached_table_path(rows: int, cache_dir: Path) -> Path:
    """The IPC file of the table with `rows` rows, written once."""
    path = cache_dir / f"data-{rows}.arrow"
    if not path.exists():
        cache_dir.mkdir(parents=True, exist_ok=True)
        table = make_table(rows)
        tmp = path.with_suffix(".tmp")
        with pa.OSFile(str(tmp), "wb") as sink, ipc.new_file(sink, table.schema) as writer:
            writer.write_table(table)
        os.replace(tmp, path)
    return path


def load_table(path: Path) -> pa.Table:
    """Reads the cached table into memory (not mapped, so that every
    contender starts from owned buffers, as after a query)."""
    with pa.OSFile(str(path), "rb") as source:
        return ipc.open_file(source).read_all()


def write_raw_columns(table: pa.Table, directory: Path) -> None:
    """Plain binary column files for the C contender: fixed-width values as
    they are, text as int32 offsets plus bytes, validity as one byte per row."""
    directory.mkdir(parents=True, exist_ok=True)
    for name in table.column_names:
        column = table.column(name).combine_chunks()
        if pa.types.is_string(column.type):
            offsets = np.frombuffer(column.buffers()[1], dtype=np.int32)[
                column.offset : column.offset + len(column) + 1
            ]
            (directory / f"{name}.off").write_bytes(offsets.tobytes())
            (directory / f"{name}.txt").write_bytes(column.buffers()[2].to_pybytes())
        elif pa.types.is_boolean(column.type):
            values = column.fill_null(False).to_numpy(zero_copy_only=False).astype(np.uint8)
            (directory / f"{name}.bin").write_bytes(values.tobytes())
        else:
            storage = column.cast(pa.int64()) if pa.types.is_timestamp(column.type) else column
            if pa.types.is_date32(column.type):
                storage = column.cast(pa.int32())
            values = storage.fill_null(0).to_numpy(zero_copy_only=False)
            (directory / f"{name}.bin").write_bytes(values.tobytes())
        valid = column.is_valid().to_numpy(zero_copy_only=False).astype(np.uint8)
        (directory / f"{name}.valid").write_bytes(valid.tobytes())
    (directory / "rows.txt").write_text(str(len(table)))
