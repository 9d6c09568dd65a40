"""The documentation cannot drift from the module: every page's snippets run,
each workbook they write passes the strict oracle, and the site builds with
mkdocs in strict mode (broken links and missing pictures fail it)."""
import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

from workbook_check import open_workbook

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "scripts"))
from docs_images import SNIPPET, page_snippets  # noqa: E402  the same program the pictures are drawn from
DOCS = ROOT / "docs"
PAGES = [ROOT / "README.md"] + sorted(
    p for p in DOCS.rglob("*.md") if SNIPPET.search(p.read_text(encoding="utf-8")))


@pytest.mark.parametrize("page", PAGES, ids=[str(p.relative_to(ROOT)) for p in PAGES])
def test_page_snippets_run_and_write_sound_workbooks(page, tmp_path):
    code = page_snippets(page)
    # A fresh interpreter, warnings as errors: a snippet that warns teaches a mistake.
    done = subprocess.run([sys.executable, "-W", "error", "-c", code], cwd=tmp_path,
                          capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    written = sorted(tmp_path.glob("*.xlsx"))
    assert written, "the page's snippets wrote no workbook"
    for workbook in written:
        open_workbook(str(workbook))


def test_site_builds_strictly(tmp_path):
    mkdocs = shutil.which("mkdocs", path=str(Path(sys.executable).parent))
    if mkdocs is None:
        pytest.skip("mkdocs is not installed; scripts/setup.sh installs it")
    # The theme's notice of its own end of life is no fault of these pages.
    env = dict(os.environ, NO_MKDOCS_2_WARNING="1")
    done = subprocess.run([mkdocs, "build", "--strict", "--site-dir", str(tmp_path / "site")],
                          cwd=ROOT, capture_output=True, text=True, timeout=300, env=env)
    assert done.returncode == 0, done.stdout + done.stderr
    assert (tmp_path / "site" / "index.html").exists()
