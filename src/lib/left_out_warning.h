#pragma once
// How the call says that it left part of the caller's request out (a key it
// does not know, an item whose value it cannot use) or put a value of its
// own in place of one: one UserWarning per key or item, naming the option,
// what was left out or replaced, and why, with the nearest known name where
// one is near enough to be a slip of the keyboard. The write itself goes on;
// under warnings-as-errors the warning is the call's exception.

#include "lib/py_ref.h"

#include <span>
#include <string>
#include <string_view>

namespace corvane {

// The known name nearest `given` when it is near enough to be a slip (edit
// distance, letter case ignored); empty otherwise.
std::string closest_name(std::string_view given, std::span<const std::string_view> known);

// A caller's text as a message shows it: quoted, and cut to a readable
// length with the cut said.
std::string echo(std::string_view text);

// Raises "{option}: {what} left out: {reason}", with "; did you mean
// '{hint}'?" when `hint` is not empty. False with the exception set when the
// warning filters turned it into an error.
[[nodiscard]] bool warn_left_out(std::string_view option, std::string_view what, std::string_view reason,
                                 std::string_view hint = {});

// Raises "{option}: {what} {outcome}" as the same UserWarning, for a value
// the call replaced or ignored in a way `outcome` says.
[[nodiscard]] bool warn_option(std::string_view option, std::string_view what, std::string_view outcome);

}  // namespace corvane
