import os
import sys

sys.path.insert(0, os.path.dirname(__file__))


def pytest_configure(config):
    # A sanitizer run must test the instrumented build, not the installed module.
    expected = os.environ.get("CORVANE_EXPECT_MODULE_DIR")
    if expected:
        import corvane

        actual = os.path.dirname(os.path.abspath(corvane.__file__))
        if actual != os.path.abspath(expected):
            raise RuntimeError(f"corvane imported from {actual}, expected {expected}")
