#pragma once
// The conditionalFormatting elements of a worksheet: one per rule, in list order.

#include <vector>

#include "core/byte_buffer.h"
#include "core/feature_specs.h"
#include "core/style_maps.h"

namespace corvane {

// Nothing when there are no rules. A rule with an entry in `dxfs` (keyed by
// its position in `rules`) names that differential format.
void write_conditional_formatting(ByteBuffer& out, const std::vector<ConditionalRule>& rules,
                                  const ConditionalDxfMap& dxfs);

}  // namespace corvane
