"""A workbook file is replaced whole or not at all: written to a temporary file
beside it and renamed over it once complete. Failures are the OSError subclass
of their errno, naming the path."""
import errno
import os
import subprocess
import sys
import textwrap
import threading

import numpy as np
import pyarrow as pa
import pytest

import corvane
from workbook_check import open_workbook

SMALL = pa.table({"a": [1, 2, 3], "s": ["x", "y", "z"]})


def _noise_table(megabytes):
    # Random text does not compress: the archive is about as large as the data.
    rng = np.random.default_rng(7)
    rows = megabytes * 1024 * 1024 // 64
    texts = [rng.bytes(48).hex() for _ in range(rows)]
    return pa.table({"n": np.arange(rows), "s": texts})


@pytest.fixture
def small_disk(tmp_path):
    """A 2 MB tmpfs, where the machine lets us mount one."""
    mount_point = tmp_path / "disk"
    mount_point.mkdir()
    done = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=2m", "tmpfs", str(mount_point)],
                          capture_output=True, text=True)
    if done.returncode != 0:
        pytest.skip(f"cannot mount a tmpfs here: {done.stderr.strip()}")
    try:
        yield mount_point
    finally:
        subprocess.run(["umount", "-l", str(mount_point)], check=False)


def _entries(directory):
    return sorted(p.name for p in directory.iterdir())


@pytest.mark.parametrize("through_link", [False, True], ids=["file", "symlink"])
def test_full_disk_leaves_the_existing_workbook_and_link_as_they_were(small_disk, through_link):
    target = small_disk / "book.xlsx"
    corvane.write_sheet_arrow(SMALL, str(target))
    before = target.read_bytes()
    path = target
    if through_link:
        path = small_disk / "link.xlsx"
        path.symlink_to("book.xlsx")
    with pytest.raises(OSError) as info:
        corvane.write_sheet_arrow(_noise_table(4), str(path))
    assert info.value.errno == errno.ENOSPC
    assert info.value.filename == str(path)
    assert str(info.value).startswith("[Errno 28] IO error: No space left on device")
    assert target.read_bytes() == before
    if through_link:
        assert os.readlink(path) == "book.xlsx"
    assert _entries(small_disk) == sorted(["book.xlsx"] + (["link.xlsx"] if through_link else []))
    # The space is given back: the same call fits once the data does.
    corvane.write_sheet_arrow(SMALL.slice(0, 1), str(path))
    assert open_workbook(str(target)).calamine_rows()[1:] == [[1, "x"]]


def test_symlinks_keep_pointing_where_they_pointed(tmp_path):
    (tmp_path / "data").mkdir()
    target = tmp_path / "data" / "book.xlsx"
    target.write_bytes(b"old")
    (tmp_path / "inner.xlsx").symlink_to("data/book.xlsx")
    outer = tmp_path / "outer.xlsx"
    outer.symlink_to(tmp_path / "inner.xlsx")
    corvane.write_sheet_arrow(SMALL, str(outer))
    assert target.read_bytes() == corvane.write_sheet_arrow_to_bytes(SMALL)
    assert os.readlink(outer) == str(tmp_path / "inner.xlsx")
    assert os.readlink(tmp_path / "inner.xlsx") == "data/book.xlsx"
    # A dangling link gets its target created, as opening it for writing would.
    dangling = tmp_path / "dangling.xlsx"
    dangling.symlink_to("data/new.xlsx")
    corvane.write_sheet_arrow(SMALL, str(dangling))
    assert dangling.is_symlink()
    assert (tmp_path / "data" / "new.xlsx").read_bytes() == target.read_bytes()
    assert _entries(tmp_path / "data") == ["book.xlsx", "new.xlsx"]


@pytest.mark.parametrize("mode", [0o600, 0o640, 0o664, 0o755])
def test_existing_permission_bits_carry_over(tmp_path, mode):
    target = tmp_path / "book.xlsx"
    target.write_bytes(b"old")
    os.chmod(target, mode)
    corvane.write_sheet_arrow(SMALL, str(target))
    assert os.stat(target).st_mode & 0o7777 == mode
    assert _entries(tmp_path) == ["book.xlsx"]


@pytest.mark.parametrize("umask", [0o022, 0o077, 0o002])
def test_new_file_mode_follows_the_umask(tmp_path, umask):
    old = os.umask(umask)
    try:
        corvane.write_sheet_arrow(SMALL, str(tmp_path / "new.xlsx"))
    finally:
        os.umask(old)
    assert os.stat(tmp_path / "new.xlsx").st_mode & 0o777 == 0o666 & ~umask


def _io_cases(tmp_path):
    (tmp_path / "plain.txt").write_bytes(b"")
    (tmp_path / "loop").symlink_to("loop")
    return [
        ("missing_directory", tmp_path / "no" / "such" / "out.xlsx", FileNotFoundError, errno.ENOENT),
        ("directory", tmp_path, IsADirectoryError, errno.EISDIR),
        ("file_as_directory", tmp_path / "plain.txt" / "out.xlsx", NotADirectoryError, errno.ENOTDIR),
        ("link_loop", tmp_path / "loop", OSError, errno.ELOOP),
    ]


