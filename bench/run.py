"""Runs every contender on the same synthetic table and prints one table.

    python bench/run.py [--rows 200000] [--reps 5] [--slow-reps 2] [--only a,b]

Each repetition of each contender is a process of its own (bench/contenders.py)
that times only the write, and the repetitions run in rounds, one of each
contender per round, so that a shared machine's changing load meets all of
them alike; the table shows the median time, the ratio to
corvane writing a file, the peak resident memory of the process and how much
of it the write itself added, and the size of the output, which is checked to
open (ZIP CRCs, then the sheet read back with python-calamine). The floor is
ISA-L's fastest Deflate level compressing corvane's own worksheet text on one
core (bench/floor.c). The "report" rows write the same rows as a finished
report (formats, styles, table, conditional rules, formulas, links; see
bench/contenders.py) with corvane, libxlsxwriter and XlsxWriter. `make bench`
builds the C programs and installs the contenders first (bench/setup.sh); one
that is missing is reported as unavailable.
"""

from __future__ import annotations

import argparse
import datetime as dt
import json
import os
import platform
import statistics
import subprocess
import sys
import zipfile
from dataclasses import dataclass, field
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent
sys.path.insert(0, str(HERE))

import data  # noqa: E402

# Name, label and whether it is one of the slow pure-Python writers, which
# get fewer repetitions. The order is the order of the table; each report
# follows the plain write it is compared with.
CONTENDERS = [
    ("corvane", "corvane write_sheet_arrow (file)", False),
    ("corvane-bytes", "corvane write_sheet_arrow_to_bytes", False),
    ("corvane-report", "report: corvane write_sheet_arrow (file)", False),
    ("lxw", "libxlsxwriter (C, constant_memory)", False),
    ("lxw-report", "report: libxlsxwriter (C, constant_memory)", False),
    ("xlsxwriter", "XlsxWriter constant_memory, typed writes", True),
    ("xlsxwriter-report", "report: XlsxWriter constant_memory, formats, write_formula, write_url", True),
    ("polars", "polars write_excel", True),
    ("pandas", "pandas to_excel", True),
    ("openpyxl", "openpyxl write-only", True),
    ("pyexcelerate", "pyexcelerate", True),
    ("corvane-3-sheets-t1", "corvane 3 sheets, num_threads=1", False),
    ("corvane-3-sheets-t2", "corvane 3 sheets, num_threads=2", False),
    ("corvane-3-sheets-t2-bytes", "corvane 3 sheets, num_threads=2, to bytes", False),
    ("lxw-3-sheets", "libxlsxwriter 3 sheets (C, constant_memory)", False),
    ("xlsxwriter-3-sheets", "XlsxWriter 3 sheets, constant_memory", True),
]

SHEETS = {"corvane-3-sheets-t1": 3, "corvane-3-sheets-t2": 3, "corvane-3-sheets-t2-bytes": 3, "lxw-3-sheets": 3,
          "xlsxwriter-3-sheets": 3}
# The report has a total row under the data.
EXTRA_ROWS = {"corvane-report": 1, "lxw-report": 1, "xlsxwriter-report": 1}


@dataclass
class Outcome:
    name: str
    label: str
    times: list[float] = field(default_factory=list)
    rss_base: list[int] = field(default_factory=list)
    rss_peak: list[int] = field(default_factory=list)
    size: int = 0
    note: str = ""
    unavailable: str = ""
    check: str = ""
    input_bytes: int = 0  # the floor's: the worksheet text it compresses

    @property
    def seconds(self) -> float | None:
        return statistics.median(self.times) if self.times else None

    @property
    def peak(self) -> int | None:
        return max(self.rss_peak) if self.rss_peak else None

    @property
    def added(self) -> int | None:
        if not self.rss_peak:
            return None
        return max(p - b for p, b in zip(self.rss_peak, self.rss_base))


def machine() -> dict:
    model = platform.processor() or "unknown CPU"
    try:
        for line in open("/proc/cpuinfo"):
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    except OSError:
        pass
    memory = 0
    try:
        for line in open("/proc/meminfo"):
            if line.startswith("MemTotal:"):
                memory = int(line.split()[1]) * 1024
    except OSError:
        pass
    cores = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else os.cpu_count()
    return {
        "cpu": model,
        "cores": cores,
        "memory_gib": round(memory / 2**30, 1),
        "system": f"{platform.system()} {platform.release()}",
        "python": platform.python_version(),
        "load": os.getloadavg()[0],
        "date": dt.date.today().isoformat(),
    }


