// Drains a C stream into an ArrowTable. The stream, its schema and every array it
// hands out are released exactly once, on success and on every failure.

#include <string>

#include "arrow/record_batch.h"

namespace corvane {
namespace {

class ImportedStream {
public:
    explicit ImportedStream(ArrowArrayStream&& moved) : stream_(moved) { moved.release = nullptr; }
    ImportedStream(const ImportedStream&) = delete;
    ImportedStream& operator=(const ImportedStream&) = delete;
    ~ImportedStream() {
        if (stream_.release) stream_.release(&stream_);
    }
    ArrowArrayStream* get() { return &stream_; }

private:
    ArrowArrayStream stream_;
};

// The text must be copied at once: it lives only until the next call on the stream.
std::string last_error(ArrowArrayStream* stream, int code) {
    const char* text = stream->get_last_error ? stream->get_last_error(stream) : nullptr;
    if (text && *text) return text;
    return "the stream failed with error code " + std::to_string(code);
}

}  // namespace

bool import_stream(ArrowArrayStream&& source, ArrowTable& table, ImportError& error,
                   bool& stream_error) {
    stream_error = false;
    table.fields.clear();
    table.batches.clear();
    if (!source.release) {
        error.message = "the stream has already been released";
        return false;
    }
    ImportedStream stream(std::move(source));
    ArrowArrayStream* s = stream.get();
    if (!s->get_schema || !s->get_next) {
        error.message = "the stream has no get_schema or get_next callback";
        return false;
    }

    ArrowSchema raw_schema{};
    int code = s->get_schema(s, &raw_schema);
    if (code != 0) {
        // A producer that fails may still have filled the struct; it is ours then.
        if (raw_schema.release) ImportedSchema discard(std::move(raw_schema));
        error.message = last_error(s, code);
        stream_error = true;
        return false;
    }
    {
        ImportedSchema schema(std::move(raw_schema));
        if (!import_schema_fields(schema.get(), table.fields, error)) return false;
    }

    for (;;) {
        ArrowArray raw{};
        code = s->get_next(s, &raw);
        if (code != 0) {
            if (raw.release) ImportedArray discard(std::move(raw));
            error.message = last_error(s, code);
            stream_error = true;
            table.batches.clear();
            return false;
        }
        if (!raw.release) break;  // end of stream
        RecordBatch batch;
        if (!import_struct_batch(std::move(raw), table.fields, batch, error)) {
            table.batches.clear();
            return false;
        }
        table.batches.push_back(std::move(batch));
    }
    // The schema alone still makes a sheet: the header row over no data.
    if (table.batches.empty()) table.batches.push_back(record_batch_without_rows(table.fields));
    return true;
}

}  // namespace corvane
