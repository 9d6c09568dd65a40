// Large parts written in pieces: the archive builder (pieces compressed on
// workers, laid out in order), the worksheet text handed over in chunks, the
// row writer's prepared pieces against its cell-by-cell path, and the short
// decimal path of the number text.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "check.h"
#include "zip_reader.h"
#include "writer/archive_builder.h"
#include "writer/deflate.h"
#include "writer/sheet_layout_plan.h"
#include "xml/text.h"
#include "xml/worksheet_xml.h"

using namespace corvane;

namespace {

// The layout the pipeline works out for a sheet.
SheetLayout layout_of(const ArrowTable& t, const SheetOptions& o) {
    // The result is tested a second time because the dereference needs a layout; on failure an
    // empty one is returned and the failed check is what reports it.
    auto layout = plan_sheet_layout(t, o);
    CHECK(layout.ok());
    return layout.ok() ? std::move(*layout) : SheetLayout{};
}

// Entries of an archive, read strictly; a malformed archive fails the test.
std::vector<native_test::ReadEntry> read_archive(std::string_view zip) {
    bool ok = false;
    auto entries = native_test::read_zip(zip, &ok);
    CHECK(ok);
    return entries;
}

// A generator with a given seed yields the same numbers on every run, so equal arguments give
// equal text. One row takes roughly 50 bytes, which makes 40000 rows about 2 MB.
std::string rows_text(size_t rows, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s;
    for (size_t r = 1; r <= rows; ++r)
        s += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\"><v>" +
             std::to_string(rng() % 100000) + "</v></c></row>";
    return s;
}

// Hands `text` to the builder in pieces of the given sizes, cycling through them.
Status feed(ArchiveBuilder& builder, ArchiveBuilder::EntryId id, std::string_view text,
            const std::vector<size_t>& sizes) {
    // Sizes {90000, 100} cut pieces of 90000, 100, 90000 and so on, the final one shortened to
    // what is left. At least one size must be above zero, or a non-empty text would never end; a
    // zero among others sends an empty piece in the middle. Empty text goes out as a single empty
    // last piece.
    size_t at = 0;
    for (size_t k = 0;; ++k) {
        const size_t n = std::min(sizes[k % sizes.size()], text.size() - at);
        ByteBuffer chunk;
        chunk.append(text.substr(at, n));
        at += n;
        const bool last = at == text.size();
        // The first refusal ends the feeding and goes back to the caller, leaving the entry
        // without its last piece.
        if (Status s = builder.add_chunk(id, chunk, last); !s) return s;
        // An accepted chunk has to come back empty, so that a caller could fill the same buffer
        // again.
        CHECK(chunk.empty());
        if (last) return {};
    }
}

// Two streamed entries around whole ones, one of them larger than a chunk.
// Pieces of 64 KiB and more go to the workers, smaller ones too once the
// workers run.
Result<ArchivePieces> mixed_archive(unsigned threads, const std::string& big, const std::string& small,
                                    const ArchiveOutput* output = nullptr) {
    // Each entry is created only after the previous call has returned, so the order of these calls
    // is the order the test later expects in the archive.
    ArchiveBuilder builder(threads, {}, 100000);
    // Attached before the first entry, so that first.xml passes through the output like the rest.
    if (output) builder.stream_to(*output);
    if (Status s = builder.add_entry("first.xml", small); !s) return s.error();
    auto sheet = builder.open_entry("xl/worksheets/sheet1.xml");
    if (!sheet) return sheet.error();
    // One round of sizes is 227778 bytes and crosses the 64 KiB line both ways: 70000 and 150000
    // lie above it, 1 and 7777 below, and 0 is an empty piece that must not end the entry.
    if (Status s = feed(builder, *sheet, big, {70000, 1, 150000, 0, 7777}); !s) return s.error();
    if (Status s = builder.add_entry("whole-big.xml", big); !s) return s.error();
    auto tiny = builder.open_entry("tiny.xml");
    if (!tiny) return tiny.error();
    ByteBuffer only;
    only.append(small);
    if (Status s = builder.add_chunk(*tiny, only, true); !s) return s.error();
    // An entry without bytes still has to appear in the archive under its name.
    if (Status s = builder.add_entry("empty.xml", ""); !s) return s.error();
    return builder.finish();
}

}  // namespace