@pytest.mark.parametrize("case", ["missing_directory", "directory", "file_as_directory", "link_loop"])
def test_io_errors_are_the_matching_oserror(tmp_path, case):
    _, path, kind, number = next(c for c in _io_cases(tmp_path) if c[0] == case)
    before = _entries(tmp_path)
    with pytest.raises(OSError) as info:
        corvane.write_sheet_arrow(SMALL, str(path))
    e = info.value
    assert type(e) is kind
    assert (e.errno, e.filename) == (number, str(path))
    assert e.strerror == "IO error: " + os.strerror(number)
    assert str(e) == f"[Errno {number}] IO error: {os.strerror(number)}: {str(path)!r}"
    assert _entries(tmp_path) == before


# Permissions bind root only once it gives up the privilege, which this
# throw-away process does after importing everything it needs.
_AS_UNPRIVILEGED = textwrap.dedent(
    """
    import os, sys
    import pyarrow as pa
    import corvane

    table = pa.table({"a": [1]})
    if os.geteuid() == 0:
        os.setgid(65534)
        os.setuid(65534)
    for path in sys.argv[1:]:
        try:
            corvane.write_sheet_arrow(table, path)
            print("written")
        except OSError as e:
            print(type(e).__name__, e.errno, e.filename == path, sep="|")
    """
)


def test_permission_errors(tmp_path):
    # A read-only file in a directory anyone may write to: renaming over it
    # would be allowed, but the file stays as protected as writing in place
    # would leave it. And a directory the process may not enter at all.
    shared = tmp_path / "shared"
    shared.mkdir()
    os.chmod(tmp_path, 0o755)
    os.chmod(shared, 0o777)
    read_only = shared / "book.xlsx"
    read_only.write_bytes(b"old")
    os.chmod(read_only, 0o444)
    closed = tmp_path / "closed"
    closed.mkdir(mode=0o700)
    if os.geteuid() != 0:
        os.chmod(closed, 0o000)
    try:
        done = subprocess.run([sys.executable, "-c", _AS_UNPRIVILEGED, str(read_only), str(closed / "book.xlsx")],
                              capture_output=True, text=True, timeout=120)
    finally:
        os.chmod(closed, 0o700)
    assert done.returncode == 0, done.stderr
    assert done.stdout.split() == [f"PermissionError|{errno.EACCES}|True"] * 2
    assert read_only.read_bytes() == b"old"
    assert _entries(shared) == ["book.xlsx"]


# Threads are refused once the process may start no more: as root the limit
# only binds after giving up the privilege, which this throw-away process does.
_NO_THREADS = textwrap.dedent(
    """
    import os, resource
    import pyarrow as pa
    import corvane

    sheets = [{"data": pa.table({"a": [1]}), "name": n} for n in ("A", "B")]
    if os.geteuid() == 0:
        os.setgid(65534)
        os.setuid(65534)
    resource.setrlimit(resource.RLIMIT_NPROC, (0, 0))
    try:
        corvane.write_sheets_arrow_to_bytes(sheets, 2)
    except OSError as e:
        print(type(e).__name__, e.errno, e.filename, e, sep="|")
    """
)


def test_running_out_of_threads_is_a_system_error():
    done = subprocess.run([sys.executable, "-c", _NO_THREADS], capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    kind, number, filename, text = done.stdout.strip().split("|")
    assert (kind, int(number), filename) == ("BlockingIOError", errno.EAGAIN, "None")
    assert text == f"[Errno {errno.EAGAIN}] IO error: Thread pool error: {os.strerror(errno.EAGAIN)}"


def test_concurrent_writers_leave_one_whole_workbook(tmp_path):
    tables = [pa.table({"writer": [w] * 2000, "n": np.arange(2000) * w}) for w in range(8)]
    expected = {corvane.write_sheet_arrow_to_bytes(t) for t in tables}
    assert len(expected) == 8
    target = tmp_path / "shared.xlsx"
    for _ in range(20):
        start = threading.Barrier(8)
        errors = []

        def write(table):
            start.wait()
            try:
                corvane.write_sheet_arrow(table, str(target))
            except Exception as e:  # pragma: no cover - reported below
                errors.append(e)

        threads = [threading.Thread(target=write, args=(t,)) for t in tables]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        assert errors == []
        assert target.read_bytes() in expected
        assert _entries(tmp_path) == ["shared.xlsx"]


def test_reader_sees_the_old_or_the_new_workbook_never_a_mix(tmp_path):
    versions = [pa.table({"v": np.full(30_000, v), "n": np.arange(30_000)}) for v in range(2)]
    expected = [corvane.write_sheet_arrow_to_bytes(t) for t in versions]
    target = tmp_path / "book.xlsx"
    target.write_bytes(expected[0])
    done = threading.Event()
    seen = []

    def read():
        while not done.is_set():
            with open(target, "rb") as f:
                seen.append(f.read())

    reader = threading.Thread(target=read)
    reader.start()
    try:
        for i in range(30):
            corvane.write_sheet_arrow(versions[(i + 1) % 2], str(target))
    finally:
        done.set()
        reader.join()
    assert seen
    bad = [len(data) for data in seen if data not in expected]
    assert bad == [], f"{len(bad)} of {len(seen)} reads were neither workbook"
