#!/usr/bin/env bash
# Installs the benchmark's contenders and builds its C programs; safe to run
# again, it skips what is done. Nothing here is fatal: a contender that
# cannot be installed or built is reported as unavailable by bench/run.py.
set -u
cd "$(dirname "$0")/.."
out=build/bench
mkdir -p "$out"

# Python contenders into the project's venv.
stamp=.venv/.bench-requirements-installed
if [ ! -f "$stamp" ] || ! cmp -s bench/requirements.txt "$stamp"; then
    if .venv/bin/python -m pip install -q -r bench/requirements.txt; then
        cp bench/requirements.txt "$stamp"
    else
        echo "bench: some Python contenders could not be installed" >&2
    fi
fi

# The C library contender from Debian.
if ! dpkg-query -W -f='${Status}' libxlsxwriter-dev 2>/dev/null | grep -q "install ok installed"; then
    if [ "$(id -u)" = 0 ]; then
        { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq libxlsxwriter-dev; } >/dev/null 2>&1 \
            || echo "bench: libxlsxwriter-dev could not be installed" >&2
    else
        echo "bench: libxlsxwriter-dev is missing (run as root to install it)" >&2
    fi
fi

# The C programs, rebuilt when their source changes.
build() {  # output source libraries...
    local program=$1 source=$2
    shift 2
    if [ ! -x "$program" ] || [ "$source" -nt "$program" ]; then
        gcc -O2 -Wall -Wextra -o "$program" "$source" "$@" 2>"$program.log" \
            || { rm -f "$program"; echo "bench: could not build $program (see $program.log)" >&2; }
    fi
}
build "$out/floor" bench/floor.c -lisal
build "$out/lxw_bench" bench/lxw_bench.c -lxlsxwriter
exit 0
