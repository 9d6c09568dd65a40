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
