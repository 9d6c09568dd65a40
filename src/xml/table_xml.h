#pragma once
// xl/tables/table{n}.xml: one Excel table over a range of a sheet.

#include <cstdint>
#include <string>
#include <vector>

#include "core/byte_buffer.h"
#include "core/cell_range.h"
#include "core/feature_specs.h"

namespace corvane {

// The table part with number `n`; `range` is the table's completed range and
// `column_names` the names of its columns, left to right, as its header row
// shows them.
ByteBuffer write_table_xml(const TableSpec& table, const CellRange& range, uint64_t n,
                           const std::vector<std::string>& column_names);

}  // namespace corvane
