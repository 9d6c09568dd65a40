"""Runs the unit tests of the plain C++ layer (text helpers, archive, registry)."""
import os
import subprocess

import pytest


def test_native_units():
    exe = os.environ.get("CORVANE_NATIVE_TESTS")
    if not exe:
        pytest.skip("native unit tests not built (run through `make test`)")
    proc = subprocess.run([exe], capture_output=True, text=True, timeout=600)
    assert proc.returncode == 0, proc.stdout + proc.stderr
