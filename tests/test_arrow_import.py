"""Arrow data in through the PyCapsule interface: every kind of producer, and
every way a producer can hand over something that must be refused cleanly."""
import gc
import re
import sys

import numpy as np
import polars as pl
import pyarrow as pa
import pytest

import corvane
from workbook_check import assert_matches_arrow, open_workbook
from producers import ArrayOnly, PythonReleased, Returns, StreamOnly, exported_array, failing_reader


def write(data) -> bytes:
    return corvane.write_sheet_arrow_to_bytes(data)


def read_back(data) -> list[list]:
    return open_workbook(write(data)).calamine_rows()


def make_table() -> pa.Table:
    return pa.table(
        {
            "id": pa.array([1, None, 3, 4, 5, 6, 7], pa.int64()),
            "name": pa.array(["a", None, "c & d", "", "e", "ff", "ggg"], pa.string()),
            "flag": pa.array([True, False, None, True, False, True, None]),
            "note": pa.array(["p", "q", None, "r", "s", "t", "u"], pa.large_string()),
            "ratio": pa.array([0.5, -1.25, 2.0, None, 1e20, 3.5, 0.0], pa.float64()),
            "small": pa.array([1, 2, 3, 4, 5, None, 7], pa.uint8()),
        }
    )


# ---- producers -------------------------------------------------------------


def _batch(t):
    return t.to_batches()[0]


PRODUCERS = {
    "table": (lambda t: t, lambda t: t),
    "record_batch": (_batch, lambda t: t),
    "reader": (lambda t: t.to_reader(), lambda t: t),
    # Slices start mid-byte, so validity and boolean bits need their bit offset.
    "sliced_table": (lambda t: t.slice(1, 5), lambda t: t.slice(1, 5)),
    "sliced_batch": (lambda t: _batch(t).slice(3, 3), lambda t: t.slice(3, 3)),
    "chunked_sliced": (lambda t: pa.concat_tables([t.slice(1, 2), t.slice(3)]), lambda t: t.slice(1)),
    "reader_with_empty_batches": (
        lambda t: pa.RecordBatchReader.from_batches(
            t.schema, [_batch(t).slice(0, 0), _batch(t).slice(0, 3), _batch(t).slice(3, 0), _batch(t).slice(3)]
        ),
        lambda t: t,
    ),
    "foreign_array_producer": (lambda t: ArrayOnly(_batch(t).slice(2)), lambda t: t.slice(2)),
    "foreign_stream_producer": (lambda t: StreamOnly(pa.concat_tables([t.slice(0, 4), t.slice(4)])), lambda t: t),
}


@pytest.mark.parametrize("make,expected", list(PRODUCERS.values()), ids=list(PRODUCERS))
def test_producers_round_trip(make, expected):
    t = make_table()
    assert_matches_arrow(read_back(make(t)), expected(t))


def test_polars_data_frame_in_several_chunks():
    first = pl.DataFrame({"id": [1, None, 3], "flag": [True, None, False], "x": [0.5, 1.5, None]})
    second = pl.DataFrame({"id": [4, 5], "flag": [False, True], "x": [2.5, -3.0]})
    df = pl.concat([first, second], rechunk=False)
    assert df.n_chunks() == 2
    assert_matches_arrow(read_back(df), pa.table(df.to_arrow()))


def test_zero_row_batches_are_batches():
    schema = pa.schema({"a": pa.int64(), "b": pa.string()})
    empty = pa.RecordBatchReader.from_batches(schema, [pa.record_batch({"a": [], "b": []}, schema=schema)])
    assert read_back(empty) == [["a", "b"]]


def test_object_with_both_methods_takes_the_array_path():
    t = make_table()
    calls = []

    class Both:
        def __arrow_c_array__(self):
            calls.append("array")
            return _batch(t).__arrow_c_array__()

        def __arrow_c_stream__(self, requested_schema=None):
            calls.append("stream")
            raise AssertionError("the stream path must not be taken")

        # Only pyarrow's own objects are asked to validate themselves.
        def validate(self):
            calls.append("validate")
            raise AssertionError("validate() of a foreign producer must not be called")

    assert_matches_arrow(read_back(Both()), t)
    assert calls == ["array"]


# ---- refused producers -----------------------------------------------------


def _capsules(t=None):
    return _batch(t or make_table()).__arrow_c_array__()


class StreamReturns:
    def __init__(self, value):
        self.value = value

    def __arrow_c_stream__(self):
        return self.value


