"""The same fan-out on Dask's distributed scheduler, for data that outgrows
one machine: each partition becomes its own workbook, written by the
workers from Arrow batches.

Usage: python examples/dask_partitions.py SCHEDULER_ADDRESS OUTPUT_DIRECTORY
       (without an address, a local cluster of two workers is started)
"""
import sys
from pathlib import Path

import dask
import dask.dataframe as dd
import pandas as pd
import pyarrow as pa
from distributed import Client, LocalCluster

import corvane


def orders(partitions: int = 4) -> dd.DataFrame:
    pdf = pd.DataFrame({"order": range(1000), "amount": [i * 1.5 for i in range(1000)]})
    return dd.from_pandas(pdf, npartitions=partitions)


def write_partition(part: pd.DataFrame, directory: str, number: int) -> str:
    path = str(Path(directory) / f"orders-{number:03d}.xlsx")
    table = pa.Table.from_pandas(part, preserve_index=False)
    corvane.write_sheet_arrow(table, path, column_formats={"amount": "currency"})
    return path


def write_all(client: Client, directory: str) -> list[str]:
    parts = orders().to_delayed()
    tasks = [dask.delayed(write_partition)(part, directory, n) for n, part in enumerate(parts)]
    futures = client.compute(tasks)
    return sorted(client.gather(futures))


if __name__ == "__main__":
    out = sys.argv[2] if len(sys.argv) > 2 else "."
    if len(sys.argv) > 1 and sys.argv[1] != "local":
        with Client(sys.argv[1]) as client:
            print(write_all(client, out))
    else:
        with LocalCluster(n_workers=2, threads_per_worker=1, processes=True) as cluster, Client(cluster) as client:
            print(write_all(client, out))
