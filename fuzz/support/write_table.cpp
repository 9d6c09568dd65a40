/*
 * Runs one table through the sheet checks, then through one of two forms of the worksheet writer,
 * calling fail on an unexpected outcome. The fuzz bytes are drawn in a fixed order: two options,
 * the form, then the chunk size.
 */
#include "write_table.h"

#include <vector>

#include "arrow_producer.h"
#include "core/sheet_options.h"
#include "core/style_maps.h"
#include "writer/sheet_checks.h"
#include "xml/worksheet_xml.h"

namespace fuzz {

using namespace corvane;

void write_table(FuzzedDataProvider& in, ArrowTable table) {
    std::vector<SheetJob> jobs(1);
    jobs[0].name = "Sheet1";
    jobs[0].data = std::move(table);
    // A reference into the job, so the choices below reach check_sheets as well as the writer.
    SheetOptions& options = jobs[0].options;
    options.auto_width = in.ConsumeBool();
    options.write_header_row = in.ConsumeBool();
    // The stage every write passes first: the writers take what it lets through as sound.
    auto ranges = check_sheets(jobs);
    if (!ranges) {
        if (ranges.error().kind != WriteError::Kind::Validation) fail("sheet checks: not a Validation error");
        return;
    }
    const ColumnStyleMap columns;
    const CellStyleMap cells;
    const ConditionalDxfMap dxfs;
    const WorksheetInput input{jobs[0].data, options, columns, cells, dxfs, ranges->at(0)};
    if (in.ConsumeBool()) {
        auto text = write_worksheet_xml(input);
        if (!text && text.error().kind != WriteError::Kind::Validation) fail("worksheet: not a Validation error");
        return;
    }
    size_t written = 0;
    bool ended = false;
    // Set from the latest call, so any call after a true `last` aborts.
    const ChunkSink sink = [&](ByteBuffer& chunk, bool last) -> Status {
        if (ended) fail("worksheet: a chunk after the last one");
        written += chunk.size();
        chunk.clear();
        ended = last;
        return {};
    };
    // With the fuzz bytes used up, ConsumeBool gives false and this range its minimum, so the
    // write streams with size 1.
    const Status s = write_worksheet_xml(input, sink, in.ConsumeIntegralInRange<size_t>(1, 4096));
    if (!s && s.error().kind != WriteError::Kind::Validation) fail("worksheet: not a Validation error");
    // Only a successful write owes a last chunk; a Validation error may stop midway.
    if (s && !ended) fail("worksheet: no last chunk");
}

}  // namespace fuzz