def child_env() -> dict:
    env = dict(os.environ)
    # numpy's BLAS threads would otherwise spin beside the timed write.
    env.setdefault("OPENBLAS_NUM_THREADS", "1")
    env.setdefault("OMP_NUM_THREADS", "1")
    return env


def run_json(command: list[str]) -> dict:
    done = subprocess.run(command, capture_output=True, text=True, env=child_env())
    lines = [line for line in done.stdout.splitlines() if line.startswith("{")]
    if done.returncode != 0 or not lines:
        tail = (done.stderr or done.stdout).strip().splitlines()[-1:] or ["no output"]
        raise RuntimeError(f"exit {done.returncode}: {tail[0]}")
    return json.loads(lines[-1])


def check_output(path: Path, table, sheets: int, extra_rows: int = 0) -> str:
    """The archive's CRCs, then every sheet read back: header, row count, first row."""
    import python_calamine

    with zipfile.ZipFile(path) as z:
        bad = z.testzip()
        if bad is not None:
            return f"CRC error in {bad}"
    book = python_calamine.CalamineWorkbook.from_path(str(path))
    if len(book.sheet_names) != sheets:
        return f"{len(book.sheet_names)} sheets, expected {sheets}"
    first = table.slice(0, 1).to_pylist()[0]
    for index in range(sheets):
        rows = book.get_sheet_by_index(index).to_python(skip_empty_area=False)
        if [str(c) for c in rows[0][: table.num_columns]] != table.column_names:
            return f"header {rows[0]!r}"
        if len(rows) != table.num_rows + 1 + extra_rows:
            return f"{len(rows) - 1} rows under the header, expected {table.num_rows + extra_rows}"
        got = rows[1]
        if (got[0], got[1], got[2]) != (first["id"], first["name"], first["city"]) or abs(
            float(got[3]) - first["amount"]
        ) > 1e-9:
            return f"first row {got[:4]!r}"
    return "ok"


def run_rep(outcome: Outcome, args, table, data_path: Path, columns_dir: Path) -> None:
    """One repetition of a contender, added to its outcome; a contender that
    cannot run is marked unavailable."""
    name = outcome.name
    out = args.out_dir / f"out-{name}-{args.rows}.xlsx"
    if out.exists():
        out.unlink()
    try:
        if name in ("lxw", "lxw-report", "lxw-3-sheets"):
            program = args.out_dir / "lxw_bench"
            if not program.exists():
                outcome.unavailable = "not built (needs libxlsxwriter-dev and gcc)"
                return
            mode = ["report"] if name == "lxw-report" else [str(SHEETS.get(name, 1))]
            result = run_json([str(program), str(columns_dir), str(out)] + mode)
        else:
            script = str(HERE / "contenders.py")
            result = run_json([sys.executable, script, name, str(data_path), str(out)])
    except RuntimeError as e:
        outcome.unavailable = f"failed: {e}"
        return
    if "unavailable" in result:
        outcome.unavailable = result["unavailable"]
        return
    if not outcome.times:
        outcome.size = out.stat().st_size
        outcome.check = check_output(out, table, SHEETS.get(name, 1), EXTRA_ROWS.get(name, 0))
    outcome.times.append(result["seconds"])
    outcome.rss_base.append(result["rss_base"])
    outcome.rss_peak.append(result["rss_peak"])
    outcome.note = result.get("note", outcome.note)
    print(f"  {outcome.label}: {result['seconds']:.3f} s", file=sys.stderr, flush=True)


def run_contenders(chosen: list[tuple[str, str, int]], args, table, data_path: Path,
                   columns_dir: Path, floor: Outcome) -> list[Outcome]:
    """Every contender's repetitions in rounds, one of each per round and one
    of the floor after it, so that a change of load on a shared machine meets
    them all alike, the floor the targets are measured against included."""
    outcomes = [Outcome(name, label) for name, label, _ in chosen]
    reps = {name: n for name, _, n in chosen}
    for rep in range(max(max(reps.values(), default=0), FLOOR_REPS)):
        for outcome in outcomes:
            if not outcome.unavailable and rep < reps[outcome.name]:
                run_rep(outcome, args, table, data_path, columns_dir)
        if not floor.unavailable:
            run_floor_rep(floor, args)
    return outcomes


FLOOR_REPS = 5


