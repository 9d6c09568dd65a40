#pragma once
// A caller's text as messages show it, and the nearest known name to a
// mistyped one. Used by every message that echoes what the caller gave.

#include <span>
#include <string>
#include <string_view>

namespace corvane {

// Quoted, and cut to a readable length with the cut said, so that a value of
// megabytes does not become a message of megabytes.
std::string echo(std::string_view text);

// The known name nearest `given` when it is near enough to be a slip (edit
// distance, letter case ignored); empty otherwise.
std::string closest_name(std::string_view given, std::span<const std::string_view> known);

// "a, b or c": the known names, for a message that lists what would do.
std::string one_of(std::span<const std::string_view> known);

}  // namespace corvane
