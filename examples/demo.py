"""Writes a showcase workbook from a real Arrow table.

Usage: python examples/demo.py [output.xlsx]

Three sheets: the orders as a formatted report (a table with its filter,
number formats, a computed column and a total row of formulas, conditional
formats, a drop-down list, links), a summary by city with two charts and a
picture, and the months under a merged title with four more charts (line,
area, bar and scatter: all six chart types in one workbook) and its own view
settings.
"""
from __future__ import annotations

import datetime as dt
import struct
import sys
import zlib
from typing import TYPE_CHECKING

import polars as pl

import corvane

if TYPE_CHECKING:  # the dict types live in the module's stub only
    from corvane import ArrowSheet, Border, CellStyle, Font, Formula

CITIES = ["Lisbon", "Oslo", "Kyoto", "Quito", "Accra", "Perth", "Tartu", "Cusco"]


def sales_frame(rows: int = 5000) -> pl.DataFrame:
    start = dt.date(2024, 1, 1)
    return pl.DataFrame(
        {
            "order_id": pl.Series(range(1, rows + 1), dtype=pl.Int64),
            "city": [CITIES[i % 13 % len(CITIES)] for i in range(rows)],
            "customer": [f"Customer {i * 7919 % 1000:03d} & Sons" if i % 11 == 0 else f"Customer {i * 7919 % 1000:03d}" for i in range(rows)],
            "amount": [round((i * 37 % 1000) * 1.25 + 0.99, 2) for i in range(rows)],
            "discount": [((i * 13) % 20) / 100 for i in range(rows)],
            "paid": [i % 3 != 0 for i in range(rows)],
            "order_date": [start + dt.timedelta(days=i % 365) for i in range(rows)],
            "shipped_at": [dt.datetime(2024, 1, 1, 8, 30) + dt.timedelta(hours=7 * i) for i in range(rows)],
            "quantity": pl.Series([(i * 17) % 50 + 1 for i in range(rows)], dtype=pl.Int32),
            "note": [None if i % 5 == 0 else f"note {i}" for i in range(rows)],
        }
    )


def logo_png(size: int = 96) -> bytes:
    """A small gradient picture, made here so the demo needs no image library."""
    def chunk(kind: bytes, body: bytes) -> bytes:
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    rows = b"".join(
        b"\x00" + bytes(v for x in range(size) for v in (40 + x * 2, 90 + y, 160)) for y in range(size)
    )
    header = struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


def orders_sheet(df: pl.DataFrame) -> ArrowSheet:
    last = df.height + 1  # sheet row of the last order
    total_row = last + 1
    bold: Font = {"bold": True}
    double_top: Border = {"top": {"style": "double"}}
    net = [round(a * (1 - d), 2) for a, d in zip(df["amount"], df["discount"])]
    # A computed column: an empty "net" column in the data, a formula in each
    # of its cells, and a total row under it all.
    orders = df.with_columns(pl.lit(None, dtype=pl.Float64).alias("net"))
    formulas: list[Formula] = [(r, 10, f"=D{r}*(1-E{r})", repr(v)) for r, v in enumerate(net, start=2)]
    formulas += [
        (total_row, 3, f"=SUM(D2:D{last})", repr(round(df["amount"].sum(), 2))),
        (total_row, 8, f"=SUM(I2:I{last})", str(df["quantity"].sum())),
        (total_row, 10, f"=SUM(K2:K{last})", repr(round(sum(net), 2))),
    ]
    # The totals keep their column's format under their own bold style.
    styles: list[CellStyle] = [{"row": total_row, "col": c, "font": bold, "border": double_top} for c in (3, 8, 10)]
    return {
        "data": orders,
        "name": "Sales 2024",
        "styled_headers": True,
        "freeze_rows": 1,
        "auto_width": True,
        "column_widths": {"net": 12},  # wide enough for the total under it
        "column_formats": {"amount": "currency", "discount": "percentage", "order_date": "date", "net": "currency"},
        "tables": [{"name": "Orders", "start_row": 1, "start_col": 0, "style": "TableStyleMedium9"}],
        "formulas": formulas,
        "cell_styles": styles,
        "conditional_formats": [
            {"start_row": 2, "start_col": 3, "end_row": last, "end_col": 3, "rule_type": "cell_value",
             "operator": "greater_than", "value": "1200",
             "style": {"font": {"color": "9C0006"}, "fill": {"pattern": "solid", "bg_color": "FFC7CE"}}},
            {"start_row": 2, "start_col": 4, "end_row": last, "end_col": 4, "rule_type": "color_scale",
             "min_color": "F8F8F8", "max_color": "5A8AC6"},
            {"start_row": 2, "start_col": 8, "end_row": last, "end_col": 8, "rule_type": "data_bar",
             "color": "63BE7B"},
        ],
        "data_validations": [
            {"start_row": 2, "start_col": 1, "end_row": last, "end_col": 1, "type": "list", "items": CITIES,
             "error_title": "Unknown city", "error_message": "Pick a city from the list."},
        ],
        "hyperlinks": [(r, 2, f"https://example.com/customers/{oid}", None)
                       for r, oid in enumerate(df["order_id"], start=2) if oid % 50 == 0],
    }