// A file in memory, as an archive output sees one; it fails once `fail_after`
// bytes have been appended, or at its first overwrite.
struct MemoryFile {
    std::string bytes;
    size_t appends = 0, overwrites = 0;
    size_t fail_after = SIZE_MAX;
    bool fail_overwrite = false;

    // Both functions capture this object's address, so the MemoryFile must stay where it is for as
    // long as the output is used.
    ArchiveOutput output() {
        return {[this](std::string_view b) -> Status {
                    ++appends;
                    // Tested before anything is appended: a refused write leaves no part of itself
                    // behind, and bytes never grows beyond fail_after.
                    if (bytes.size() + b.size() > fail_after) return WriteError::io("disk full");
                    bytes += b;
                    return {};
                },
                [this](uint64_t at, std::string_view b) -> Status {
                    ++overwrites;
                    if (fail_overwrite) return WriteError::io("cannot seek");
                    // An overwrite may only touch bytes already appended. It replaces as many
                    // bytes as it brings, so the file keeps its length.
                    CHECK(at + b.size() <= bytes.size());
                    if (at + b.size() <= bytes.size()) bytes.replace(at, b.size(), b);
                    return {};
                }};
    }
};

TEST_CASE("archive builder: entries in order, the same bytes on any number of workers, kept or streamed to an output") {
    const std::string big = rows_text(40000, 1);
    const std::string small = "<small/>";
    // The archive kept in memory by one thread is the reference for all the comparisons below; its
    // own contents are checked through the reader first.
    auto one = mixed_archive(1, big, small);
    CHECK(one.ok());
    if (!one.ok()) return;
    const auto entries = read_archive(one->joined());
    const char* names[] = {"first.xml", "xl/worksheets/sheet1.xml", "whole-big.xml", "tiny.xml", "empty.xml"};
    const std::string contents[] = {small, big, big, small, ""};
    CHECK_EQ(entries.size(), std::size(names));
    // Bounded by the shorter of the two lists, so a wrong entry count is reported without reading
    // past either end.
    for (size_t i = 0; i < std::min(entries.size(), std::size(names)); ++i) {
        CHECK_EQ(entries[i].name, std::string(names[i]));
        CHECK(entries[i].content == contents[i]);
    }
    for (unsigned threads : {1u, 2u, 3u, 8u}) {
        // One thread is skipped here, since that archive is the reference itself, but it still
        // takes part in the streamed comparison below.
        if (threads > 1) {
            auto many = mixed_archive(threads, big, small);
            CHECK(many.ok());
            if (many.ok()) CHECK(many->joined() == one->joined());
        }
        MemoryFile file;
        const ArchiveOutput output = file.output();
        auto streamed = mixed_archive(threads, big, small, &output);
        CHECK(streamed.ok());
        if (!streamed.ok()) continue;
        // With an output attached the result keeps no pieces, yet its size must still be that of
        // the whole archive.
        CHECK(streamed->pieces.empty());
        CHECK_EQ(streamed->size, one->size);
        CHECK(file.bytes == one->joined());
        // The streamed entries' headers went out before their sizes were
        // known and were completed afterwards.
        CHECK(file.appends > 10);
        CHECK(file.overwrites >= 1);
    }
}

TEST_CASE("archive builder: a failing output fails the archive with its error") {
    const std::string big = rows_text(40000, 2);
    for (unsigned threads : {1u, 2u}) {
        for (bool on_overwrite : {false, true}) {
            MemoryFile file;
            // The two failures are set apart: either every append works and the first overwrite
            // fails, or appending stops at 150000 bytes. The message checked below tells which of
            // them came through.
            if (on_overwrite) file.fail_overwrite = true;
            else file.fail_after = 150000;
            const ArchiveOutput output = file.output();
            auto streamed = mixed_archive(threads, big, "<small/>", &output);
            CHECK(!streamed.ok());
            if (streamed.ok()) continue;
            CHECK(streamed.error().kind == WriteError::Kind::Io);
            CHECK_EQ(streamed.error().message, std::string(on_overwrite ? "cannot seek" : "disk full"));
            // Holds because the output refuses a write whole; the archive was cut off at the
            // limit.
            if (!on_overwrite) CHECK(file.bytes.size() <= 150000);
        }
    }
}

