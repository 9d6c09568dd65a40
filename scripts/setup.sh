#!/usr/bin/env bash
# One-time (idempotent) machine and venv set-up: system packages from Debian,
# Python packages from PyPI into .venv. Safe to run again; it skips what is done.
set -eu
cd "$(dirname "$0")/.."

apt_packages="g++ make libisal-dev"
missing=""
for p in $apt_packages; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
    if [ "$(id -u)" = 0 ]; then
        apt-get update -qq
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing
    else
        echo "missing Debian packages:$missing (run as root or install them)" >&2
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
