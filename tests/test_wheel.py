"""The wheel a user installs: it stands alone, type checkers understand it, and it says what it is.

Builds this interpreter's wheel as `make wheel` does (reusing the build
directory of `make build`), installs it into a throwaway venv, and uses it
there with the machine's own copy of the Deflate library hidden.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tomllib
import zipfile
from pathlib import Path

import pytest

import corvane

ROOT = Path(__file__).resolve().parent.parent
STUB = ROOT / "stubs" / "corvane.pyi"
MISTAKES = ROOT / "tests" / "typing" / "mistakes.py"
# Every example, and calls written the plain way, with values built before the call.
ACCEPTED = sorted((ROOT / "examples").glob("*.py")) + [ROOT / "tests" / "typing" / "accepted.py"]
# The C and C++ runtimes every manylinux system has, the dynamic loader among them.
RUNTIMES = {"libc.so.6", "libm.so.6", "libgcc_s.so.1", "libstdc++.so.6", "libpthread.so.0", "libdl.so.2",
            "ld-linux-x86-64.so.2"}

pytestmark = pytest.mark.skipif(
    "CORVANE_EXPECT_MODULE_DIR" in os.environ, reason="the sanitizer run tests its own build, not a wheel")


def run(*args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, **kwargs)


def needed_libraries(shared_object):
    dynamic = run("readelf", "-d", str(shared_object), check=True).stdout
    return re.findall(r"\(NEEDED\)\s+Shared library: \[(.+?)\]", dynamic)


@pytest.fixture(scope="module")
def wheel():
    built = run("bash", str(ROOT / "scripts" / "build_wheel.sh"), sys.executable, cwd=ROOT)
    assert built.returncode == 0, built.stderr
    return Path(ROOT / built.stdout.split()[-1])


@pytest.fixture(scope="module")
def venv(wheel, tmp_path_factory):
    home = tmp_path_factory.mktemp("wheel-venv")
    subprocess.run([sys.executable, "-m", "venv", str(home)], check=True)
    python = home / "bin" / "python"
    installed = run(str(python), "-m", "pip", "install", "-q", "--disable-pip-version-check",
                    str(wheel), "polars", "openpyxl")
    assert installed.returncode == 0, installed.stderr
    return python


def system_deflate_libraries():
    """The machine's own copies of the Deflate library, as the loader would find them."""
    cache = run(shutil.which("ldconfig") or "/sbin/ldconfig", "-p").stdout
    return sorted({os.path.realpath(p) for p in re.findall(r"libisal\.so[.\d]* .*=> (\S+)", cache)})


def hidden_deflate(command):
    """The command in a mount namespace of its own where every system copy of
    the Deflate library reads as an empty file; None where this process may
    not make one (not root, no unshare)."""
    mounts = "".join(f"mount --bind /dev/null '{p}' && " for p in system_deflate_libraries())
    probe = run("unshare", "--mount", "--propagation", "private", "true")
    if probe.returncode != 0:
        return None
    return ["unshare", "--mount", "--propagation", "private", "sh", "-c", mounts + 'exec "$@"', "sh", *command]


def test_wheel_carries_the_deflate_library_and_needs_only_the_runtimes(wheel, tmp_path):
    assert re.fullmatch(r"corvane-[\d.]+-cp\d+t?-cp\d+t?-manylinux_\d+_\d+_\w+\.whl", wheel.name)
    with zipfile.ZipFile(wheel) as archive:
        names = archive.namelist()
        archive.extractall(tmp_path)
    (module,) = [n for n in names if re.fullmatch(r"corvane\.cpython-[^/]+\.so", n)]
    carried = {Path(n).name for n in names if n.startswith("corvane.libs/") and not n.endswith("/")}
    assert any(name.startswith("libisal") for name in carried)
    for library in needed_libraries(tmp_path / module):
        assert library in RUNTIMES or library in carried, library
    for name in carried:
        assert set(needed_libraries(tmp_path / "corvane.libs" / name)) <= RUNTIMES | carried, name
    # The stub in both places a checker looks, and the licences of what the wheel holds.
    assert (tmp_path / "corvane-stubs" / "__init__.pyi").read_text() == STUB.read_text()
    assert (tmp_path / "corvane.pyi").read_text() == STUB.read_text()
    licenses = {Path(n).name for n in names if re.fullmatch(r"corvane-[\d.]+\.dist-info/licenses/.+", n)}
    assert licenses == {"LICENSE", "isa-l-copyright"}


