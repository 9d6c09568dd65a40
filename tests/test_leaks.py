"""Repeated calls leave nothing behind: not the malloc heap, not Arrow's pool,
not a single release callback of a producer's stream or arrays.

Three views, each catching what the others cannot see:
- a producer written here against the C Stream interface counts every release
  callback: each stream and each array it hands out is released exactly once,
  on success and on every failure path;
- pa.total_allocated_bytes() sees Arrow memory kept alive by an export that was
  never released;
- malloc's own count of bytes in use sees our heap growing from call to call.
The sanitizer run (make asan) adds LeakSanitizer over this file, which names
the allocation of any block of ours that nobody frees.
"""
import ctypes
import datetime as dt
import gc
import os
import pathlib
import sys
import warnings

import pyarrow as pa
import pytest

import corvane
from producers import ArrayOnly, ArrowArray, Returns

# ---- a producer of our own: the C Stream interface through ctypes ----------------


class ArrowSchema(ctypes.Structure):
    pass


ArrowSchema._fields_ = [
    ("format", ctypes.c_char_p), ("name", ctypes.c_char_p), ("metadata", ctypes.c_char_p),
    ("flags", ctypes.c_int64), ("n_children", ctypes.c_int64),
    ("children", ctypes.POINTER(ctypes.POINTER(ArrowSchema))), ("dictionary", ctypes.POINTER(ArrowSchema)),
    ("release", ctypes.c_void_p), ("private_data", ctypes.c_void_p),
]


ReleaseArray = ctypes.CFUNCTYPE(None, ctypes.POINTER(ArrowArray))


class ArrowArrayStream(ctypes.Structure):
    pass


GetSchema = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.POINTER(ArrowArrayStream), ctypes.POINTER(ArrowSchema))
GetNext = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.POINTER(ArrowArrayStream), ctypes.POINTER(ArrowArray))
GetLastError = ctypes.CFUNCTYPE(ctypes.c_void_p, ctypes.POINTER(ArrowArrayStream))
ReleaseStream = ctypes.CFUNCTYPE(None, ctypes.POINTER(ArrowArrayStream))
ArrowArrayStream._fields_ = [
    ("get_schema", GetSchema), ("get_next", GetNext), ("get_last_error", GetLastError),
    ("release", ctypes.c_void_p), ("private_data", ctypes.c_void_p),
]

_capsule_new = ctypes.pythonapi.PyCapsule_New
_capsule_new.restype = ctypes.py_object
_capsule_new.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_void_p]

EIO = 5


class CountingStream:
    """A stream of pyarrow batches that fails where it is told to, and counts
    every release: of itself and of each array it handed out."""

    _arrays: dict[int, tuple] = {}  # our token in private_data -> (producer's private_data, release, owner)

    def __init__(self, schema, batches, fail_schema=None, fail_at=None, error_text=b"producer broke", released=False):
        self.schema, self.batches = schema, list(batches)
        self.fail_schema, self.fail_at, self.error_text = fail_schema, fail_at, error_text
        self.stream_releases = 0
        self.arrays_out = 0
        self.array_releases = 0
        self.next_calls = 0
        self._error = ctypes.create_string_buffer(error_text) if error_text is not None else None
        self._callbacks = (GetSchema(self._get_schema), GetNext(self._get_next), GetLastError(self._get_last_error),
                           ReleaseStream(self._release), ReleaseArray(self._release_array))
        self.struct = ArrowArrayStream(*self._callbacks[:3], None if released else ctypes.cast(self._callbacks[3], ctypes.c_void_p), None)

    def __arrow_c_stream__(self, requested_schema=None):
        return _capsule_new(ctypes.addressof(self.struct), b"arrow_array_stream", None)

    def _get_schema(self, stream, out):
        if self.fail_schema is not None:
            return self.fail_schema
        self.schema._export_to_c(ctypes.addressof(out.contents))
        return 0

    def _get_next(self, stream, out):
        k = self.next_calls
        self.next_calls += 1
        if self.fail_at is not None and k == self.fail_at:
            return EIO
        if k >= len(self.batches):
            out.contents.release = None
            return 0
        self.batches[k]._export_to_c(ctypes.addressof(out.contents))
        token = id(out) ^ k  # anything unique while the array is out
        CountingStream._arrays[token] = (out.contents.private_data, out.contents.release, self)
        out.contents.private_data = token
        out.contents.release = ctypes.cast(self._callbacks[4], ctypes.c_void_p)
        self.arrays_out += 1
        return 0

    def _get_last_error(self, stream):
        return None if self._error is None else ctypes.addressof(self._error)

    def _release(self, stream):
        self.stream_releases += 1
        stream.contents.release = None

    @staticmethod
    def _release_array_static(array):
        private, release, owner = CountingStream._arrays.pop(array.contents.private_data)
        array.contents.private_data = private
        array.contents.release = release
        ctypes.cast(release, ReleaseArray)(array)
        owner.array_releases += 1

    def _release_array(self, array):
        CountingStream._release_array_static(array)

    def all_released(self) -> bool:
        return self.stream_releases == 1 and self.array_releases == self.arrays_out


