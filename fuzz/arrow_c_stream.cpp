// The C Stream importer: a stream whose schema, batches, errors and end come
// from fuzz bytes, drained as the module drains a stream capsule, then
// written as a worksheet.

#include <fuzzer/FuzzedDataProvider.h>

#include <cerrno>
#include <string>

#include "arrow/record_batch.h"
#include "support/arrow_producer.h"
#include "support/write_table.h"

using namespace corvane;

namespace {

// Reached by the callbacks through private_data. `in` is a reference to the same provider that
// write_table draws from later, so the order of the importer's calls decides what the remaining
// bytes mean.
struct StreamState {
    FuzzedDataProvider& in;
    std::vector<fuzz::FieldPlan> plan;
    std::string last_error;
    bool failed = false;  // a stream that reported an error is not asked again
    bool ended = false;
    bool refusal_expected = false;
    bool released = false;
};

StreamState& state_of(ArrowArrayStream* s) { return *static_cast<StreamState*>(s->private_data); }

// Returns a nonzero code, -1 among them, which is no errno value; any of them has to count as an
// error.
int fail_now(StreamState& st) {
    st.failed = true;
    st.last_error = st.in.ConsumeRandomLengthString(16);
    return st.in.PickValueInArray({EINVAL, EIO, ENOMEM, -1});
}

int get_schema(ArrowArrayStream* s, ArrowSchema* out) {
    StreamState& st = state_of(s);
    if (st.failed || st.ended) fuzz::fail("stream: asked for its schema after an error or the end");
    if (fuzz::rarely(st.in, 15)) {
        // Some producers fill the struct before they notice the error.
        if (st.in.ConsumeBool()) fuzz::produce_schema(st.plan, *out);
        return fail_now(st);
    }
    fuzz::produce_schema(st.plan, *out);
    return 0;
}

int get_next(ArrowArrayStream* s, ArrowArray* out) {
    StreamState& st = state_of(s);
    if (st.failed || st.ended) fuzz::fail("stream: asked for a batch after an error or the end");
    // 7 is an error, 6 the end, and the rest ask for a batch.
    switch (st.in.ConsumeIntegralInRange<int>(0, 7)) {
        case 7: {
            // The call reports an error, so whether the half-delivered batch was valid does not
            // matter.
            bool ignored = false;
            if (st.in.ConsumeBool()) fuzz::produce_array(st.in, st.plan, *out, ignored);
            return fail_now(st);
        }
        case 6:
            *out = ArrowArray{};  // the end
            st.ended = true;
            return 0;
        default: {
            // An exhausted provider returns the low end of the range, 0, which lands here; without
            // this check the stream would hand out batches for ever.
            if (st.in.remaining_bytes() == 0) {
                *out = ArrowArray{};
                st.ended = true;
                return 0;
            }
            bool refusal = false;
            fuzz::produce_array(st.in, st.plan, *out, refusal);
            // An array marked released is how a stream says it has ended.
            if (!out->release) st.ended = true;
            else if (refusal) st.refusal_expected = true;
            return 0;
        }
    }
}

const char* get_last_error(ArrowArrayStream* s) {
    StreamState& st = state_of(s);
    if (!st.failed) fuzz::fail("stream: asked for the error of a stream that reported none");
    // A null message is allowed even after an error, so the importer has to cope without a text.
    return st.in.ConsumeBool() ? st.last_error.c_str() : nullptr;
}

// There is nothing to free, since the state sits in the fuzz function's frame. The flag is kept
// there too, because the importer may release a moved copy of the struct.
void release_stream(ArrowArrayStream* s) {
    StreamState& st = state_of(s);
    if (st.released) fuzz::fail("stream: released twice");
    st.released = true;
    s->release = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    StreamState st{in, fuzz::plan_fields(in), {}};
    ArrowArrayStream stream{};
    stream.get_schema = get_schema;
    stream.get_next = get_next;
    stream.get_last_error = fuzz::rarely(in, 15) ? nullptr : get_last_error;
    stream.release = release_stream;
    stream.private_data = &st;
    // The importer gets this copy and has to clear its release pointer when it takes the stream
    // over; the check after the import relies on that.
    ArrowArrayStream handed = stream;

    ArrowTable table;
    ImportError error;
    bool stream_error = false;
    const bool imported = import_stream(std::move(handed), table, error, stream_error);
    if (handed.release || !st.released) fuzz::fail("the importer did not take the stream over and release it");
    if (imported && st.refusal_expected) fuzz::fail("a batch with impossible lengths, offsets or null counts was accepted");
    if (imported && !st.ended) fuzz::fail("the stream was not read to its end");
    // Must hold both ways: a batch refused for its contents is an import error but not a stream
    // error.
    if (stream_error != st.failed) fuzz::fail("a stream error not reported as one, or the other way round");
    if (!imported) {
        if (!table.batches.empty()) fuzz::fail("batches kept after a failure");
        return 0;
    }
    fuzz::write_table(in, std::move(table));
    return 0;
}