def run_floor_rep(floor: Outcome, args) -> None:
    """One repetition of the floor, over the worksheet text of corvane's
    first output."""
    program = args.out_dir / "floor"
    sheet = args.out_dir / f"sheet1-{args.rows}.xml"
    if not floor.times:
        corvane_output = args.out_dir / f"out-corvane-{args.rows}.xlsx"
        if corvane_output.exists():
            with zipfile.ZipFile(corvane_output) as z:
                sheet.write_bytes(z.read("xl/worksheets/sheet1.xml"))
        if not sheet.exists():
            floor.unavailable = "needs corvane's output"
            return
        if not program.exists():
            floor.unavailable = "not built (needs libisal-dev and gcc)"
            floor.input_bytes = sheet.stat().st_size
            return
    # Two passes, the second one timed: the floor runs warm, as it would
    # inside a process that has compressed before.
    result = run_json([str(program), str(sheet), "2"])
    floor.times.append(result["times"][-1])
    floor.size = result["output_bytes"]
    floor.input_bytes = result["input_bytes"]
    floor.check = "ok"


def mb(n: int | None) -> str:
    return "" if n is None else f"{n / 1e6:,.0f}"


def table_text(outcomes: list[Outcome], reference: float | None) -> str:
    head = ["contender", "time (s)", "x corvane", "peak RSS (MB)", "added by write (MB)", "output (MB)",
            "reps", "opens"]
    lines = ["| " + " | ".join(head) + " |", "|" + "|".join(["---"] + ["---:"] * 6 + ["---"]) + "|"]
    for o in outcomes:
        if o.unavailable:
            lines.append(f"| {o.label} | unavailable: {o.unavailable} |  |  |  |  |  |  |")
            continue
        ratio = f"{o.seconds / reference:.2f}" if reference else ""
        label = o.label + (f" ({o.note})" if o.note else "")
        lines.append(
            f"| {label} | {o.seconds:.3f} | {ratio} | {mb(o.peak)} | {mb(o.added)} | "
            f"{o.size / 1e6:.1f} | {len(o.times)} | {o.check} |"
        )
    return "\n".join(lines)


# The memory target is set for this workload; smaller sheets are dominated by
# the fixed buffers of the pipeline.
MEMORY_TARGET_ROWS = 1_000_000


def speed_line(by_name: dict[str, Outcome], ours: Outcome, name: str, factor: float) -> str:
    """Whether `ours` is at least `factor` times faster than the contender `name`."""
    other = by_name.get(name)
    if not other or other.unavailable:
        return f"- {name}: not measured in this run"
    got = other.seconds / ours.seconds
    mark = "met" if got >= factor else "NOT met"
    return f"- {ours.label}: {got:.1f} times faster than {other.label} (target {factor:g}): {mark}"


def targets_text(by_name: dict[str, Outcome], sheet_bytes: int, rows: int) -> str:
    corvane = by_name.get("corvane")
    if not corvane or corvane.unavailable:
        return "corvane did not run: no targets to check"
    lines = [f"Targets (speed set for 200,000 rows, memory for {MEMORY_TARGET_ROWS:,}; this run: {rows:,}):"]

    def speed(name: str, factor: float, ours: Outcome = corvane):
        lines.append(speed_line(by_name, ours, name, factor))

    speed("xlsxwriter", 30)
    speed("lxw", 10)
    report = by_name.get("corvane-report")
    if report and not report.unavailable:
        speed("xlsxwriter-report", 30, report)
        speed("lxw-report", 10, report)
        got = report.seconds / corvane.seconds
        mark = "met" if got <= 1.5 else "NOT met"
        lines.append(f"- {report.label}: {got:.2f} times corvane's plain write of the same rows "
                     f"(target at most 1.5): {mark}")
    floor = by_name.get("floor")
    if floor and not floor.unavailable:
        got = corvane.seconds / floor.seconds
        mark = "met" if got <= 1.5 else "NOT met"
        lines.append(f"- wall time {got:.2f} times the floor (target at most 1.5): {mark}")
    for name in ("corvane", "corvane-bytes"):
        o = by_name.get(name)
        if o and not o.unavailable and sheet_bytes:
            share = o.added / sheet_bytes
            if rows >= MEMORY_TARGET_ROWS:
                mark = ": met" if share <= 0.5 else ": NOT met"
                target = " (target at most 0.5)"
            else:
                mark, target = "", f" (the target of at most 0.5 is set for {MEMORY_TARGET_ROWS:,} rows)"
            lines.append(
                f"- {o.label}: the write added {mb(o.added)} MB, {share:.2f} of the "
                f"{mb(sheet_bytes)} MB worksheet text{target}{mark}"
            )
    lines += three_sheet_targets(by_name, floor, sheet_bytes, rows)
    return "\n".join(lines)


