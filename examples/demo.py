"""Writes a showcase workbook from a real Arrow table.

Usage: python examples/demo.py [output.xlsx]
"""
import datetime as dt
import sys

import polars as pl

import corvane


def sales_frame(rows: int = 5000) -> pl.DataFrame:
    cities = ["Lisbon", "Oslo", "Kyoto", "Quito", "Accra", "Perth", "Tartu", "Cusco"]
    start = dt.date(2024, 1, 1)
    return pl.DataFrame(
        {
            "order_id": pl.Series(range(1, rows + 1), dtype=pl.Int64),
            "city": [cities[i % len(cities)] for i in range(rows)],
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


def main() -> None:
    out = sys.argv[1] if len(sys.argv) > 1 else "demo.xlsx"
    df = sales_frame()
    corvane.write_sheet_arrow(
        df,
        out,
        sheet_name="Sales 2024",
        styled_headers=True,
        freeze_rows=1,
        auto_filter=True,
        auto_width=True,
        column_formats={"amount": "currency", "discount": "percentage", "order_date": "date"},
    )
    print(f"wrote {out}: {df.height} rows x {df.width} columns")


if __name__ == "__main__":
    main()