TEST_CASE("archive builder: entries fed from several threads at once are laid out in order") {
    const std::string a = rows_text(30000, 4), b = rows_text(20000, 5);
    // Opens both entries before feeding either, which fixes their places; the feeding order may
    // then vary. It returns an empty string if an entry cannot be opened or the archive fails.
    auto build = [&](unsigned workers, bool together) -> std::string {
        ArchiveBuilder builder(workers, {}, 100000);
        auto first = builder.open_entry("a.xml");
        // A whole entry is added while a.xml is still open and has no data, so it has to wait for
        // its place between the two.
        CHECK(builder.add_entry("between.xml", "<between/>").ok());
        auto second = builder.open_entry("b.xml");
        if (!first.ok() || !second.ok()) return {};
        Status sa, sb;
        if (together) {
            // Each thread feeds its own entry and writes its own Status, and both are read only
            // after the join, so the test needs no lock.
            std::thread other([&] { sb = feed(builder, *second, b, {70000, 3000}); });
            sa = feed(builder, *first, a, {90000, 100});
            other.join();
        } else {
            sa = feed(builder, *first, a, {90000, 100});
            sb = feed(builder, *second, b, {70000, 3000});
        }
        CHECK(sa.ok() && sb.ok());
        auto zip = builder.finish();
        CHECK(zip.ok());
        return zip.ok() ? std::string(zip->joined()) : std::string();
    };
    // One worker fed from one thread gives the reference, which the runs with two feeding threads
    // must match byte for byte.
    const std::string expected = build(1, false);
    const auto entries = read_archive(expected);
    CHECK_EQ(entries.size(), size_t{3});
    if (entries.size() == 3) CHECK(entries[0].content == a && entries[2].content == b);
    for (unsigned workers : {1u, 2u, 4u}) CHECK(build(workers, true) == expected);
}

TEST_CASE("archive builder: an entry of one piece is compressed as one stream") {
    const std::string text = rows_text(200, 2);
    ArchiveBuilder builder(2);
    auto id = builder.open_entry("a.xml");
    CHECK(id.ok());
    ByteBuffer chunk;
    chunk.append(text);
    CHECK(builder.add_chunk(*id, chunk, true).ok());
    // The same text as a whole entry, so the loop below holds both ways of adding it to the same
    // compressed bytes.
    CHECK(builder.add_entry("b.xml", text).ok());
    auto zip = builder.finish();
    CHECK(zip.ok());
    if (!zip.ok()) return;
    Deflater deflater;
    ByteBuffer expected;
    // Compressing the text in one call gives the bytes that a single stream should have.
    deflater.compress(text, true, expected);
    for (const auto& e : read_archive(zip->joined())) CHECK(e.compressed == std::string(expected.view()));
}

TEST_CASE("archive builder: limits on streamed entries refuse with an Io error") {
    const std::string text = rows_text(500, 3);
    ZipLimits limits;
    // One byte short of the text. With pieces of 1000 bytes the running total passes this limit
    // only at the last piece, which is why the message can name the full size.
    limits.max_entry_size = text.size() - 1;
    ArchiveBuilder builder(2, limits, 1000);
    auto id = builder.open_entry("x.xml");
    CHECK(id.ok());
    const Status fed = feed(builder, *id, text, {1000});
    CHECK(!fed.ok());
    if (!fed.ok()) {
        CHECK(fed.error().kind == WriteError::Kind::Io);
        CHECK(fed.error().message.find("entry x.xml is " + std::to_string(text.size()) + " bytes") !=
              std::string::npos);
    }
    // Nothing more is accepted once the archive was refused.
    CHECK(!builder.add_entry("y.xml", "y").ok());
    CHECK(!builder.finish().ok());

    ZipLimits archive;
    archive.max_archive_size = 2000;
    ArchiveBuilder small(2, archive, 1000);
    auto sid = small.open_entry("x.xml");
    const Status fed_small = feed(small, *sid, text, {1000});
    // The archive limit may be noticed while feeding or only at the end, so both outcomes are
    // folded into one result.
    auto zip = fed_small.ok() ? small.finish() : Result<ArchivePieces>(fed_small.error());
    CHECK(!zip.ok());
    if (!zip.ok()) CHECK(zip.error().message.find("archive would be at least") != std::string::npos);
}

