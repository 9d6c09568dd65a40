"""A failed write never leaves something that looks like a workbook, and a call
that fails before its archive is complete does not touch an existing file."""
import os
import subprocess
import sys
import textwrap

import numpy as np
import pyarrow as pa
import pytest

import corvane
from producers import failing_reader
from workbook_check import open_workbook

PRECIOUS = b"an older workbook that must survive\n"

TABLE = pa.table({"a": [1, 2, 3], "s": ["x", "y", "z"]})

FAILURES = [
    ("invalid_format", lambda: TABLE, dict(column_formats={"a": "decimal1"}), OSError, "Validation error: Invalid format code"),
    ("date_out_of_range", lambda: pa.table({"d": pa.array([2**31 - 1], pa.int32()).view(pa.date32())}), {}, OSError,
     "Validation error: Date out of range"),
    ("invalid_timestamp", lambda: pa.table({"t": pa.array([2**62], pa.timestamp("s"))}), {}, OSError,
     "Validation error: Invalid timestamp"),
    ("sheet_name_too_long", lambda: TABLE, dict(sheet_name="x" * 32), OSError, "Validation error: Sheet name"),
    ("sheet_name_chars", lambda: TABLE, dict(sheet_name="a/b"), OSError, "Validation error: Sheet name"),
    ("header_content_column", lambda: TABLE, dict(data_start_row=2, header_content=[(1, 9, "x")]), OSError,
     "Validation error: header_content"),
    ("option_type", lambda: TABLE, dict(auto_filter=1), TypeError, "argument 'auto_filter'"),
    ("option_range", lambda: TABLE, dict(zoom_scale=70000), OverflowError, "argument 'zoom_scale': out of range"),
    ("no_arrow_methods", lambda: object(), {}, ValueError, "Expected object with"),
    ("empty_sheet_name", lambda: TABLE, dict(sheet_name=""), OSError, "Validation error: Sheet name '' is empty"),
    ("stream_error", failing_reader, {}, ValueError, "Failed to read Arrow data"),
]


@pytest.mark.parametrize("make,options,exc,message", [f[1:] for f in FAILURES], ids=[f[0] for f in FAILURES])
def test_failing_call_leaves_existing_target_untouched(tmp_path, make, options, exc, message):
    target = tmp_path / "book.xlsx"
    target.write_bytes(PRECIOUS)
    before = os.stat(target)
    with pytest.raises(exc) as info:
        corvane.write_sheet_arrow(make(), str(target), **options)
    assert str(info.value).startswith(message), str(info.value)
    assert target.read_bytes() == PRECIOUS
    after = os.stat(target)
    assert (after.st_ino, after.st_mtime_ns) == (before.st_ino, before.st_mtime_ns)
    assert sorted(p.name for p in tmp_path.iterdir()) == ["book.xlsx"]


def _late_bad_date(rows=300_000):
    # Several megabytes of text before the one date that cannot be written.
    days = np.arange(rows, dtype=np.int32)
    days[-1] = 2**31 - 1
    return pa.table({"n": np.arange(rows), "d": pa.array(days).view(pa.date32())})


@pytest.mark.parametrize("existing", [False, True], ids=["new", "over_existing"])
@pytest.mark.parametrize("sheets", [1, 3])
def test_failure_late_in_a_large_sheet(tmp_path, existing, sheets):
    # A new file is written while the sheets are still generated, so the
    # failure comes after part of the archive is on disk; it must not stay.
    target = tmp_path / "late.xlsx"
    if existing:
        target.write_bytes(PRECIOUS)
    good = pa.table({"n": np.arange(100_000)})
    with pytest.raises(OSError, match=r"^Validation error: Date out of range"):
        if sheets == 1:
            corvane.write_sheet_arrow(_late_bad_date(), str(target))
        else:
            books = [{"data": good, "name": "A"}, {"data": good, "name": "B"}, {"data": _late_bad_date(), "name": "C"}]
            corvane.write_sheets_arrow(books, str(target), 2)
    assert [p.name for p in tmp_path.iterdir()] == (["late.xlsx"] if existing else [])
    if existing:
        assert target.read_bytes() == PRECIOUS


# A process whose file-size limit is lower than the workbook: the write fails
# after part of the archive is on disk. SIGXFSZ is ignored so write() reports
# EFBIG instead of the signal ending the process.
_LIMITED_WRITER = textwrap.dedent(
    """
    import resource, signal, sys
    import pyarrow as pa
    import corvane

    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    table = pa.table({"n": list(range(50_000)), "s": [f"row {i} " * 3 for i in range(50_000)]})
    resource.setrlimit(resource.RLIMIT_FSIZE, (64 * 1024, resource.RLIM_INFINITY))
    try:
        corvane.write_sheet_arrow(table, sys.argv[1])
    except OSError as e:
        print(e.strerror)
        sys.exit(3)
    """
)


@pytest.mark.parametrize("existing", [False, True], ids=["new", "over_existing"])
def test_write_failing_midway_leaves_no_partial_file(tmp_path, existing):
    target = tmp_path / "big.xlsx"
    if existing:
        target.write_bytes(PRECIOUS)
    done = subprocess.run([sys.executable, "-c", _LIMITED_WRITER, str(target)], capture_output=True, text=True, timeout=120)
    assert done.returncode == 3, done.stderr
    assert done.stdout.strip() == "IO error: File too large"
    # The half-written archive is removed; the file it was to replace stays.
    assert [p.name for p in tmp_path.iterdir()] == (["big.xlsx"] if existing else [])
    if existing:
        assert target.read_bytes() == PRECIOUS


def test_the_same_write_succeeds_without_the_limit(tmp_path):
    # The workbook of the limited writer really is larger than the limit.
    script = _LIMITED_WRITER.replace("resource.setrlimit", "(lambda *a: None)")
    target = tmp_path / "big.xlsx"
    done = subprocess.run([sys.executable, "-c", script, str(target)], capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stdout + done.stderr
    assert target.stat().st_size > 64 * 1024
    open_workbook(str(target))


@pytest.mark.skipif(not os.path.exists("/dev/full"), reason="no /dev/full on this system")
def test_failed_write_to_a_device_does_not_remove_it():
    with pytest.raises(OSError) as info:
        corvane.write_sheet_arrow(TABLE, "/dev/full")
    assert (info.value.errno, info.value.filename) == (28, "/dev/full")
    assert info.value.strerror == "IO error: No space left on device"
    assert os.path.exists("/dev/full")


def test_pipe_receives_the_whole_archive(tmp_path):
    # A FIFO is written like a file and is neither truncated nor removed.
    fifo = tmp_path / "pipe"
    os.mkfifo(fifo)
    reader = subprocess.Popen([sys.executable, "-c", f"import sys; sys.stdout.buffer.write(open({str(fifo)!r}, 'rb').read())"],
                              stdout=subprocess.PIPE)
    corvane.write_sheet_arrow(TABLE, str(fifo))
    data, _ = reader.communicate(timeout=60)
    assert data == corvane.write_sheet_arrow_to_bytes(TABLE)
    assert fifo.exists()
