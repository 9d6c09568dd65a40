"""The showcase workbook of `make demo`: every feature it shows reaches the reader."""
import importlib.util
from pathlib import Path

import pytest

from workbook_check import open_workbook

DEMO = Path(__file__).resolve().parent.parent / "examples" / "demo.py"


@pytest.fixture(scope="module")
def demo():
    spec = importlib.util.spec_from_file_location("demo", DEMO)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def test_demo_workbook_holds_the_report_and_the_summary(demo, tmp_path, monkeypatch):
    out = tmp_path / "demo.xlsx"
    monkeypatch.setattr("sys.argv", ["demo.py", str(out)])
    demo.main()
    book = open_workbook(out.read_bytes())
    orders, summary, monthly = book.openpyxl_book.worksheets
    df = demo.sales_frame()
    last = df.height + 1

    assert (orders.title, summary.title, monthly.title) == ("Sales 2024", "By city", "By month")
    assert list(orders.tables.items()) == [("Orders", f"A1:K{last}")]
    assert orders["K1"].value == "net" and orders["K2"].value == "=D2*(1-E2)"
    assert orders[f"K{last + 1}"].value == f"=SUM(K2:K{last})"
    # The totals of data columns keep the column's format under their own bold style.
    assert orders[f"D{last + 1}"].number_format == "$#,##0.00" and orders[f"D{last + 1}"].font.b
    assert len(orders.conditional_formatting) == 3
    assert len(orders.data_validations.dataValidation) == 1
    links = [c.hyperlink.target for (c,) in orders.iter_rows(min_col=3, max_col=3) if c.hyperlink]
    assert links == [f"https://example.com/customers/{n}" for n in range(50, df.height + 1, 50)]
    assert [row[0] for row in book.calamine_rows(0)[1:4]] == df["order_id"].head(3).to_list()

    cities = sorted(set(df["city"]))
    assert [row[0] for row in book.calamine_rows(1)[1:]] == cities
    assert (len(summary._charts), len(summary._images)) == (2, 1)

    # The months under a merged title, with the four other chart types and their own view.
    rows = book.calamine_rows(2)
    assert rows[0][0] == "Orders by month, 2024" and rows[2] == ["month", "amount", "quantity", "orders"]
    assert [str(r) for r in monthly.merged_cells.ranges] == ["A1:D1"]
    assert monthly.freeze_panes == "A4" and monthly.sheet_view.zoomScale == 90
    assert not monthly.sheet_view.showGridLines
    kinds = {type(chart).__name__ for ws in (summary, monthly) for chart in ws._charts}
    assert kinds == {"BarChart", "PieChart", "LineChart", "AreaChart", "ScatterChart"}
