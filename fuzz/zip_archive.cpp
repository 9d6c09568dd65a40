// The archive writer: entries of fuzz-chosen names and contents, whole or
// streamed in fuzz-sized chunks, compressed on a fuzz-chosen number of
// workers in fuzz-sized pieces, kept or streamed to an output that may
// fail, under the format's limits or lowered ones; every archive read back
// field by field by the tests' strict reader, inflated, CRC-checked and
// compared with what went in.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/choices.h"
#include "writer/archive_builder.h"
#include "zip_reader.h"

using namespace corvane;

namespace native_test {
// The reader reports a field it does not expect through the tests' failure
// hook; here that ends the run.
void record_failure(const char* file, int line, const std::string& what) {
    std::fprintf(stderr, "zip reader: %s:%d: %s\n", file, line, what.c_str());
    std::abort();
}
}  // namespace native_test

namespace {

[[noreturn]] void finding(const char* what) {
    std::fprintf(stderr, "zip archive: %s\n", what);
    std::abort();
}

struct Planned {
    std::string name;
    std::string content;
    bool streamed = false;
};

std::string content_from(FuzzedDataProvider& in, size_t most) {
    if (in.ConsumeIntegralInRange<int>(0, 3) != 0) return in.ConsumeRandomLengthString(2048);
    // A pattern repeated: large enough to be cut into pieces, still compressible.
    const std::string pattern = in.ConsumeRandomLengthString(16) + "x";
    std::string content;
    const size_t repeats = in.ConsumeIntegralInRange<size_t>(1, most / pattern.size());
    for (size_t i = 0; i < repeats; ++i) content += pattern;
    return content;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const unsigned threads = in.ConsumeIntegralInRange<unsigned>(0, 3);
    const size_t chunk_bytes = in.PickValueInArray<size_t>({1, 7, 100, 4096, 65536, kDefaultChunkBytes});
    ZipLimits limits;
    const bool lowered = fuzz::rarely(in, 3);
    if (lowered) {
        limits.max_entries = in.ConsumeIntegralInRange<uint64_t>(0, 6);
        limits.max_name_length = in.ConsumeIntegralInRange<uint64_t>(0, 20);
        limits.max_entry_size = in.ConsumeIntegralInRange<uint64_t>(0, 5000);
        limits.max_archive_size = in.ConsumeIntegralInRange<uint64_t>(0, 20000);
    }
    std::vector<Planned> planned(in.ConsumeIntegralInRange<size_t>(0, 6));
    for (auto& p : planned) {
        p.name = in.ConsumeRandomLengthString(24);
        // Tiny pieces of large contents would only be slow.
        p.content = content_from(in, chunk_bytes < 1000 ? 8'000 : 200'000);
        p.streamed = in.ConsumeBool();
    }

    // The output, when there is one: the bytes in order, header fields
    // corrected in place, and a failure at a fuzz-chosen append.
    const bool to_output = in.ConsumeBool();
    const int failing_append = fuzz::rarely(in, 7) ? in.ConsumeIntegralInRange<int>(0, 20) : -1;
    std::string written;
    int appends = 0;
    bool output_failed = false;

    Status status;
    Result<ArchivePieces> result = WriteError::io("not finished");
    {
        ArchiveBuilder builder(threads, limits, chunk_bytes);
        if (to_output) {
            builder.stream_to(ArchiveOutput{
                [&](std::string_view bytes) -> Status {
                    if (appends++ == failing_append) {
                        output_failed = true;
                        return WriteError::io("output refused");
                    }
                    written.append(bytes);
                    return {};
                },
                [&](uint64_t offset, std::string_view bytes) -> Status {
                    if (offset + bytes.size() > written.size()) finding("a correction past the bytes written");
                    std::memcpy(written.data() + offset, bytes.data(), bytes.size());
                    return {};
                }});
        }
        for (const Planned& p : planned) {
            if (!p.streamed) {
                status = builder.add_entry(p.name, p.content);
            } else if (auto id = builder.open_entry(p.name); !id) {
                status = id.error();
            } else {
                size_t at = 0;
                do {
                    // The rest at once when the fuzz bytes say nothing more.
                    size_t n = p.content.size() - at;
                    if (in.remaining_bytes() > 0 && in.ConsumeBool())
                        n = std::min(n, fuzz::rarely(in, 15) ? 0 : in.ConsumeIntegralInRange<size_t>(1, 70'000));
                    ByteBuffer chunk;
                    chunk.append(std::string_view(p.content).substr(at, n));
                    at += n;
                    status = builder.add_chunk(*id, chunk, at == p.content.size());
                    if (status && !chunk.empty()) finding("a chunk was not taken over");
                } while (status && at < p.content.size());
            }
            if (!status) break;
        }
        // After a refused entry the caller may still ask for the archive, or give up.
        if (status || in.ConsumeBool()) result = builder.finish();
    }
    if (!status || !result) {
        const WriteError& e = !status ? status.error() : result.error();
        if (e.kind != WriteError::Kind::Io) finding("a failure that is not an Io error");
        if (!lowered && !output_failed) finding("a failure within the format's limits and with a working output");
        return 0;
    }
    if (output_failed) finding("the output failed and the archive was still reported written");

    const std::string archive = to_output ? written : result->joined();
    if (archive.size() != result->size) finding("the size reported is not the size written");
    bool read = false;
    const std::vector<native_test::ReadEntry> entries = native_test::read_zip(archive, &read);
    if (!read || entries.size() != planned.size()) finding("the archive does not list every entry");
    uint64_t largest_name = 0, largest_entry = 0;
    for (size_t i = 0; i < planned.size(); ++i) {
        if (entries[i].name != planned[i].name) finding("an entry's name differs");
        if (entries[i].content != planned[i].content) finding("an entry's content differs");
        largest_name = std::max<uint64_t>(largest_name, planned[i].name.size());
        largest_entry = std::max<uint64_t>({largest_entry, planned[i].content.size(), entries[i].compressed.size()});
    }
    if (planned.size() > limits.max_entries || largest_name > limits.max_name_length ||
        largest_entry > limits.max_entry_size || archive.size() > limits.max_archive_size)
        finding("an archive past its limits was written");
    return 0;
}
