#!/usr/bin/env bash
# The concurrency tests on a free-threaded CPython 3.13, where the machine has
# one (Debian's python3.13-nogil, a pyenv 3.13t build) and pyarrow publishes a
# wheel for it. Builds the module into a venv of its own under build/, so the
# normal venv is never touched. Prints why and succeeds when it cannot run.
set -eu
cd "$(dirname "$0")/.."

source scripts/pythons.sh

if ! py=$(free_threaded_of_version 3.13); then
    echo "free-threaded: skipped, this machine has no free-threaded CPython 3.13"
    exit 0
fi

venv=build/free-threaded-venv
log=build/free-threaded-install.log
mkdir -p build
[ -x "$venv/bin/python" ] || "$py" -m venv "$venv"
if ! "$venv/bin/python" -m pip install -q --only-binary=:all: pyarrow >"$log" 2>&1; then
    echo "free-threaded: skipped, pyarrow has no wheel for $("$py" -V) (see $log)"
    exit 0
fi
if ! "$venv/bin/python" -m pip install -q --prefer-binary numpy pytest hypothesis openpyxl python-calamine lxml \
        scikit-build-core cmake ninja >>"$log" 2>&1; then
    echo "free-threaded: skipped, the test dependencies do not install on $("$py" -V) (see $log)"
    exit 0
fi
"$venv/bin/python" -m pip install -q --no-build-isolation --no-deps \
    --config-settings=cmake.define.CORVANE_WERROR=ON .
# PYTHON_GIL would decide for the module; the test must see what the module declares.
env -u PYTHON_GIL "$venv/bin/python" -m pytest -q -p no:cacheprovider tests/test_concurrency.py
