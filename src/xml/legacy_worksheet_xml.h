#pragma once
// The worksheet part of a legacy sheet (xl/worksheets/sheet{n}.xml): a header
// row of the column names and one row per list position, with no options.

#include <cstddef>
#include <vector>

#include "core/byte_buffer.h"
#include "core/chunk_sink.h"
#include "core/legacy_cell.h"
#include "core/write_error.h"

namespace corvane {

// The rows of a legacy sheet: the length of its first column (0 without columns).
size_t legacy_row_count(const std::vector<LegacyColumn>& columns);

// Bytes to reserve for the whole part: an average cell width taken from the
// first hundred rows of every column, times the cells, plus the fixed text.
size_t estimate_legacy_worksheet_size(const std::vector<LegacyColumn>& columns);

// The text handed to `sink` in chunks cut between rows, the last one with
// last = true; fails only when the sink does. Expects sheets that passed the
// checks (a shorter column's missing cells are left out).
Status write_legacy_worksheet_xml(const std::vector<LegacyColumn>& columns, bool has_charts,
                                  const ChunkSink& sink, size_t chunk_bytes = kDefaultChunkBytes);

}  // namespace corvane