TEST_CASE("archive builder: an entry left open is an error, not a hang") {
    ArchiveBuilder builder(2);
    // No piece is ever added, so finish has an entry whose last piece will not come and must
    // report that instead of waiting for it.
    CHECK(builder.open_entry("open.xml").ok());
    auto zip = builder.finish();
    CHECK(!zip.ok());
}

// ---------------------------------------------------------------- worksheet in chunks

namespace {

// Owns the memory that the table's columns point into. A copy would still point at the original,
// and growing a vector after the table is built could leave a column with a stale pointer.
struct Sheet {
    std::vector<int64_t> ids;
    std::vector<double> amounts;
    std::vector<int32_t> days;
    // Arrow text columns have one more offset than rows: row i spans offsets[i] to offsets[i + 1],
    // hence the leading 0.
    std::vector<int32_t> offsets{0};
    std::string names;
    std::vector<uint8_t> flags;
    std::vector<uint8_t> valid;
    ArrowTable table;
};

// id int64, name utf8 (some null, some needing escapes, some empty), amount
// float64 (some NaN), day date32, flag bool.
std::unique_ptr<Sheet> make_sheet(int64_t rows) {
    auto s = std::make_unique<Sheet>();
    std::mt19937 rng(11);
    const char* words[] = {"plain", "a & b", " edge", "", "x<y>", "caf\xC3\xA9", "it's", "_x0041_"};
    // One bit per row, lowest bit first: row 10 is bit 2 of byte 1. For 3000 rows this allots 376
    // bytes.
    s->flags.assign(static_cast<size_t>(rows / 8 + 1), 0);
    s->valid.assign(static_cast<size_t>(rows / 8 + 1), 0);
    for (int64_t i = 0; i < rows; ++i) {
        s->ids.push_back(i * 7 - 50);
        s->amounts.push_back(i % 13 == 0 ? NAN : static_cast<double>(rng() % 100000) / 100.0 - 20.0);
        s->days.push_back(static_cast<int32_t>(rng() % 40000) - 5000);
        // Text is appended for null rows too, so a writer that ignored the validity bits would
        // show it.
        s->names += words[rng() % 8];
        s->offsets.push_back(static_cast<int32_t>(s->names.size()));
        if (rng() % 2) s->flags[static_cast<size_t>(i / 8)] |= static_cast<uint8_t>(1u << (i % 8));
        if (i % 5 != 3) s->valid[static_cast<size_t>(i / 8)] |= static_cast<uint8_t>(1u << (i % 8));
    }
    RecordBatch b;
    b.num_rows = rows;
    auto add = [&](const char* name, ArrowTypeId type, const void* values, const char* data = nullptr,
                   const uint8_t* validity = nullptr) {
        s->table.fields.push_back({name, type, TimeUnit::Second, {}});
        ArrowColumn c;
        c.type = type;
        c.length = rows;
        c.values = values;
        c.data = data;
        c.validity = validity;
        b.columns.push_back(c);
    };
    // The pointers are taken only now, after the loop, because push_back may move a vector's
    // storage while it fills.
    add("id", ArrowTypeId::Int64, s->ids.data());
    add("name", ArrowTypeId::Utf8, s->offsets.data(), s->names.data(), s->valid.data());
    add("amount", ArrowTypeId::Float64, s->amounts.data());
    add("day", ArrowTypeId::Date32, s->days.data());
    add("flag", ArrowTypeId::Boolean, s->flags.data());
    s->table.batches.push_back(b);
    return s;
}

struct Chunks {
    std::vector<std::string> texts;
    int lasts = 0;
};

Status write_chunks(const ArrowTable& t, const SheetOptions& o, const ColumnStyleMap& columns,
                    const CellStyleMap& cells, size_t chunk_bytes, Chunks& got) {
    ConditionalDxfMap dxfs;
    ChunkSink sink = [&](ByteBuffer& chunk, bool last) {
        CHECK_EQ(got.lasts, 0);  // nothing after the last chunk
        // The text is copied out before the chunk is cleared; clearing hands the writer an empty
        // buffer for the next piece.
        got.texts.emplace_back(chunk.view());
        got.lasts += last;
        chunk.clear();
        return Status{};
    };
    const SheetLayout layout = layout_of(t, o);
    return write_worksheet_xml(WorksheetInput{t, o, columns, cells, dxfs, layout}, sink, chunk_bytes);
}

// The same input written into one buffer, without a sink, as the reference for joined chunks.
std::string whole(const ArrowTable& t, const SheetOptions& o, const ColumnStyleMap& columns = {},
                  const CellStyleMap& cells = {}) {
    ConditionalDxfMap dxfs;
    const SheetLayout layout = layout_of(t, o);
    auto r = write_worksheet_xml(WorksheetInput{t, o, columns, cells, dxfs, layout});
    CHECK(r.ok());
    return r.ok() ? std::string(r->view()) : std::string();
}

}  // namespace

