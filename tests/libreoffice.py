"""LibreOffice headless as the real spreadsheet program of the tests: the
program, a skip mark for machines without it, and one conversion call."""
import os
import shutil
import subprocess

import pytest

SOFFICE = shutil.which("soffice") or shutil.which("libreoffice")
PDFTOPPM = shutil.which("pdftoppm")
needs_libreoffice = pytest.mark.skipif(
    SOFFICE is None, reason="LibreOffice (soffice) is not installed; scripts/setup.sh installs it")


def convert(source: str, target_format: str, workdir: str) -> str:
    """Has LibreOffice open `source` and save it as `target_format` (xlsx,
    csv:..., png, pdf) under `workdir`; returns the path of what it wrote."""
    out = os.path.join(workdir, target_format.split(":")[0])
    profile = "file://" + os.path.join(workdir, "profile")
    env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8", HOME=workdir)
    env.pop("LD_PRELOAD", None)  # a sanitizer runtime is for our module, not for LibreOffice
    done = subprocess.run(
        [SOFFICE, f"-env:UserInstallation={profile}", "--headless", "--norestore", "--convert-to", target_format, "--outdir", out, source],
        capture_output=True, text=True, timeout=300, env=env,
    )
    produced = os.path.join(out, os.path.splitext(os.path.basename(source))[0] + "." + target_format.split(":")[0])
    assert done.returncode == 0 and os.path.exists(produced), done.stdout + done.stderr
    return produced


def render(source: str, workdir: str) -> str:
    """The first page LibreOffice prints of `source`, as a PNG picture at 60 dpi."""
    if PDFTOPPM is None:
        pytest.skip("pdftoppm (poppler-utils) is not installed; scripts/setup.sh installs it")
    pdf = convert(source, "pdf", workdir)
    stem = os.path.splitext(pdf)[0]
    subprocess.run([PDFTOPPM, "-png", "-r", "60", "-singlefile", "-f", "1", "-l", "1", pdf, stem], check=True, timeout=120)
    return stem + ".png"
