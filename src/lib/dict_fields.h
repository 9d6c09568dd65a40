#pragma once
// Reading the keys of one feature dict (a validation, style, rule, table,
// chart or image). Every reader says what it found, so that each converter
// states in one line per key whether a bad value drops the dict, is ignored,
// or, for a missing required key, raises.

#include "lib/py_ref.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace corvane {

enum class Read {
    Value,    // present and converted into `out`
    Absent,   // the key is not in the dict; `out` untouched
    Refused,  // present but of the wrong type or range; `out` untouched, no exception set
    Failed,   // an exception is set (only from a failing lookup or __index__ and the like)
};

// After a conversion raised: Refused, with the exception cleared, when it
// only refused the value (TypeError, ValueError, OverflowError); Failed, with
// it pending, for anything else (MemoryError, a caller's own exception).
Read refused_or_failed();

// The value of `key` as a new reference; null and no exception when absent.
PyRef dict_value(PyObject* dict, const char* key, bool& failed);

// Non-negative integer (int or __index__) that fits 64 bits.
Read read_count(PyObject* dict, const char* key, uint64_t& out);
// A tuple of exactly out.size() such integers; `out` is filled only when all convert.
Read read_count_tuple(PyObject* dict, const char* key, std::span<uint64_t> out);
// Integer (int or __index__) in [min, max].
Read read_int(PyObject* dict, const char* key, int64_t min, int64_t max, int64_t& out);
// A float, or anything with __float__ or __index__.
Read read_number(PyObject* dict, const char* key, double& out);
// Exactly `bool` or NumPy's boolean scalar.
Read read_flag(PyObject* dict, const char* key, bool& out);
// Exactly `str` or a subclass.
Read read_text(PyObject* dict, const char* key, std::string& out);
// A file-system path: str, bytes or os.PathLike, without a NUL.
Read read_file_path(PyObject* dict, const char* key, std::string& out);
// A sequence other than `str` whose items are all `str`.
Read read_text_list(PyObject* dict, const char* key, std::vector<std::string>& out);
// Bytes: a bytes or bytearray object, or a sequence other than `str` of
// integers from 0 to 255.
Read read_bytes(PyObject* dict, const char* key, std::string& out);
// A dict (or subclass), as a new reference.
Read read_dict(PyObject* dict, const char* key, PyRef& out);

// Optional forms: Absent and Refused leave the optional empty.
Read read_text(PyObject* dict, const char* key, std::optional<std::string>& out);

// For a required key: Absent becomes Failed with KeyError naming the key.
Read required(Read r, const char* key);

// A colour key: absent or not a `str` gives Absent or Refused as usual; a
// text that is not a colour raises OSError "Validation error: {option} ...",
// naming the option (`option`, for example "cell_styles font color") and the
// text. The stored form is eight upper-case hexadecimal digits, alpha first.
Read read_color(PyObject* dict, const char* key, const char* option,
                std::optional<std::string>& out);

// Raises the OSError a Validation error of the pipeline would become, for a
// refusal found while the lock is still held.
void raise_validation_error(const std::string& message);

}  // namespace corvane
