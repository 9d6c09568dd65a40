"""Every example under examples/ runs and writes what it says, read back with openpyxl."""
import importlib.util
import threading
import urllib.request
from pathlib import Path

import pytest

from workbook_check import open_workbook

EXAMPLES = Path(__file__).resolve().parent.parent / "examples"


def load(name: str):
    spec = importlib.util.spec_from_file_location(name, EXAMPLES / f"{name}.py")
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def test_polars_sales_report(tmp_path):
    example = load("polars_sales_report")
    df = example.sales()
    out = tmp_path / "report.xlsx"
    example.write_report(df, str(out))
    ws = open_workbook(str(out)).openpyxl_book["Sales"]
    last = df.height + 1
    assert [c.value for c in ws[1]][:5] == df.columns
    assert list(ws.tables.keys()) == ["Sales"]
    assert ws.freeze_panes == "A2"
    assert ws[f"D{last + 1}"].value == f"=SUM(D2:D{last})"
    assert ws["D2"].number_format == "$#,##0.00"
    assert len(ws.conditional_formatting) == 2 and len(ws._charts) == 1


def test_duckdb_query_to_a_sheet_per_region(tmp_path):
    example = load("duckdb_regions")
    out = tmp_path / "regions.xlsx"
    regions = example.write_regions(str(out))
    book = open_workbook(str(out))
    assert book.openpyxl_book.sheetnames == regions == ["East", "North", "South"]
    north = book.openpyxl_rows("North")
    assert north[0] == ("product", "units", "revenue")
    assert sorted(r[0] for r in north[1:]) == ["Coffee", "Tea"]


def test_pandas_directly_and_through_pyarrow(tmp_path):
    example = load("pandas_frame")
    direct, via_arrow = example.write_both(tmp_path)
    df = example.frame()
    rows = open_workbook(str(direct)).openpyxl_rows()
    assert rows[0] == tuple(df.columns)
    assert [r[0] for r in rows[1:]] == list(df["name"])
    assert [r[1] for r in rows[1:]] == list(df["joined"].dt.to_pydatetime())
    indexed = open_workbook(str(via_arrow)).openpyxl_rows()
    assert indexed[0] == ("name", "joined", "score", "row")
    assert [r[3] for r in indexed[1:]] == [0, 1, 2]


def test_http_handler_serves_the_workbook(tmp_path):
    example = load("http_bytes")
    server = example.serve(0)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    try:
        url = f"http://127.0.0.1:{server.server_address[1]}/report.xlsx"
        with urllib.request.urlopen(url, timeout=30) as response:
            assert response.headers["Content-Type"] == example.XLSX
            body = response.read()
    finally:
        server.shutdown()
        server.server_close()
    assert open_workbook(body).openpyxl_rows("Prices")[1] == ("Tea", 3.5)


def test_thread_pool_writes_a_workbook_per_region(tmp_path):
    example = load("thread_pool")
    paths = example.write_all(tmp_path)
    assert [p.name for p in paths] == ["north.xlsx", "south.xlsx", "east.xlsx", "west.xlsx"]
    rows = open_workbook(str(paths[1]), schema_check=False).openpyxl_rows()
    assert len(rows) == 1 + 10_000 and {r[0] for r in rows[1:]} == {"South"}


def test_dask_partitions_on_a_local_cluster(tmp_path):
    distributed = pytest.importorskip("distributed")
    example = load("dask_partitions")
    # Two workers in this process: the example itself takes any scheduler address.
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=False,
                                  dashboard_address=None) as cluster, distributed.Client(cluster) as client:
        paths = example.write_all(client, str(tmp_path))
    assert [Path(p).name for p in paths] == [f"orders-{n:03d}.xlsx" for n in range(4)]
    orders = [r[0] for p in paths for r in open_workbook(p).openpyxl_rows()[1:]]
    assert orders == list(range(1000))
