"""A sales report from a polars DataFrame: number formats, a frozen bold
header, a table with its filter, conditional formats, a total row of
formulas and a chart.

Usage: python examples/polars_sales_report.py [output.xlsx]
"""
import sys

import polars as pl

import corvane


def sales() -> pl.DataFrame:
    regions = ["North", "South", "East", "West"]
    return pl.DataFrame({
        "region": [regions[i % 4] for i in range(12)],
        "month": [f"2024-{i // 4 + 1:02d}" for i in range(12)],
        "units": [120, 95, 143, 80, 131, 102, 150, 77, 140, 110, 162, 90],
        "revenue": [2400.0, 1900.5, 2860.0, 1600.25, 2620.0, 2040.0, 3000.0, 1540.0,
                    2800.0, 2200.0, 3240.0, 1800.0],
        "margin": [0.21, 0.18, 0.25, 0.12, 0.22, 0.17, 0.26, 0.11, 0.24, 0.19, 0.27, 0.14],
    })


def write_report(df: pl.DataFrame, path: str) -> None:
    last = df.height + 1              # the header is row 1, so the data ends here
    total = last + 1
    corvane.write_sheet_arrow(
        df, path, sheet_name="Sales",
        styled_headers=True, freeze_rows=1,
        column_formats={"units": "thousands", "revenue": "currency", "margin": "percentage"},
        column_widths={"region": 12, "month": 10, "units": 10, "revenue": 14, "margin": 10},
        tables=[{"name": "Sales", "start_row": 1, "start_col": 0}],
        conditional_formats=[
            {"start_row": 2, "start_col": 3, "end_row": last, "end_col": 3,
             "rule_type": "data_bar", "color": "#5B9BD5"},
            {"start_row": 2, "start_col": 4, "end_row": last, "end_col": 4,
             "rule_type": "cell_value", "operator": "less_than", "value": 0.15,
             "style": {"font": {"color": "#9C0006"}, "fill": {"pattern": "solid", "bg_color": "#FFC7CE"}}},
        ],
        formulas=[(total, 2, f"SUM(C2:C{last})", str(df["units"].sum())),
                  (total, 3, f"SUM(D2:D{last})", str(df["revenue"].sum()))],
        cell_styles=[{"row": total, "col": c, "font": {"bold": True},
                      "border": {"top": {"style": "thin"}}} for c in range(5)],
        charts=[{"chart_type": "column", "data_range": (1, 3, 4, 3), "category_col": 0,
                 "title": "Revenue, January", "series_names": ["Revenue"],
                 "from_col": 6, "from_row": 1, "to_col": 13, "to_row": 16}],
    )


if __name__ == "__main__":
    write_report(sales(), sys.argv[1] if len(sys.argv) > 1 else "sales_report.xlsx")