def three_sheet_targets(by_name: dict[str, Outcome], floor: Outcome | None, sheet_bytes: int,
                        rows: int) -> list[str]:
    """The same table as three sheets: num_threads=2 against the one-core floor
    of all three sheets' text, the two peers writing the same workbook, and the
    memory the write adds against the three sheets' text."""
    t2 = by_name.get("corvane-3-sheets-t2")
    if not t2 or t2.unavailable:
        return []
    lines = ["Three sheets, num_threads=2:"]
    if floor and not floor.unavailable:
        for o in (t2, by_name.get("corvane-3-sheets-t2-bytes")):
            if not o or o.unavailable:
                continue
            got = o.seconds / (3 * floor.seconds)
            mark = "met" if got <= 1.0 else "NOT met"
            lines.append(f"- {o.label}: wall time {got:.2f} times the one-core floor of the three "
                         f"sheets' text (target at most 1): {mark}")
    for name, factor in (("xlsxwriter-3-sheets", 30), ("lxw-3-sheets", 10)):
        lines.append(speed_line(by_name, t2, name, factor))
    if sheet_bytes:
        share = t2.added / (3 * sheet_bytes)
        if rows >= MEMORY_TARGET_ROWS:
            mark, target = (": met" if share <= 0.3 else ": NOT met"), " (target at most 0.3)"
        else:
            mark, target = "", f" (the target of at most 0.3 is set for {MEMORY_TARGET_ROWS:,} rows)"
        lines.append(f"- the write added {mb(t2.added)} MB, {share:.2f} of the {mb(3 * sheet_bytes)} MB "
                     f"of the three sheets' text{target}{mark}")
    return lines


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--rows", type=int, default=200_000)
    parser.add_argument("--reps", type=int, default=5, help="repetitions of the fast contenders")
    parser.add_argument("--slow-reps", type=int, default=None,
                        help="repetitions of the pure-Python writers (default 2, 1 from a million rows)")
    parser.add_argument("--only", default="", help="comma-separated contender names")
    parser.add_argument("--out-dir", type=Path, default=ROOT / "build" / "bench")
    args = parser.parse_args()
    slow_reps = args.slow_reps if args.slow_reps is not None else (1 if args.rows >= 1_000_000 else 2)
    only = {n for n in args.only.split(",") if n}
    args.out_dir.mkdir(parents=True, exist_ok=True)

    info = machine()
    print(f"machine: {info['cpu']}, {info['cores']} cores, {info['memory_gib']} GiB, "
          f"{info['system']}, Python {info['python']}", file=sys.stderr)
    if info["load"] > 0.5:
        print(f"warning: load average {info['load']:.2f}: other work on this machine skews the times",
              file=sys.stderr)

    data_path = data.cached_table_path(args.rows, args.out_dir)
    table = data.load_table(data_path)
    columns_dir = args.out_dir / f"columns-{args.rows}"
    if not (columns_dir / "rows.txt").exists():
        data.write_raw_columns(table, columns_dir)
    print(f"data: {args.rows:,} rows x {table.num_columns} columns ({data_path})", file=sys.stderr)

    chosen = [(name, label, slow_reps if slow else args.reps) for name, label, slow in CONTENDERS
              if not only or name in only or (name == "corvane" and "floor" in only)]
    floor = Outcome("floor", "floor: ISA-L level 1, one core, corvane's sheet text")
    outcomes = run_contenders(chosen, args, table, data_path, columns_dir, floor)
    sheet_bytes = floor.input_bytes
    outcomes.insert(2 if len(outcomes) >= 2 else len(outcomes), floor)

    by_name = {o.name: o for o in outcomes}
    corvane = by_name.get("corvane")
    reference = corvane.seconds if corvane and not corvane.unavailable else None
    text = table_text(outcomes, reference)
    targets = targets_text(by_name, sheet_bytes, args.rows)
    print()
    print(f"{args.rows:,} rows; worksheet text {mb(sheet_bytes)} MB; median of the repetitions; "
          f"{info['cpu']}, {info['cores']} cores, {info['memory_gib']} GiB; {info['date']}")
    print()
    print(text)
    print()
    print(targets)
    results = {
        "machine": info,
        "rows": args.rows,
        "sheet_bytes": sheet_bytes,
        "outcomes": [o.__dict__ | {"seconds": o.seconds} for o in outcomes],
    }
    (args.out_dir / f"results-{args.rows}.json").write_text(json.dumps(results, indent=1))
    return 0


if __name__ == "__main__":
    sys.exit(main())