TEST_CASE("worksheet chunks: joined they are the whole text, cut only after rows") {
    const auto sheet = make_sheet(3000);
    SheetOptions plain;
    SheetOptions busy;
    busy.row_heights[5] = 30.0;
    busy.hidden_rows.insert(7);
    busy.hyperlinks.push_back({10, 1, "https://example.com/?a=1&b=2", std::nullopt});
    busy.formulas.push_back({20, 2, "=C19*2", std::nullopt});
    busy.header_content.push_back({1, 0, "Title"});
    busy.data_start_row = 2;
    busy.auto_filter = true;
    ColumnStyleMap columns{{2, 5}};
    CellStyleMap cells{{CellKey{30, 0}, 6}};
    // From one extreme to the other: with 1 byte a chunk may be cut at every chance, while the
    // sheet stays far below 1 GiB and so must arrive as a single last chunk.
    for (size_t chunk_bytes : {size_t{1}, size_t{1000}, size_t{65536}, size_t{1} << 30}) {
        for (const SheetOptions* o : {&plain, &busy}) {
            // The conditional yields a temporary on both branches, and binding it to a const
            // reference keeps it alive until the end of the loop body.
            const ColumnStyleMap& cs = o == &busy ? columns : ColumnStyleMap{};
            const CellStyleMap& cc = o == &busy ? cells : CellStyleMap{};
            Chunks got;
            CHECK(write_chunks(sheet->table, *o, cs, cc, chunk_bytes, got).ok());
            CHECK_EQ(got.lasts, 1);
            std::string joined;
            for (size_t i = 0; i < got.texts.size(); ++i) {
                joined += got.texts[i];
                // The last chunk is exempt from both rules, since it carries whatever is left,
                // down to the end of the document.
                if (i + 1 == got.texts.size()) continue;
                CHECK(got.texts[i].size() >= chunk_bytes);
                const std::string& t = got.texts[i];
                CHECK(t.ends_with("</row>") || t.ends_with("</sheetData>") || t.ends_with("/>") ||
                      t.ends_with("</mergeCells>") || t.ends_with("</dataValidations>"));
            }
            CHECK(joined == whole(sheet->table, *o, cs, cc));
            // Shows that the text really was split; one big chunk would satisfy the other checks
            // as well.
            if (chunk_bytes == 1000) CHECK(got.texts.size() > 100);
        }
    }
}

TEST_CASE("worksheet chunks: a date out of range late in the sheet fails the write") {
    auto sheet = make_sheet(5000);
    // Changed in place, so the column's pointer to the days stays valid.
    sheet->days[4990] = 2147483647;
    Chunks got;
    const Status s = write_chunks(sheet->table, SheetOptions{}, {}, {}, 4096, got);
    CHECK(!s.ok());
    if (!s.ok()) {
        CHECK(s.error().kind == WriteError::Kind::Validation);
        CHECK(s.error().message.rfind("Date out of range in cell ", 0) == 0);
    }
    CHECK(got.texts.size() > 10);  // the writer was well under way
    // Chunks have already gone out, but none was marked last; that is how a receiver knows its
    // text is incomplete.
    CHECK_EQ(got.lasts, 0);
}

