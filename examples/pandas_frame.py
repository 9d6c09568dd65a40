"""A pandas DataFrame, written directly and through pyarrow.

pandas 2.2 and later hand their data out through the Arrow PyCapsule
interface themselves; with any pandas, `pyarrow.Table.from_pandas` does the
same and lets you choose how the index is kept.

Usage: python examples/pandas_frame.py [directory]
"""
import sys
from pathlib import Path

import pandas as pd
import pyarrow as pa

import corvane


def frame() -> pd.DataFrame:
    return pd.DataFrame({
        "name": ["Ada", "Grace", "Linus"],
        "joined": pd.to_datetime(["2021-03-01", "2019-11-15", "2023-07-04"]),
        "score": [91.5, 88.0, 79.25],
    })


def write_both(directory: Path) -> tuple[Path, Path]:
    df = frame()
    direct = directory / "pandas_direct.xlsx"
    via_arrow = directory / "pandas_arrow.xlsx"
    if hasattr(df, "__arrow_c_stream__"):
        corvane.write_sheet_arrow(df, direct, column_formats={"score": "decimal2"})
    else:  # pandas before 2.2
        corvane.write_sheet_arrow(pa.Table.from_pandas(df, preserve_index=False), direct,
                                  column_formats={"score": "decimal2"})
    # With the index as a column of its own, named.
    table = pa.Table.from_pandas(df.rename_axis("row"), preserve_index=True)
    corvane.write_sheet_arrow(table, via_arrow, styled_headers=True)
    return direct, via_arrow


if __name__ == "__main__":
    write_both(Path(sys.argv[1] if len(sys.argv) > 1 else "."))
