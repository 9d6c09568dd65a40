"""Many workbooks from a thread pool, one per region. corvane releases the
interpreter lock while it writes, so the threads write side by side.

Usage: python examples/thread_pool.py [directory]
"""
import sys
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import pyarrow as pa
import pyarrow.compute as pc

import corvane

REGIONS = ["North", "South", "East", "West"]


def sales(rows: int = 40_000) -> pa.Table:
    return pa.table({
        "region": [REGIONS[i % 4] for i in range(rows)],
        "order": list(range(rows)),
        "amount": [round(i * 0.37 % 500, 2) for i in range(rows)],
    })


def write_one(table: pa.Table, region: str, directory: Path) -> Path:
    path = directory / f"{region.lower()}.xlsx"
    part = table.filter(pc.equal(table["region"], region))
    corvane.write_sheet_arrow(part, path, sheet_name=region, styled_headers=True,
                              column_formats={"amount": "currency"})
    return path


def write_all(directory: Path) -> list[Path]:
    table = sales()
    with ThreadPoolExecutor(max_workers=4) as pool:
        return list(pool.map(lambda region: write_one(table, region, directory), REGIONS))


if __name__ == "__main__":
    for written in write_all(Path(sys.argv[1] if len(sys.argv) > 1 else ".")):
        print(written)
