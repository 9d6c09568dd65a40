"""Draws the documentation's pictures from the real thing.

    python scripts/docs_images.py [--pages] [--showcase] [--benchmark RESULTS.json]

--pages      runs each page's snippet under docs/, renders the workbook it
             writes through LibreOffice headless (PDF, one page per sheet)
             and saves the first sheet, cropped to what it shows, as
             docs/images/<workbook name>.png
--showcase   the same for the showcase workbook of examples/demo.py
--benchmark  a bar chart (log scale) of bench/run.py's JSON results:
             docs/images/benchmark.png
Without options: --pages --showcase.
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
DOCS = ROOT / "docs"
IMAGES = DOCS / "images"
SNIPPET = re.compile(r"```python\n(.*?)```", re.S)
PICTURE = re.compile(r"images/([\w-]+)\.png")


def page_snippets(page: Path) -> str:
    """A page's snippets as one program; `from __future__` lines lead it."""
    lines = "\n".join(SNIPPET.findall(page.read_text(encoding="utf-8"))).splitlines()
    future = [line for line in lines if line.startswith("from __future__")]
    return "\n".join(future + [line for line in lines if not line.startswith("from __future__")])


def run_snippets(page: Path, workdir: Path) -> list[Path]:
    """Runs a page's snippets in `workdir`; returns the workbooks they wrote."""
    code = page_snippets(page)
    if not code:
        return []
    subprocess.run([sys.executable, "-W", "error", "-c", code], cwd=workdir, check=True)
    return sorted(workdir.glob("*.xlsx"))


def pdf_pages(workbook: Path, workdir: Path, single_page_sheets: bool, dpi: int = 96) -> list:
    """The pages LibreOffice prints of `workbook`, as images: with
    `single_page_sheets`, one page per sheet however large it is."""
    from PIL import Image

    workdir = workdir.resolve()
    soffice = shutil.which("soffice") or shutil.which("libreoffice")
    profile = "file://" + str(workdir / "lo-profile")
    export = "pdf"
    if single_page_sheets:
        export = 'pdf:calc_pdf_Export:{"SinglePageSheets":{"type":"boolean","value":"true"}}'
    env = dict(os.environ, HOME=str(workdir), LANG="C.UTF-8")
    env.pop("LD_PRELOAD", None)
    outdir = workdir / ("single" if single_page_sheets else "paged")
    subprocess.run([soffice, f"-env:UserInstallation={profile}", "--headless", "--norestore",
                    "--convert-to", export, "--outdir", str(outdir), str(workbook)],
                   check=True, capture_output=True, env=env, timeout=300)
    pdf = outdir / (workbook.stem + ".pdf")
    subprocess.run(["pdftoppm", "-png", "-r", str(dpi), str(pdf), str(outdir / "page")], check=True)
    return [Image.open(p).convert("RGB") for p in sorted(outdir.glob("page*.png"))]


def cropped(image):
    """`image` cut to what it shows, with a small margin."""
    from PIL import Image, ImageChops

    background = Image.new("RGB", image.size, (255, 255, 255))
    box = ImageChops.difference(image, background).getbbox()
    if not box:
        return image
    margin = 12
    return image.crop((max(box[0] - margin, 0), max(box[1] - margin, 0),
                       min(box[2] + margin, image.width), min(box[3] + margin, image.height)))


def save(image, target: Path) -> None:
    target.parent.mkdir(parents=True, exist_ok=True)
    image.save(target, optimize=True)


def render(workbook: Path, target: Path, workdir: Path) -> None:
    """The first sheet of `workbook` as a PNG, cropped to its content."""
    save(cropped(pdf_pages(workbook, workdir, single_page_sheets=True)[0]), target)


def draw_pages() -> None:
    for page in sorted(DOCS.rglob("*.md")):
        # Only the workbooks whose picture the page shows.
        shown = set(PICTURE.findall(page.read_text(encoding="utf-8")))
        if not shown:
            continue
        with tempfile.TemporaryDirectory() as tmp:
            workdir = Path(tmp)
            for workbook in run_snippets(page, workdir):
                if workbook.stem not in shown:
                    continue
                render(workbook, IMAGES / (workbook.stem + ".png"), workdir)
                print(f"{page.relative_to(ROOT)} -> docs/images/{workbook.stem}.png")