SCHEMA = pa.schema({"n": pa.int64(), "s": pa.string()})


def batch(k: int) -> pa.RecordBatch:
    return pa.record_batch({"n": [k, k + 1, None], "s": [f"b{k}", None, "x & y"]}, schema=SCHEMA)


STREAM_CASES = {
    "three_batches": (dict(batches=[batch(0), batch(3), batch(6)]), None),
    "no_batch": (dict(batches=[]), None),  # the header row alone
    "schema_error": (dict(batches=[batch(0)], fail_schema=EIO), (ValueError, "Failed to read Arrow data: producer broke")),
    "error_after_two": (dict(batches=[batch(0), batch(3), batch(6)], fail_at=2), (ValueError, "Failed to read Arrow data: producer broke")),
    "error_without_text": (dict(batches=[batch(0)], fail_at=0, error_text=None), (ValueError, "Failed to read Arrow data: ")),
    # A batch whose columns do not match the stream's schema is refused and still released.
    "batch_of_another_schema": (dict(batches=[batch(0), pa.record_batch({"n": [1]})]), (ValueError, "")),
    "not_a_struct_schema": (dict(schema=pa.int64(), batches=[]), (ValueError, "")),
    "already_released": (dict(batches=[batch(0)], released=True), (ValueError, "")),
}


def run_stream_case(name, target=None):
    kwargs, failure = STREAM_CASES[name]
    kwargs = dict(kwargs)
    schema = kwargs.pop("schema", SCHEMA)
    producer = CountingStream(schema if isinstance(schema, pa.Schema) else pa.field("x", schema), **kwargs)
    call = (lambda: corvane.write_sheet_arrow(producer, target)) if target else (lambda: corvane.write_sheet_arrow_to_bytes(producer))
    if failure is None:
        call()
    else:
        exc, message = failure
        with pytest.raises(exc) as info:
            call()
        if not target:
            assert str(info.value).startswith(message), str(info.value)
    return producer


@pytest.mark.parametrize("name", list(STREAM_CASES))
def test_every_stream_and_array_is_released_exactly_once(name, tmp_path):
    for target in (None, str(tmp_path / "book.xlsx")):
        producer = run_stream_case(name, target)
        if name == "already_released":
            assert producer.stream_releases == 0 and producer.arrays_out == 0
        else:
            assert producer.all_released(), vars(producer)
    if name == "three_batches":
        assert producer.arrays_out == 3


def test_stream_read_back_through_our_producer():
    import io

    import openpyxl

    data = corvane.write_sheet_arrow_to_bytes(CountingStream(SCHEMA, [batch(0), batch(3)]))
    rows = list(openpyxl.load_workbook(io.BytesIO(data)).active.iter_rows(values_only=True))
    assert rows == [("n", "s"), (0, "b0"), (1, None), (None, "x & y"), (3, "b3"), (4, None), (None, "x & y")]


