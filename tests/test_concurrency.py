"""Calls from many interpreter threads at once: each gets its own correct
workbook, and the interpreter keeps running while a workbook is built.

On a free-threaded interpreter the same tests run with real parallelism, and
importing the module must leave the GIL disabled (make free-threaded).
"""
import os
import subprocess
import sys
import sysconfig
import threading
import time

import numpy as np
import pyarrow as pa
import pyarrow.compute as pc
import pytest

import corvane
from workbook_check import assert_matches_arrow, open_workbook, same_archive

FREE_THREADED = bool(sysconfig.get_config_var("Py_GIL_DISABLED"))
THREADS = 8


def numbered_table(seed: int, rows: int) -> pa.Table:
    n = pa.array(np.arange(rows, dtype=np.int64) * (seed + 1))
    return pa.table({
        "n": n,
        "x": pc.divide(pc.cast(n, pa.float64()), 7.0),
        "s": pc.binary_join_element_wise(pa.scalar(f"t{seed}-"), pc.cast(n, pa.string()), ""),
        "flag": pc.equal(pc.bit_wise_and(n, 1), 0),
        "day": pc.cast(pc.add(pc.cast(n, pa.int32()), 19000), pa.int32()).view(pa.date32()),
    })


def job(i: int):
    """The i-th thread's call: its own data, options, and variant; one of them fails."""
    table = numbered_table(i, 2000 + 500 * i)
    options = dict(sheet_name=f"Sheet {i}", auto_filter=i % 2 == 0, freeze_rows=i % 3,
                   column_formats={"x": ["decimal2", "0.000", "currency", "percentage"][i % 4]})
    if i == THREADS - 1:
        options["column_formats"] = {"x": "decimal1"}
    return table, options


def run_job(i: int, directory: str):
    table, options = job(i)
    if i % 2:
        return corvane.write_sheet_arrow_to_bytes(table, **options)
    path = os.path.join(directory, f"book{i}.xlsx")
    corvane.write_sheet_arrow(table, path, **options)
    with open(path, "rb") as f:
        return f.read()


def test_eight_threads_write_eight_correct_workbooks(tmp_path):
    serial = {}
    for i in range(THREADS):
        try:
            serial[i] = run_job(i, str(tmp_path))
        except OSError as e:
            serial[i] = e.args
    assert isinstance(serial[THREADS - 1], tuple)

    for round_ in range(3):
        results = {}
        start = threading.Barrier(THREADS)

        def work(i):
            start.wait()
            try:
                results[i] = run_job(i, str(tmp_path / f"r{round_}"))
            except OSError as e:
                results[i] = e.args
            except BaseException as e:  # reported below
                results[i] = e

        (tmp_path / f"r{round_}").mkdir()
        threads = [threading.Thread(target=work, args=(i,)) for i in range(THREADS)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(timeout=120)
        assert not any(t.is_alive() for t in threads)
        assert results.keys() == serial.keys()
        for i in serial:
            assert same_archive(results[i], serial[i]), f"round {round_}: call {i} made concurrently differs from the same call made alone"

    for i in range(THREADS - 1):
        table, options = job(i)
        book = open_workbook(serial[i])
        assert book.openpyxl_book.sheetnames == [options["sheet_name"]]
        assert_matches_arrow(book.calamine_rows(), table)


def test_interpreter_runs_while_a_large_workbook_is_written():
    table = numbered_table(3, 1_000_000)  # nearly as many rows as a sheet holds
    ticks = []
    stop = threading.Event()

    def ticker():
        while not stop.is_set():
            ticks.append(time.perf_counter())
            time.sleep(0.001)

    thread = threading.Thread(target=ticker)
    thread.start()
    try:
        time.sleep(0.05)
        begin = time.perf_counter()
        data = corvane.write_sheet_arrow_to_bytes(table)
        end = time.perf_counter()
    finally:
        stop.set()
        thread.join()
    during = [t for t in ticks if begin <= t <= end]
    gaps = np.diff([begin] + during + [end])
    # Holding the lock for the whole write would show as one gap as long as the call.
    assert len(during) > 10, f"the ticker ran {len(during)} times in {end - begin:.3f}s"
    assert gaps.max() < max(0.25 * (end - begin), 0.05), f"longest pause {gaps.max():.3f}s of {end - begin:.3f}s"
    assert data[:4] == b"PK\x03\x04"


@pytest.mark.skipif(not FREE_THREADED, reason="needs a free-threaded CPython (make free-threaded runs this where one exists)")
def test_importing_the_module_leaves_the_gil_disabled():
    env = {k: v for k, v in os.environ.items() if k != "PYTHON_GIL"}
    done = subprocess.run([sys.executable, "-W", "error", "-c", "import sys, corvane; print(sys._is_gil_enabled())"],
                          capture_output=True, text=True, env=env, timeout=60)
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip() == "False"
