"""The warnings a call gives for what it leaves out, compared whole."""
from __future__ import annotations

import contextlib
import warnings


@contextlib.contextmanager
def warns_exactly(*messages: str):
    """The block gives exactly these warnings, in this order, and nothing else.
    Keep the block to the module's call: whatever else warns inside counts too."""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        yield
    assert [str(w.message) for w in caught] == list(messages)
    assert all(w.category is UserWarning for w in caught)