# ---- many calls, every path ---------------------------------------------------------

TABLE = pa.table({"n": list(range(50)), "s": [f"row {i} & more" for i in range(50)], "f": [i / 7 for i in range(50)]})
# Columns whose import holds more than the buffers: dictionaries of their own.
ENCODED = pa.table({
    "cat": pa.array([f"c{i % 3}" for i in range(50)]).dictionary_encode(),
    "dec": pa.array([i * 25 for i in range(50)], pa.int64()).cast(pa.decimal128(22, 2)),
    "dur": pa.array(range(50), pa.duration("ms")),
})
BAD_INDEX = pa.record_batch({"v": pa.DictionaryArray.from_arrays(pa.array([0, 7], pa.int8()), pa.array(["a"]), safe=False)})



def _failing_reader():
    def batches():
        yield TABLE.to_batches()[0]
        raise RuntimeError("producer broke")

    return pa.RecordBatchReader.from_batches(TABLE.schema, batches())


LEGACY_CHART = {"chart_type": "line", "data_range": (1, 0, 6, 0), "from_col": 2, "from_row": 1, "to_col": 8, "to_row": 12}


def _as_error(call):
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        call()


def every_path_once(directory: str):
    """One call down each path: written, refused while converting, refused by the
    writer, failing at the file, and each way a producer can be refused. What a
    call leaves out warns; the warnings are made each round and dropped."""
    with warnings.catch_warnings(record=True):
        warnings.simplefilter("always")
        _every_path_once(directory)


