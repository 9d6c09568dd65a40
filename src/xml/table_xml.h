#pragma once
// xl/tables/table{n}.xml: one Excel table over a range of a sheet.

#include <cstdint>
#include <vector>

#include "arrow/record_batch.h"
#include "core/byte_buffer.h"
#include "core/cell_range.h"
#include "core/feature_specs.h"

namespace corvane {

// The table part with number `n`; `range` is the table's completed range,
// its columns within `fields`, the sheet's columns, whose names head the
// table's columns.
ByteBuffer write_table_xml(const TableSpec& table, const CellRange& range, uint64_t n,
                           const std::vector<ArrowField>& fields);

}  // namespace corvane
