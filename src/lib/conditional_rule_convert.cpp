#include "lib/feature_lists_convert.h"

namespace corvane {

// Not converted yet: every dict is refused, which leaves it out of the sheet.
std::optional<ConditionalRule> convert_conditional_rule(PyObject*) { return std::nullopt; }

}  // namespace corvane