def _every_path_once(directory: str):
    write = corvane.write_sheet_arrow_to_bytes
    write(TABLE, auto_filter=True, column_widths={"s": "auto"}, column_formats={"f": "0.000"},
          merge_cells=[(1, 0, 1, 1)], hyperlinks=[(2, 1, "https://x.org/?a&b", None)], formulas=[(3, 0, "1+1", "2")],
          header_content=[(1, 0, "top")], data_start_row=2,
          data_validations=[{"start_row": 3, "start_col": 0, "end_row": 9, "end_col": 0, "type": "list", "items": ["a"]},
                            {"start_row": 3, "start_col": 0, "end_row": 9, "end_col": 0, "type": "x"}],
          tables=[{"name": "T", "start_row": 2, "start_col": 0, "display_name": "Shown"}])
    rule_range = {"start_row": 2, "start_col": 0, "end_row": 5, "end_col": 0}
    write(TABLE, cell_styles=[{"row": 2, "col": 0, "font": {"bold": True, "color": "FF0000"},
                               "border": {"left": {"style": "thin", "color": "00FF00"}}}, {"row": "x", "col": 0}],
          conditional_formats=[{**rule_range, "rule_type": "top10", "rank": 1, "style": {"fill": {"pattern": "solid"}}},
                               {**rule_range, "rule_type": "color_scale", "min_color": "000000", "max_color": "FFFFFF"}])
    picture = os.path.join(directory, "picture.png")
    if not os.path.exists(picture):
        with open(picture, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + bytes(range(256)))
    corner = {"from_col": 0, "from_row": 0, "to_col": 2, "to_row": 3}
    write(TABLE, images=[dict(corner, path=pathlib.Path(picture)), dict(corner, data=list(b"GIF89a"), extension="gif"),
                         dict(corner, path=os.path.join(directory, "absent.png"))])
    write(TABLE.to_batches()[0])
    write(TABLE.to_reader())
    write(ArrayOnly(TABLE.to_batches()[0].slice(5)))
    write(ENCODED, auto_width=True, hyperlinks=[(3, 0, "https://x.org/", None)], tab_color="#00ff00")
    run_stream_case("three_batches")
    corvane.write_sheet_arrow(TABLE, pathlib.Path(directory, "ok.xlsx"))
    corvane.write_sheet_arrow(TABLE, os.fsencode(os.path.join(directory, "ok.xlsx")))
    corvane.write_sheets_arrow_to_bytes([{"data": TABLE, "column_formats": {"f": "0.00"}}, {"data": TABLE.to_reader()}], 2)
    corvane.write_sheets_arrow([{"data": TABLE, "name": "a", "merge_cells": [(1, 0, 1, 1), "bad"], "auto_filter": "x"},
                                {"data": TABLE, "name": "b"}], os.path.join(directory, "multi.xlsx"), 2)
    corvane.write_sheet({"a": [1, "x", None, 2.5, dt.datetime(2024, 1, 1), dt.date(2024, 1, 1)]},
                        os.path.join(directory, "legacy.xlsx"), "L",
                        [dict(LEGACY_CHART), dict(LEGACY_CHART, chart_type="donut")])
    corvane.write_sheets([{"columns": {"a": [1.5]}}, {"name": "b", "columns": {"a": ["x"]}}],
                         os.path.join(directory, "legacy2.xlsx"), 2)
    failures = [
        (TypeError, lambda: write(TABLE, auto_filter=1)),
        (OverflowError, lambda: write(TABLE, column_widths={"n": 2.0}, zoom_scale=-1)),
        (TypeError, lambda: write(TABLE, merge_cells=[(1, 2, 3)])),
        (KeyError, lambda: write(TABLE, images=[{"from_col": 0, "data": b"x", "extension": "png"}])),
        (OSError, lambda: write(TABLE, column_formats={"n": "decimal1"})),
        (KeyError, lambda: write(TABLE, cell_styles=[{"row": 2, "font": {"bold": True}}])),
        (OSError, lambda: write(TABLE, conditional_formats=[{**rule_range, "rule_type": "data_bar", "color": "blue"}])),
        (OSError, lambda: write(TABLE, sheet_name="x" * 40)),
        (KeyError, lambda: write(TABLE, data_validations=[{"start_row": 1}])),
        (OSError, lambda: write(TABLE, data_validations=[{**rule_range, "type": "list", "items": ["x" * 200] * 2}])),
        (OSError, lambda: write(TABLE, tables=[{"name": "A", "start_row": 1, "start_col": 0},
                                               {"name": "B", "start_row": 3, "start_col": 0, "end_row": 4}])),
        (OSError, lambda: write(TABLE, tables=[{"name": "A1", "start_row": 1, "start_col": 0}])),
        (OSError, lambda: write(pa.table({"d": pa.array([2**31 - 1], pa.int32()).view(pa.date32())}))),
        (OSError, lambda: corvane.write_sheet_arrow(TABLE, os.path.join(directory, "missing", "x.xlsx"))),
        (ValueError, lambda: corvane.write_sheet_arrow(TABLE, os.path.join(directory, "a\0b.xlsx"))),
        (TypeError, lambda: corvane.write_sheet_arrow(TABLE, None)),
        (ValueError, lambda: write(object())),
        (ValueError, lambda: write(pa.array([1, 2]))),
        (TypeError, lambda: write(Returns(TABLE.to_batches()[0].__arrow_c_array__()[::-1]))),
        (ValueError, lambda: write(_failing_reader())),
        (OSError, lambda: write(pa.RecordBatchReader.from_batches(TABLE.schema, []), zoom_scale=5)),
        (ValueError, lambda: write(ArrayOnly(BAD_INDEX))),
        (OSError, lambda: write(ENCODED, tab_color="red")),
        (OSError, lambda: write(ENCODED, data_start_row=2**20)),
        (OSError, lambda: write(pa.table({"s": ["x" * 32768]}))),
        (KeyError, lambda: corvane.write_sheets_arrow([{"data": TABLE}], os.path.join(directory, "x.xlsx"), 1)),
        (OSError, lambda: corvane.write_sheets_arrow_to_bytes([{"data": TABLE, "name": "A"}, {"data": TABLE, "name": "a"}])),
        (OSError, lambda: corvane.write_sheets_arrow_to_bytes(
            [{"data": TABLE}, {"data": pa.RecordBatchReader.from_batches(TABLE.schema, []), "name": ""}], 2)),
        (OSError, lambda: corvane.write_sheets_arrow(
            [{"data": TABLE, "name": "a"}, {"data": TABLE, "name": "b", "hyperlinks": [(0, 0, "x", None)]}],
            os.path.join(directory, "x.xlsx"), 2)),
        (TypeError, lambda: corvane.write_sheet({"a": (1,)}, os.path.join(directory, "x.xlsx"))),
        (OSError, lambda: corvane.write_sheet({"a": [1], "b": []}, os.path.join(directory, "x.xlsx"))),
        (KeyError, lambda: corvane.write_sheets([{"name": "b"}], os.path.join(directory, "x.xlsx"), 2)),
        # A warning made an error ends the call, from each place that warns.
        (UserWarning, lambda: _as_error(lambda: write(TABLE, charts=[dict(LEGACY_CHART, chart_type="donut")]))),
        (UserWarning, lambda: _as_error(lambda: write(TABLE, charts=[dict(LEGACY_CHART, titel="t")]))),
        (UserWarning, lambda: _as_error(lambda: write(TABLE, cell_styles=[{"row": 2, "col": 0, "font": {"size": "x"}}]))),
        (UserWarning, lambda: _as_error(lambda: corvane.write_sheets_arrow(
            [{"data": TABLE, "name": "a", "merge_cells": ["bad"]}], os.path.join(directory, "x.xlsx"), 1))),
    ]
    for exc, call in failures:
        with pytest.raises(exc):
            call()
    for name in ("error_after_two", "schema_error", "batch_of_another_schema"):
        run_stream_case(name)


