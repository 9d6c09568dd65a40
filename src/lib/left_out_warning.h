#pragma once
// How the call says that it left part of the caller's request out (a key it
// does not know, an item whose value it cannot use) or put a value of its
// own in place of one: one UserWarning per key or item, naming where it sits,
// what was left out or replaced, and why, with the nearest known name where
// one is near enough to be a slip of the keyboard. The write itself goes on;
// under warnings-as-errors the warning is the call's exception.
//
// Every message has one form, built in one place:
//   "{where}[: {what}] {outcome}[: {reason}][; did you mean '{hint}'?]"
// for example "charts[0]: key 'titel' ignored: not a chart key; did you mean
// 'title'?" or "charts[1] left out: chart_type is 'columns', not one of ...".

#include "lib/py_ref.h"

#include <span>
#include <string>
#include <string_view>

#include "core/caller_text.h"

namespace corvane {

std::string left_out_text(std::string_view where, std::string_view what, std::string_view outcome,
                          std::string_view reason, std::string_view hint = {});

// Raises the message as a UserWarning. False with the exception set when the
// warning filters turned it into an error.
[[nodiscard]] bool warn_text(const std::string& text);

// "{option}: {what} left out: {reason}" (no "{what}: " when `what` is empty).
[[nodiscard]] bool warn_left_out(std::string_view option, std::string_view what, std::string_view reason,
                                 std::string_view hint = {});

// "{option}: {what} {outcome}", for a value the call replaced or ignored in
// a way `outcome` says.
[[nodiscard]] bool warn_option(std::string_view option, std::string_view what, std::string_view outcome);

// "{where}: key '{key}' ignored: {reason}".
[[nodiscard]] bool warn_key_ignored(std::string_view where, std::string_view key, std::string_view reason,
                                    std::string_view hint = {});

// A caller's value as a message shows it: a text echoed, an int, a float,
// True, False and None as written, anything else by its type ("a list").
std::string describe_value(PyObject* value);

// "{describe(value)} is not {expected}".
std::string value_is_not(PyObject* value, std::string_view expected);

// The pending exception, when it only refuses a value (TypeError,
// ValueError, OverflowError), cleared and its message put in `reason`.
// False leaves anything else pending.
bool take_refusal(std::string& reason);

// One warning per key of `dict` that is not in `known`, for a dict of the
// kind `kind`, article included ("a chart", "an image"): "not a chart key". Keys that are not text warn
// as well. False with the exception set.
[[nodiscard]] bool warn_unknown_keys(PyObject* dict, std::string_view where,
                                     std::span<const std::string_view> known, std::string_view kind);

// Where the item at `index` of the list `option` sits, as the caller would
// write it: "charts[0]", or "sheets_data[1]['charts'][0]" inside a sheet dict
// (`sheet` being "sheets_data[1]"; empty for an argument of a one-sheet call).
std::string list_item_place(std::string_view sheet, std::string_view option, size_t index);

// One item of a feature list as its converter reads it: where it sits, and
// why it was left out when it was.
class ListItem {
public:
    explicit ListItem(std::string where) : where_(std::move(where)) {}

    const std::string& where() const { return where_; }

    // Records why the item is left out (the first reason given wins).
    // Returns false, so that a converter may `return item.refuse(...)`.
    bool refuse(std::string reason, std::string hint = {});
    // The same for the value of `key` (shown as `label`, "font['bold']" for
    // a nested key): "{label} is {value}, not {expected}".
    bool refuse_value(PyObject* dict, const char* key, std::string_view label, std::string_view expected,
                      std::string hint = {});

    // A key whose value is not used: warns "key '{label}' ignored: {value}
    // is not {expected}". None says nothing: it is how callers write "not
    // given". False with the exception set.
    [[nodiscard]] bool ignore_value(PyObject* dict, const char* key, std::string_view label,
                                    std::string_view expected);

    // A value the call replaced by one of its own:
    // "{what} read as {replacement}: {reason}".
    [[nodiscard]] bool replaced(std::string_view what, std::string_view replacement, std::string_view reason,
                                std::string_view hint = {}) const;

    // Warns that the item was left out, with the recorded reason. False with
    // the exception set.
    [[nodiscard]] bool warn_left_out() const;

private:
    std::string where_;
    std::string reason_;
    std::string hint_;
};

}  // namespace corvane
