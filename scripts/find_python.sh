#!/usr/bin/env bash
# Prints the interpreter the project builds against: python3.13 where the
# machine has it (on PATH, under pyenv, or installable with apt), else the
# newest python3 >= 3.11.
set -u

source "$(dirname "$0")/pythons.sh"

candidates_313() {
    command -v python3.13 2>/dev/null
    ls -d "${PYENV_ROOT:-$HOME/.pyenv}"/versions/3.13*/bin/python3.13 2>/dev/null | sort -V -r
    ls /usr/bin/python3.13 /usr/local/bin/python3.13 2>/dev/null
}

for py in $(candidates_313); do
    if usable "$py"; then echo "$py"; exit 0; fi
done

if command -v apt-get >/dev/null 2>&1 && [ "$(id -u)" = 0 ]; then
    if apt-cache show python3.13-dev >/dev/null 2>&1 || { apt-get update -qq >/dev/null 2>&1 && apt-cache show python3.13-dev >/dev/null 2>&1; }; then
        if DEBIAN_FRONTEND=noninteractive apt-get install -y -qq python3.13-dev python3.13-venv >/dev/null 2>&1 && usable /usr/bin/python3.13; then
            echo /usr/bin/python3.13; exit 0
        fi
    fi
fi

best=""; best_ver=0
for py in $(ls /usr/bin/python3.* /usr/local/bin/python3.* "${PYENV_ROOT:-$HOME/.pyenv}"/versions/3.*/bin/python3.* 2>/dev/null | grep -E 'python3\.[0-9]+$'); do
    ver=$("$py" -c 'import sys; print(sys.version_info[0]*100 + sys.version_info[1])' 2>/dev/null) || continue
    if [ "$ver" -gt "$best_ver" ] && usable "$py"; then best=$py; best_ver=$ver; fi
done
if [ -n "$best" ]; then echo "$best"; exit 0; fi
echo "no Python >= 3.11 with development headers found" >&2
exit 1
