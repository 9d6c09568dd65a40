#!/usr/bin/env bash
# One-time (idempotent) machine and venv set-up: system packages from Debian,
# Python packages from PyPI into .venv. Safe to run again; it skips what is done.
set -eu
cd "$(dirname "$0")/.."

# libreoffice-calc-nogui: the real spreadsheet program of tests/test_libreoffice.py;
# poppler-utils: pdftoppm, which turns the pages it prints into pictures to look at
# (the tests' renderings and the documentation's pictures);
# clang: the compiler of the fuzz targets (`make fuzz`).
apt_packages="g++ make libisal-dev libreoffice-calc-nogui poppler-utils clang"
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
missing=""
for p in $apt_packages; do
    installed "$p" || missing="$missing $p"
done
if [ -n "$missing" ]; then
    if [ "$(id -u)" = 0 ]; then
        apt-get update -qq
        # A free-threaded interpreter for `make free-threaded`, where the release has one.
        if apt-cache show python3.13-nogil >/dev/null 2>&1 && ! installed python3.13-nogil; then
            missing="$missing python3.13-nogil"
        fi
        log=$(mktemp)
        if ! DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing >"$log" 2>&1; then
            cat "$log" >&2
            exit 1
        fi
        rm -f "$log"
    else
        echo "missing Debian packages:$missing (run as root or install them)" >&2
        exit 1
    fi
fi

# libFuzzer and the sanitizer runtimes of the installed clang come in a
# package of their own, named after clang's major version.
fuzzer_runtime="$(clang++ -print-resource-dir)/lib/linux/libclang_rt.fuzzer-$(uname -m).a"
if [ ! -f "$fuzzer_runtime" ]; then
    rt="libclang-rt-$(clang++ -dumpversion | cut -d. -f1)-dev"
    if [ "$(id -u)" = 0 ]; then
        apt-cache show "$rt" >/dev/null 2>&1 || apt-get update -qq
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$rt" >/dev/null
    else
        echo "missing Debian package: $rt (run as root or install it)" >&2
        exit 1
    fi
fi

py=$(scripts/find_python.sh)
if [ ! -x .venv/bin/python ] || ! .venv/bin/python -c 'import sys; sys.exit(0)' 2>/dev/null \
   || [ "$(.venv/bin/python -c 'import sys; print(sys.version_info[:2])')" != "$("$py" -c 'import sys; print(sys.version_info[:2])')" ]; then
    rm -rf .venv
    "$py" -m venv .venv
fi

stamp=.venv/.requirements-installed
if [ ! -f "$stamp" ] || ! cmp -s requirements-dev.txt "$stamp"; then
    .venv/bin/python -m pip install -q --upgrade pip
    .venv/bin/python -m pip install -q -r requirements-dev.txt
    cp requirements-dev.txt "$stamp"
fi