def test_installed_wheel_works_where_no_system_deflate_library_can_be_found(venv, tmp_path):
    check = [str(venv), str(ROOT / "tests" / "installed_check.py"), str(ROOT), str(tmp_path)]
    hidden = hidden_deflate(check)
    if hidden is None:
        pytest.skip("no mount namespace to hide the system library in (needs root and unshare)")
    result = run(*hidden)
    assert result.returncode == 0 and result.stdout.strip() == "ok", result.stdout + result.stderr
    # The hiding is real: a build that links the system copy no longer loads.
    if any(lib.startswith("libisal") for lib in needed_libraries(corvane.__file__)):
        control = run(*hidden_deflate([sys.executable, "-c", "import corvane"]))
        assert control.returncode != 0 and "libisal" in control.stderr


def test_metadata_of_the_installed_wheel(venv):
    project = tomllib.loads((ROOT / "pyproject.toml").read_text())["project"]
    shown = run(str(venv), "-m", "pip", "show", "corvane", check=True).stdout
    assert f"Version: {project['version']}" in shown.splitlines()
    version = run(str(venv), "-c", "import importlib.metadata as m; print(m.version('corvane'))", check=True)
    assert version.stdout.strip() == project["version"]
    # Read field by field: the long description holds lines no mail header may.
    text = run(str(venv), "-c", "import importlib.metadata as m, json; d = m.metadata('corvane'); "
               "print(json.dumps({k: d.get_all(k) for k in set(d.keys())}))", check=True).stdout
    metadata = json.loads(text)
    assert metadata["License-Expression"] == ["MIT"]
    assert metadata["Requires-Python"] == [">=3.11"]
    classifiers = metadata["Classifier"]
    for version in ("3.11", "3.12", "3.13"):
        assert f"Programming Language :: Python :: {version}" in classifiers
    assert "Typing :: Typed" in classifiers
    assert metadata["Description-Content-Type"] == ["text/markdown"]
    assert metadata["Description"][0].strip() == (ROOT / "README.md").read_text().strip()


def test_stub_matches_the_built_module(tmp_path):
    installed = Path(corvane.__file__).parent / "corvane-stubs" / "__init__.pyi"
    assert installed.read_text() == STUB.read_text(), "the installed stub is stale: run make build"
    result = run(sys.executable, "-m", "mypy.stubtest", "corvane",
                 "--allowlist", str(ROOT / "stubs" / "stubtest-allowlist.txt"), cwd=tmp_path)
    assert result.returncode == 0, result.stdout + result.stderr


def mypy(venv, paths, cache):
    return run(sys.executable, "-m", "mypy", "--strict", "--no-error-summary", "--cache-dir", str(cache),
               "--python-executable", str(venv), *map(str, paths), cwd=ROOT)


def pyright(venv, paths):
    env = dict(os.environ, PYRIGHT_PYTHON_IGNORE_WARNINGS="1")
    pyright = shutil.which("pyright", path=str(Path(sys.executable).parent))
    return run(pyright, "--pythonpath", str(venv), *map(str, paths), cwd=ROOT, env=env)


def refused_lines():
    lines = MISTAKES.read_text().splitlines()
    return {n for n, line in enumerate(lines, start=1) if line.endswith("# refused")}


@pytest.mark.parametrize("checker", ["mypy", "pyright"])
def test_type_checkers_find_the_installed_stub(checker, venv, tmp_path):
    # What should pass passes as it is; every marked line of the mistakes is refused, and nothing else.
    if checker == "mypy":
        examples = mypy(venv, ACCEPTED, tmp_path / "cache")
        mistakes = mypy(venv, [MISTAKES], tmp_path / "cache")
        found = re.findall(r"^tests/typing/mistakes\.py:(\d+): error:", mistakes.stdout, re.M)
    else:
        examples = pyright(venv, ACCEPTED)
        mistakes = pyright(venv, [MISTAKES])
        found = re.findall(r"mistakes\.py:(\d+):\d+ - error:", mistakes.stdout)
    assert examples.returncode == 0, examples.stdout + examples.stderr
    assert mistakes.returncode != 0
    assert {int(n) for n in found} == refused_lines(), mistakes.stdout
