"""Arrow producers that are not pyarrow objects: only the capsule method, and
no validate() for the import to call first."""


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