class _MallInfo2(ctypes.Structure):
    _fields_ = [(n, ctypes.c_size_t) for n in
                ("arena", "ordblks", "smblks", "hblks", "hblkhd", "usmblks", "fsmblks", "uordblks", "fordblks", "keepcost")]


def malloc_in_use() -> int | None:
    """Bytes handed out by glibc malloc and not yet freed, all arenas together."""
    try:
        mallinfo2 = ctypes.CDLL(None).mallinfo2
    except AttributeError:
        return None
    mallinfo2.restype = _MallInfo2
    info = mallinfo2()
    return info.uordblks + info.hblkhd


def _sanitized() -> bool:
    with open("/proc/self/maps") as f:
        return "libasan" in f.read()


ROUNDS = int(os.environ.get("CORVANE_LEAK_ROUNDS", "1000"))


def _measure_rounds(directory: str, measure, rounds: int):
    # The first rounds settle caches: type objects, pools, interned texts.
    for _ in range(100):
        every_path_once(directory)
    gc.collect()
    before = measure()
    for _ in range(rounds):
        every_path_once(directory)
    gc.collect()
    return before, measure()


def test_repeated_calls_release_all_arrow_memory(tmp_path):
    before, after = _measure_rounds(str(tmp_path), pa.total_allocated_bytes, max(ROUNDS // 5, 1))
    assert after == before, f"Arrow memory grew by {after - before} bytes: an export was not released"


@pytest.mark.skipif(malloc_in_use() is None or _sanitized(),
                    reason="no glibc malloc statistics here; LeakSanitizer covers the heap in the sanitizer run")
def test_repeated_calls_do_not_grow_the_heap(tmp_path):
    before, after = _measure_rounds(str(tmp_path), malloc_in_use, ROUNDS)
    # The smallest block malloc hands out takes 32 bytes: one lost on any single
    # path of a round adds 32 bytes a round, twice this bound.
    assert after - before < 16 * ROUNDS, f"heap grew by {after - before} bytes over {ROUNDS} rounds of every path"


if __name__ == "__main__":
    sys.exit(pytest.main([__file__, "-q", "-p", "no:cacheprovider"]))