@pytest.mark.parametrize(
    "producer,exc,message",
    [
        (object(), ValueError, "Expected object with __arrow_c_array__ or __arrow_c_stream__ method"),
        ({"a": [1, 2]}, ValueError, "Expected object with __arrow_c_array__ or __arrow_c_stream__ method"),
        (Returns(list(_capsules())), TypeError, "Expected __arrow_c_array__ to return a tuple."),
        (Returns(None), TypeError, "Expected __arrow_c_array__ to return a tuple."),
        (Returns(_capsules()[:1]), TypeError, "tuple of 2"),
        (Returns(_capsules()[::-1]), TypeError, "arrow_schema"),
        (Returns((_capsules()[0], _capsules()[0])), TypeError, "arrow_array"),
        (Returns(("schema", "array")), TypeError, "arrow_schema"),
        # A schema of one batch with the array of another, one column short.
        (Returns((_capsules()[0], _capsules(make_table().drop_columns(["id"]))[1])), ValueError, "columns"),
        (StreamReturns(_capsules()[0]), TypeError, "arrow_array_stream"),
        (StreamReturns(42), TypeError, "arrow_array_stream"),
        # A plain array is not a struct array: its rows are not sheet rows.
        (pa.array([1, 2, 3]), ValueError, "struct"),
        (
            Returns(pa.StructArray.from_arrays([pa.array([1, 2])], names=["x"], mask=pa.array([False, True])).__arrow_c_array__()),
            ValueError,
            "null rows",
        ),
    ],
    ids=[
        "no_methods",
        "dict",
        "array_list",
        "array_none",
        "one_capsule",
        "swapped_capsules",
        "schema_twice",
        "not_capsules",
        "schema_array_mismatch",
        "stream_wrong_capsule",
        "stream_not_capsule",
        "plain_array",
        "top_level_nulls",
    ],
)
def test_refused_producers(producer, exc, message):
    with pytest.raises(exc, match=re.escape(message)) as info:
        write(producer)
    assert not isinstance(info.value, OSError)


def test_producer_exceptions_propagate_unchanged():
    class Broken:
        def __arrow_c_array__(self):
            raise KeyError("from producer")

    class BrokenStream:
        def __arrow_c_stream__(self):
            raise RuntimeError("from stream producer")

    with pytest.raises(KeyError, match="from producer"):
        write(Broken())
    with pytest.raises(RuntimeError, match="from stream producer"):
        write(BrokenStream())


def test_consumed_capsules_are_refused():
    capsules = _capsules()
    producer = Returns(capsules)
    write(producer)
    with pytest.raises(ValueError, match="already been consumed"):
        write(producer)
    stream_capsule = make_table().__arrow_c_stream__()
    write(StreamReturns(stream_capsule))
    with pytest.raises(ValueError, match="already been consumed"):
        write(StreamReturns(stream_capsule))


@pytest.mark.parametrize("wrap", [lambda r: r, StreamOnly], ids=["pyarrow_reader", "foreign"])
def test_stream_error_is_reported(wrap):
    with pytest.raises(ValueError, match=r"^Failed to read Arrow data: .*producer broke"):
        write(wrap(failing_reader()))


# ---- malformed arrays ------------------------------------------------------


def _string_batch(offsets: np.ndarray) -> pa.RecordBatch:
    # The offsets buffer shares the NumPy memory, so it can be corrupted after
    # pyarrow has checked it at construction.
    arr = pa.Array.from_buffers(pa.string(), len(offsets) - 1, [None, pa.py_buffer(offsets), pa.py_buffer(b"abcd")])
    return pa.record_batch({"s": arr})


def test_offsets_past_the_data_are_caught_by_pyarrow_validation():
    offsets = np.array([0, 2, 4], dtype=np.int32)
    batch = _string_batch(offsets)
    table = pa.Table.from_batches([batch])
    offsets[2] = 100
    for producer in (table, batch, batch.slice(1)):
        with pytest.raises(pa.ArrowInvalid, match="offsets"):
            write(producer)


@pytest.mark.parametrize("wrap", [lambda b: b, lambda b: pa.Table.from_batches([b]), ArrayOnly], ids=["batch", "table", "foreign"])
def test_decreasing_offsets_are_refused(wrap):
    offsets = np.array([0, 3, 4], dtype=np.int32)
    batch = _string_batch(offsets)
    offsets[1] = 5  # still inside the data, so only our own check sees it
    with pytest.raises(ValueError, match="decreasing string offsets"):
        write(wrap(batch))


def _tampered(column: int, mutate):
    """A foreign producer whose exported array is changed before we see it.
    Only the exported struct fields are changed; the producer's release
    callback frees its data through its private state, so it still works."""
    batch = _batch(make_table())

    class Tampered:
        def __arrow_c_array__(self):
            schema, array = batch.__arrow_c_array__()
            top = exported_array(array)
            mutate(top, top.children[column].contents)
            return schema, array

    return Tampered()


@pytest.mark.parametrize(
    "column,mutate,message",
    [
        (1, lambda top, c: c.buffers.__setitem__(1, None), "no values buffer"),
        (1, lambda top, c: c.buffers.__setitem__(2, None), "no data buffer"),
        (0, lambda top, c: c.buffers.__setitem__(0, None), "no validity buffer"),
        (2, lambda top, c: setattr(c, "length", 3), "rows"),
        (3, lambda top, c: setattr(c, "n_buffers", 2), "buffers"),
        (0, lambda top, c: setattr(top, "null_count", 1), "null rows"),
    ],
    ids=["no_offsets", "no_data", "no_validity", "short_child", "n_buffers", "top_nulls"],
)
def test_malformed_foreign_arrays_are_refused(column, mutate, message):
    gc.collect()
    before = pa.total_allocated_bytes()
    with pytest.raises(ValueError, match=message):
        write(_tampered(column, mutate))
    gc.collect()
    assert pa.total_allocated_bytes() == before