def draw_showcase() -> None:
    """The sheets of examples/demo.py, written by its own functions from 40
    orders instead of 5,000 so that a whole sheet fits one picture: the
    report beside the sheet of months with its title and four charts."""
    import importlib.util

    from PIL import Image

    spec = importlib.util.spec_from_file_location("demo", ROOT / "examples" / "demo.py")
    demo = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(demo)
    with tempfile.TemporaryDirectory() as tmp:
        workdir = Path(tmp)
        workbook = workdir / "showcase.xlsx"
        df = demo.sales_frame(40)
        import corvane

        corvane.write_sheets_arrow([demo.orders_sheet(df), demo.summary_sheet(df), demo.monthly_sheet(df)],
                                   str(workbook), num_threads=2)
        pages = [cropped(p) for p in pdf_pages(workbook, workdir, single_page_sheets=True, dpi=144)]
        report, months = pages[0], pages[2]
        height = max(report.height, months.height)
        picture = Image.new("RGB", (report.width + months.width + 24, height), (255, 255, 255))
        picture.paste(report, (0, 0))
        picture.paste(months, (report.width + 24, 0))
        save(picture, IMAGES / "showcase.png")
        print("examples/demo.py -> docs/images/showcase.png")


# The rows the chart shows, in order: corvane's own against every peer.
def benchmark_rows(results: dict) -> list[tuple[str, float, bool]]:
    rows = []
    for outcome in results["outcomes"]:
        seconds = outcome.get("seconds")
        if seconds is None or outcome.get("unavailable"):
            continue
        if outcome["name"] == "floor":
            continue
        rows.append((outcome["label"], seconds, outcome["name"].startswith("corvane")))
    return rows


def draw_benchmark(path: Path) -> None:
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    results = json.loads(path.read_text())
    groups = [("one sheet", lambda label: not label.startswith("report") and "3 sheets" not in label),
              ("report", lambda label: label.startswith("report")),
              ("three sheets", lambda label: "3 sheets" in label)]
    rows = benchmark_rows(results)
    fig, axes = plt.subplots(len(groups), 1, figsize=(9, 9), sharex=True,
                             gridspec_kw={"height_ratios": [sum(g(r[0]) for r in rows) for _, g in groups]})
    for ax, (title, member) in zip(axes, groups):
        chosen = sorted((r for r in rows if member(r[0])), key=lambda r: r[1], reverse=True)
        labels = [r[0].removeprefix("report: ") for r in chosen]
        ax.barh(labels, [r[1] for r in chosen], color=["#2E75B6" if r[2] else "#A5A5A5" for r in chosen])
        for y, r in enumerate(chosen):
            ax.text(r[1] * 1.08, y, f"{r[1]:.2f} s", va="center", fontsize=8)
        ax.set_xscale("log")
        ax.set_title(title, loc="left", fontsize=10)
        ax.tick_params(axis="y", labelsize=8)
    axes[-1].set_xlabel("seconds to write, log scale (shorter is better)")
    fig.suptitle(f"{results['rows']:,} rows, ten columns; {results['machine'].get('cores', '?')} cores")
    fig.tight_layout()
    IMAGES.mkdir(parents=True, exist_ok=True)
    fig.savefig(IMAGES / "benchmark.png", dpi=110)
    print(f"{path} -> docs/images/benchmark.png")


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--pages", action="store_true")
    parser.add_argument("--showcase", action="store_true")
    parser.add_argument("--benchmark", type=Path)
    args = parser.parse_args()
    if not (args.pages or args.showcase or args.benchmark):
        args.pages = args.showcase = True
    if args.pages:
        draw_pages()
    if args.showcase:
        draw_showcase()
    if args.benchmark:
        draw_benchmark(args.benchmark)
    return 0


if __name__ == "__main__":
    sys.exit(main())
