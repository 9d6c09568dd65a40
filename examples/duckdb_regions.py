"""One SQL query, one workbook with a sheet per region.

Usage: python examples/duckdb_regions.py [output.xlsx]
"""
from __future__ import annotations

import sys
from typing import TYPE_CHECKING

import duckdb
import pyarrow as pa
import pyarrow.compute as pc

import corvane

if TYPE_CHECKING:  # the dict types live in the module's stub only
    from corvane import ArrowSheet

QUERY = """
SELECT region, product, sum(units) AS units, round(sum(units * price), 2) AS revenue
FROM (VALUES ('North', 'Tea', 10, 3.5), ('North', 'Coffee', 4, 4.25),
             ('South', 'Tea', 7, 3.5), ('South', 'Cocoa', 12, 2.75),
             ('East', 'Coffee', 9, 4.25)) AS sales(region, product, units, price)
GROUP BY ALL
ORDER BY region, product
"""


def query_sales() -> pa.Table:
    result = duckdb.connect().sql(QUERY).arrow()
    # Newer DuckDB releases hand out a stream reader instead of a table.
    table: pa.Table = result.read_all() if hasattr(result, "read_all") else result
    return table


def write_regions(path: str) -> list[str]:
    table = query_sales()
    regions: list[str] = sorted(set(table.column("region").to_pylist()))
    sheets: list[ArrowSheet] = []
    for region in regions:
        part = table.filter(pc.equal(table["region"], region)).drop_columns(["region"])
        sheets.append({"data": part, "name": region, "styled_headers": True,
                       "column_formats": {"revenue": "currency"}, "auto_filter": True})
    corvane.write_sheets_arrow(sheets, path, num_threads=2)
    return regions


if __name__ == "__main__":
    write_regions(sys.argv[1] if len(sys.argv) > 1 else "regions.xlsx")
