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


class ArrowSchema(ctypes.Structure):
    """The ArrowSchema struct of the C Data interface."""


ArrowSchema._fields_ = [
    ("format", ctypes.c_char_p),
    ("name", ctypes.c_char_p),
    ("metadata", ctypes.c_char_p),
    ("flags", ctypes.c_int64),
    ("n_children", ctypes.c_int64),
    ("children", ctypes.POINTER(ctypes.POINTER(ArrowSchema))),
    ("dictionary", ctypes.POINTER(ArrowSchema)),
    ("release", ctypes.c_void_p),
    ("private_data", ctypes.c_void_p),
]


class ArrowArrayStream(ctypes.Structure):
    """The ArrowArrayStream struct of the C Stream interface."""


_Release = ctypes.CFUNCTYPE(None, ctypes.c_void_p)
_GetNext = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.POINTER(ArrowArray))

ArrowArrayStream._fields_ = [
    ("get_schema", ctypes.c_void_p),
    ("get_next", ctypes.c_void_p),
    ("get_last_error", ctypes.c_void_p),
    ("release", ctypes.c_void_p),
    ("private_data", ctypes.c_void_p),
]


class PythonReleased:
    """A pyarrow table exported with release callbacks that are Python code
    (as a ctypes or cffi producer's are): each one counts its call, then runs
    pyarrow's own. `schema_format` replaces the exported schema's format."""

    def __init__(self, table, stream=False, schema_format=None):
        self.table = table
        self.stream = stream
        self.schema_format = schema_format
        self.released = {"schema": 0, "array": 0, "stream": 0}
        self._keep = []

    def _wrap(self, struct, kind):
        original = _Release(struct.release)

        def release(address):
            self.released[kind] += 1
            original(address)

        callback = _Release(release)
        self._keep += [original, callback]
        struct.release = ctypes.cast(callback, ctypes.c_void_p).value

    def __getattr__(self, name):
        if name == "__arrow_c_array__" and not self.stream:
            return self._export_array
        if name == "__arrow_c_stream__" and self.stream:
            return self._export_stream
        raise AttributeError(name)

    def _export_array(self, requested_schema=None):
        schema_capsule, array_capsule = self.table.to_batches()[0].__arrow_c_array__()
        schema = ArrowSchema.from_address(_capsule_pointer(schema_capsule, b"arrow_schema"))
        if self.schema_format is not None:
            self._keep.append(self.schema_format)
            schema.format = self.schema_format
        self._wrap(schema, "schema")
        self._wrap(exported_array(array_capsule), "array")
        return schema_capsule, array_capsule

    def _export_stream(self, requested_schema=None):
        capsule = self.table.__arrow_c_stream__()
        stream = ArrowArrayStream.from_address(_capsule_pointer(capsule, b"arrow_array_stream"))
        get_next = _GetNext(stream.get_next)

        def next_batch(address, out):
            code = get_next(address, out)
            if code == 0 and out.contents.release:
                self._wrap(out.contents, "array")
            return code

        callback = _GetNext(next_batch)
        self._keep += [get_next, callback]
        stream.get_next = ctypes.cast(callback, ctypes.c_void_p).value
        self._wrap(stream, "stream")
        return capsule