TEST_CASE("worksheet chunks: a refusing sink stops the writer with its error") {
    const auto sheet = make_sheet(5000);
    int calls = 0;
    ChunkSink refusing = [&](ByteBuffer& chunk, bool) {
        chunk.clear();
        // Only the third call fails and a fourth would succeed, so the count checked at the end is
        // what shows that the writer stopped at once.
        return ++calls == 3 ? Status(WriteError::io("disk full")) : Status{};
    };
    SheetOptions o;
    ConditionalDxfMap dxfs;
    ColumnStyleMap columns;
    CellStyleMap cells;
    const SheetLayout layout = layout_of(sheet->table, o);
    const WorksheetInput in{sheet->table, o, columns, cells, dxfs, layout};
    const Status s = write_worksheet_xml(in, refusing, 2048);
    CHECK(!s.ok());
    if (!s.ok()) CHECK_EQ(s.error().message, std::string("disk full"));
    CHECK_EQ(calls, 3);
}

TEST_CASE("worksheet rows: rows with a per-cell option write their other cells as plain rows do") {
    // Every data row gets a style on column 0, so every row takes the
    // cell-by-cell path; the cells of the other columns must not change.
    const auto sheet = make_sheet(400);
    CellStyleMap cells;
    // Row 1 is the header, so the 400 data rows are 2 to 401.
    for (uint64_t row = 2; row <= 401; ++row) cells[CellKey{row, 0}] = 3;
    ColumnStyleMap columns{{2, 4}, {4, 8}};
    const std::string plain = whole(sheet->table, SheetOptions{}, columns);
    const std::string special = whole(sheet->table, SheetOptions{}, columns, cells);
    // Removes the start tag of each cell in column A, and its number and end tag where they follow
    // directly. Style and value of that column drop out of the comparison, the other columns stay.
    const std::regex first_cell("<c r=\"A[0-9]+\"[^>]*>(<v>[^<]*</v></c>)?");
    const std::string plain_rest = std::regex_replace(plain, first_cell, "");
    const std::string special_rest = std::regex_replace(special, first_cell, "");
    CHECK(plain_rest == special_rest);
    // Without this the test would also pass if the cell styles were ignored altogether.
    CHECK(plain != special);
    // The first id is 0 * 7 - 50 = -50, here with the style given to its cell.
    CHECK(special.find("<c r=\"A2\" s=\"3\"><v>-50</v></c>") != std::string::npos);
}

TEST_CASE("worksheet rows: date-time serials of every second of the day") {
    // Every second of one day, and every seventh second of days where the
    // spacing of the serials changes (2^15 and 2^16).
    std::vector<int64_t> seconds;
    // 25569 is the serial of 1970-01-01 and 45292 that of 2024-01-01, so the first second is 19723
    // * 86400 = 1704067200.
    for (int64_t s = 0; s < 86400; ++s) seconds.push_back((45292 - 25569) * int64_t{86400} + s);
    for (int64_t day : {32767, 32768, 65535, 65536})
        for (int64_t s = 0; s < 86400; s += 7) seconds.push_back((day - 25569) * 86400 + s);
    ArrowTable t;
    t.fields.push_back({"ts", ArrowTypeId::Timestamp, TimeUnit::Second, {}});
    RecordBatch b;
    b.num_rows = static_cast<int64_t>(seconds.size());
    ArrowColumn c;
    c.type = ArrowTypeId::Timestamp;
    c.length = b.num_rows;
    c.values = seconds.data();
    b.columns.push_back(c);
    t.batches.push_back(b);
    const std::string doc = whole(t, SheetOptions{});
    size_t at = doc.find("</row>");  // past the header row
    size_t mismatches = 0;
    // The table has one column, so each row holds one value and the search steps through them in
    // step with the input. Noon of day 45292 must read as float_text(45292.5).
    for (int64_t v : seconds) {
        at = doc.find("<v>", at) + 3;
        const size_t end = doc.find("</v>", at);
        const int64_t day = v / 86400 + 25569;
        const double serial = static_cast<double>(day) + static_cast<double>(v % 86400) / 86400.0;
        // Mismatches are counted and checked once, rather than with a check for each of the 135772
        // rows.
        mismatches += doc.compare(at, end - at, float_text(serial)) != 0;
        at = end;
    }
    CHECK_EQ(mismatches, size_t{0});
}