def test_offsets_past_an_absent_data_buffer_are_refused():
    # The slice's strings are all empty but its offsets start past the bytes
    # of the string before it: without its data buffer, which then holds
    # nothing, they point past it.
    batch = pa.record_batch({"s": pa.array(["abc", "", ""])}).slice(1)

    class Tampered:
        def __arrow_c_array__(self):
            schema, array = batch.__arrow_c_array__()
            exported_array(array).children[0].contents.buffers[2] = None
            return schema, array

    write(ArrayOnly(batch))  # intact, it is accepted
    with pytest.raises(ValueError, match="past its empty data buffer"):
        write(Tampered())


# ---- ownership -------------------------------------------------------------


def _every_path_once():
    t = make_table()
    write(t)
    write(_batch(t))
    write(t.to_reader())
    write(ArrayOnly(_batch(t).slice(1)))
    write(pl.from_arrow(t.select(["id", "flag"])))
    for bad in (
        Returns(list(_capsules(t))),
        Returns(_capsules(t)[::-1]),
        StreamReturns(_capsules(t)[0]),
        pa.array([1, 2]),
        failing_reader(),
    ):
        with pytest.raises((TypeError, ValueError)):
            write(bad)
    with pytest.raises(ValueError):
        write(_tampered(1, lambda top, c: c.buffers.__setitem__(1, None)))


def test_every_export_is_released():
    # Everything Arrow allocated during the calls must be freed once the
    # producers are gone: an export we did not release would keep it alive.
    _every_path_once()  # first-use allocations (type caches, pools) settle here
    gc.collect()
    before = pa.total_allocated_bytes()
    for _ in range(3):
        _every_path_once()
    gc.collect()
    assert pa.total_allocated_bytes() == before


def test_producer_references_are_not_kept():
    t = make_table()
    batch = _batch(t)
    wrapper = ArrayOnly(batch)
    counts = [sys.getrefcount(o) for o in (t, batch, wrapper)]
    for _ in range(5):
        write(t)
        write(batch)
        write(wrapper)
    assert [sys.getrefcount(o) for o in (t, batch, wrapper)] == counts


# A producer whose release callbacks are Python code, on every way a call can
# fail after the producer handed its data over: while the data is imported,
# after it (before the lock is released), and once the write itself failed.
# The callbacks run with the call's exception pending; it must survive them.
_TABLE = pa.table({"a": [1, 2, 3]})


def _as_error(call):
    # The options are converted after the data is imported: a warning turned
    # into an error is a failure at that point.
    import warnings

    with warnings.catch_warnings():
        warnings.simplefilter("error")
        return call()

RELEASE_FAILURES = [
    ("schema_refused", dict(schema_format=b"i"), lambda p, path: corvane.write_sheet_arrow(p, path), ValueError,
     "Invalid Arrow data", {"schema": 1, "array": 1}),
    ("write_failed_array", {}, lambda p, path: corvane.write_sheet_arrow(p, path, sheet_name="x" * 32), OSError,
     "Validation error: Sheet name", {"schema": 1, "array": 1}),
    ("write_failed_stream", dict(stream=True), lambda p, path: corvane.write_sheet_arrow(p, path, sheet_name="a/b"),
     OSError, "Validation error: Sheet name", {"stream": 1, "array": 1}),
    ("option_failed_array", {}, lambda p, path: _as_error(lambda: corvane.write_sheet_arrow_to_bytes(
        p, images=[{"from_col": 0, "from_row": 0, "to_col": 1, "to_row": 1, "path": path + ".png"}])), UserWarning,
     "left out", {"schema": 1, "array": 1}),
    ("next_sheet_failed", dict(stream=True), lambda p, path: corvane.write_sheets_arrow(
        [{"data": p, "name": "A"}, {"data": _TABLE}], path, 1), KeyError, "Missing 'name' key",
     {"stream": 1, "array": 1}),
    ("next_sheet_failed_bytes", {}, lambda p, path: corvane.write_sheets_arrow_to_bytes(
        [{"data": p, "name": "A"}, {"data": 42, "name": "B"}]), ValueError, "Expected object with",
     {"schema": 1, "array": 1}),
]


@pytest.mark.parametrize("options,call,exc,message,released", [c[1:] for c in RELEASE_FAILURES],
                         ids=[c[0] for c in RELEASE_FAILURES])
def test_python_release_callbacks_keep_the_pending_error(tmp_path, options, call, exc, message, released):
    producer = PythonReleased(_TABLE, **options)
    with pytest.raises(exc) as info:
        call(producer, str(tmp_path / "out.xlsx"))
    assert message in str(info.value)
    gc.collect()
    assert {k: v for k, v in producer.released.items() if v} == released
    assert list(tmp_path.iterdir()) == []