def summary_sheet(df: pl.DataFrame) -> ArrowSheet:
    summary = (
        df.group_by("city")
        .agg(pl.len().alias("orders"), pl.col("amount").sum().round(2), pl.col("quantity").sum())
        .sort("city")
    )
    cities = summary.height
    return {
        "data": summary,
        "name": "By city",
        "styled_headers": True,
        "auto_width": True,
        "column_formats": {"amount": "currency", "quantity": "thousands"},
        "charts": [
            {"chart_type": "column", "data_range": (1, 2, cities, 2), "category_col": 0,
             "title": "Amount by city", "y_axis_title": "Amount", "show_legend": False,
             "from_col": 5, "from_row": 1, "to_col": 13, "to_row": 17},
            {"chart_type": "pie", "data_range": (1, 1, cities, 1), "category_col": 0,
             "title": "Orders by city", "show_data_labels": True,
             "from_col": 5, "from_row": 18, "to_col": 13, "to_row": 34},
        ],
        "images": [{"data": logo_png(), "extension": "png", "from_col": 0, "from_row": cities + 3,
                    "to_col": 2, "to_row": cities + 9}],
    }


def monthly_sheet(df: pl.DataFrame) -> ArrowSheet:
    monthly = (
        df.with_columns(pl.col("order_date").dt.strftime("%Y-%m").alias("month"))
        .group_by("month")
        .agg(pl.col("amount").sum().round(2), pl.col("quantity").sum(), pl.len().alias("orders"))
        .sort("month")
    )
    months = monthly.height
    header = 3  # sheet row of the column names, under a title and a blank row
    first, last = header, header + months - 1  # zero-based rows of the data, as charts count
    return {
        "data": monthly,
        "name": "By month",
        "data_start_row": header,
        "header_content": [(1, 0, "Orders by month, 2024")],
        "merge_cells": [(1, 0, 1, 3)],
        "row_heights": {1: 30},
        "cell_styles": [{"row": 1, "col": 0, "font": {"bold": True, "size": 16, "color": "1F4E78"},
                         "alignment": {"horizontal": "center", "vertical": "center"}}],
        "styled_headers": True,
        "freeze_rows": header,
        "column_widths": {"month": 10, "amount": 14, "quantity": 10, "orders": 8},
        "column_formats": {"amount": "currency", "quantity": "thousands"},
        "gridlines_visible": False,
        "zoom_scale": 90,
        "tab_color": "1F4E78",
        "charts": [
            {"chart_type": "line", "data_range": (first, 1, last, 1), "category_col": 0,
             "title": "Amount", "show_legend": False,
             "from_col": 5, "from_row": 0, "to_col": 12, "to_row": 15},
            {"chart_type": "area", "data_range": (first, 2, last, 2), "category_col": 0,
             "title": "Quantity", "show_legend": False,
             "from_col": 13, "from_row": 0, "to_col": 20, "to_row": 15},
            {"chart_type": "bar", "data_range": (first, 3, last, 3), "category_col": 0,
             "title": "Orders", "show_legend": False,
             "from_col": 5, "from_row": 16, "to_col": 12, "to_row": 31},
            # A scatter chart takes its x values from the range's first column.
            {"chart_type": "scatter", "data_range": (first, 1, last, 2),
             "title": "Quantity against amount", "x_axis_title": "amount", "y_axis_title": "quantity",
             "show_legend": False, "from_col": 13, "from_row": 16, "to_col": 20, "to_row": 31},
        ],
    }


def main() -> None:
    out = sys.argv[1] if len(sys.argv) > 1 else "demo.xlsx"
    df = sales_frame()
    sheets = [orders_sheet(df), summary_sheet(df), monthly_sheet(df)]
    corvane.write_sheets_arrow(sheets, out, num_threads=2)
    print(f"wrote {out}: {df.height} orders x {df.width} columns, a summary by city and one by month")


if __name__ == "__main__":
    main()
