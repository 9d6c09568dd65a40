"""Arrow producers that are not pyarrow objects: only the capsule method, and
no validate() for the import to call first; and the C Data struct behind an
array capsule, for producers that hand over an array changed after export."""
import ctypes


class ArrayOnly:
    def __init__(self, source):
        self.source = source

    def __arrow_c_array__(self, requested_schema=None):
        return self.source.__arrow_c_array__()


class StreamOnly:
    def __init__(self, source):
        self.source = source

    def __arrow_c_stream__(self, requested_schema=None):
        return self.source.__arrow_c_stream__()


def failing_reader():
    """A pyarrow reader whose stream reports an error after its first batch."""
    import pyarrow as pa

    schema = pa.schema({"x": pa.int64()})

    def batches():
        yield pa.record_batch({"x": [1, 2]}, schema=schema)
        raise RuntimeError("producer broke")

    return pa.RecordBatchReader.from_batches(schema, batches())


class Returns:
    """A producer whose __arrow_c_array__ returns whatever it was given."""

    def __init__(self, value):
        self.value = value

    def __arrow_c_array__(self, requested_schema=None):
        return self.value


class ArrowArray(ctypes.Structure):
    """The ArrowArray struct of the C Data interface."""


ArrowArray._fields_ = [
    ("length", ctypes.c_int64),
    ("null_count", ctypes.c_int64),
    ("offset", ctypes.c_int64),
    ("n_buffers", ctypes.c_int64),
    ("n_children", ctypes.c_int64),
    ("buffers", ctypes.POINTER(ctypes.c_void_p)),
    ("children", ctypes.POINTER(ctypes.POINTER(ArrowArray))),
    ("dictionary", ctypes.POINTER(ArrowArray)),
    ("release", ctypes.c_void_p),
    ("private_data", ctypes.c_void_p),
]

_capsule_pointer = ctypes.pythonapi.PyCapsule_GetPointer
_capsule_pointer.restype = ctypes.c_void_p
_capsule_pointer.argtypes = [ctypes.py_object, ctypes.c_char_p]


def exported_array(array_capsule) -> ArrowArray:
    """The struct an "arrow_array" capsule holds, to be changed in place."""
    return ArrowArray.from_address(_capsule_pointer(array_capsule, b"arrow_array"))
