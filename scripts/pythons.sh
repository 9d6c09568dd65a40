# Finding interpreters, for the scripts that build against one or several:
# source this file, then call the functions.

# A real interpreter of at least 3.11 with its headers.
usable() {
    "$1" -c 'import sys, sysconfig, os
ok = sys.version_info >= (3, 11) and os.path.exists(os.path.join(sysconfig.get_paths()["include"], "Python.h"))
sys.exit(0 if ok else 1)' >/dev/null 2>&1
}

gil_disabled() {
    "$1" -c 'import sys, sysconfig; sys.exit(0 if sysconfig.get_config_var("Py_GIL_DISABLED") else 1)' 2>/dev/null
}

# Prints the interpreter of one version (3.12, say) that keeps the GIL: on
# PATH, under pyenv, or in /usr/bin and /usr/local/bin.
python_of_version() {
    local v=$1 py
    for py in $(command -v "python$v" 2>/dev/null) \
        $(ls -d "${PYENV_ROOT:-$HOME/.pyenv}"/versions/"$v".*/bin/python"$v" 2>/dev/null | sort -V -r) \
        /usr/bin/python"$v" /usr/local/bin/python"$v"; do
        [ -x "$py" ] || continue
        if usable "$py" && ! gil_disabled "$py"; then echo "$py"; return 0; fi
    done
    return 1
}

# Prints the free-threaded interpreter of one version (3.13 for python3.13t).
free_threaded_of_version() {
    local v=$1 candidate py
    for candidate in "python${v}t" "/usr/bin/python${v}t" "/usr/local/bin/python${v}t" \
        "${PYENV_ROOT:-$HOME/.pyenv}"/versions/"$v"*t/bin/python"${v}t"; do
        py=$(command -v "$candidate" 2>/dev/null) || continue
        if usable "$py" && gil_disabled "$py"; then echo "$py"; return 0; fi
    done
    return 1
}

# Installs python$1 with its headers and venv from Debian where the release
# has it and we are root; false otherwise.
install_python_from_debian() {
    local v=$1
    command -v apt-get >/dev/null 2>&1 && [ "$(id -u)" = 0 ] || return 1
    apt-cache show "python$v-dev" >/dev/null 2>&1 \
        || { apt-get update -qq >/dev/null 2>&1 && apt-cache show "python$v-dev" >/dev/null 2>&1; } || return 1
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "python$v-dev" "python$v-venv" >/dev/null 2>&1
}
