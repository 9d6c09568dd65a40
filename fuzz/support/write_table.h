#pragma once
// The value-to-text paths over an imported table: what the importer accepts,
// the worksheet writer must turn into text without reading outside it.

#include <fuzzer/FuzzedDataProvider.h>

#include "arrow/record_batch.h"

namespace fuzz {

// Checks `table` as the sheet checks do and writes it as a worksheet, whole
// or in chunks, with or without the header row and automatic widths as the
// fuzz bytes choose. Any outcome but the text or a Validation error is a
// finding.
void write_table(FuzzedDataProvider& in, corvane::ArrowTable table);

}  // namespace fuzz
