#!/usr/bin/env bash
# One manylinux wheel per CPython this machine has (3.11, 3.12, 3.13, and the
# free-threaded builds 3.13t and 3.14t), each checked by installing it into a
# fresh venv and writing a workbook. Says which interpreters it skipped and why.
set -eu
cd "$(dirname "$0")/.."
source scripts/pythons.sh

built=()
skipped=()

check_wheel() {  # the wheel alone, in a venv that has nothing else
    local py=$1 wheel=$2 venv=build/wheel-check/$3
    rm -rf "$venv"
    "$py" -m venv "$venv"
    "$venv/bin/python" -m pip install -q --no-deps "$wheel"
    (cd "$venv" && env -u PYTHON_GIL bin/python -c '
import sys, corvane
corvane.write_sheet({"n": [1, 2.5, None, "x"]}, "check.xlsx")
assert open("check.xlsx", "rb").read(4) == b"PK\x03\x04"
import sysconfig
if sysconfig.get_config_var("Py_GIL_DISABLED"):  # the module must not turn the GIL back on
    assert not sys._is_gil_enabled()
')
}

build_one() {  # interpreter, label
    local py=$1 label=$2 wheel tag
    wheel=$(bash scripts/build_wheel.sh "$py" | tail -1)
    tag=$(basename "$wheel" | cut -d- -f3)
    check_wheel "$py" "$wheel" "$tag"
    built+=("$label: $wheel")
}

for v in 3.11 3.12 3.13; do
    if py=$(python_of_version "$v") || { install_python_from_debian "$v" && py=$(python_of_version "$v"); }; then
        build_one "$py" "CPython $v"
    else
        skipped+=("CPython $v: neither on this machine nor in its Debian release")
    fi
done
for v in 3.13 3.14; do
    if py=$(free_threaded_of_version "$v"); then
        build_one "$py" "CPython ${v}t"
    else
        skipped+=("CPython ${v}t (free-threaded): not on this machine")
    fi
done

echo "wheels built:"
for line in "${built[@]}"; do echo "  $line"; done
if [ ${#skipped[@]} -gt 0 ]; then
    echo "skipped:"
    for line in "${skipped[@]}"; do echo "  $line"; done
fi
