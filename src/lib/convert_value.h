#pragma once
// One conversion per kind of argument value. Each returns false with a Python
// exception set when the value is refused; the caller adds the argument's name.

#include "lib/argument_errors.h"
#include "lib/py_ref.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// Exactly `str` or a subclass.
bool to_text(PyObject* obj, std::string& out);
// The same text as a view of the object's own UTF-8, valid while it lives.
bool to_text_view(PyObject* obj, std::string_view& out);
// `None` gives nothing, anything else must be text; a view as above.
bool to_optional_text_view(PyObject* obj, std::optional<std::string_view>& out);
// A file-system path: a str, bytes or os.PathLike object, as the file system
// names it. A NUL character is refused with ValueError: the operating system
// would silently cut the path there and write elsewhere.
bool to_file_path(PyObject* obj, std::string& out);
// `None` gives nothing, anything else must be text.
bool to_optional_text(PyObject* obj, std::optional<std::string>& out);
// Exactly `bool`, or NumPy's boolean scalar; an int such as 1 is refused.
bool to_flag(PyObject* obj, bool& out);
// A non-negative integer (int or __index__) that fits 64 bits.
bool to_count(PyObject* obj, uint64_t& out);
// An integer from 0 to 65535.
bool to_small_count(PyObject* obj, uint16_t& out);
// A float, or anything with __float__ or __index__.
bool to_number(PyObject* obj, double& out);
// A tuple (or subclass) of exactly `length` items.
bool check_tuple(PyObject* obj, Py_ssize_t length);
// A dict (or subclass).
bool check_mapping(PyObject* obj);

// Refusal of a value that is not a sequence, or is a `str`.
bool check_list(PyObject* obj);

// Calls `each(item)` for every item of a sequence other than `str`, stopping
// at the first refusal.
template <class Each>
bool for_each_list_item(PyObject* obj, Each&& each) {
    if (!check_list(obj)) return false;
    const Py_ssize_t n = PySequence_Size(obj);
    if (n < 0) return false;
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyRef item = PyRef::steal(PySequence_GetItem(obj, i));
        if (!item || !each(item.get())) return false;
    }
    return true;
}

// Calls `each(key, value)` for every entry of a dict, stopping at the first
// refusal. Works on a snapshot, so conversion code run meanwhile cannot
// disturb the iteration.
template <class Each>
bool for_each_mapping_item(PyObject* obj, Each&& each) {
    if (!check_mapping(obj)) return false;
    PyRef items = PyRef::steal(PyDict_Items(obj));
    if (!items) return false;
    const Py_ssize_t n = PyList_GET_SIZE(items.get());
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject* pair = PyList_GET_ITEM(items.get(), i);
        if (!each(PyTuple_GET_ITEM(pair, 0), PyTuple_GET_ITEM(pair, 1))) return false;
    }
    return true;
}

// True, with the exception cleared, when the pending exception only refuses
// a value (TypeError, ValueError, OverflowError); false leaves anything else
// (MemoryError, a caller's own exception from __index__) pending.
bool clear_refusal();

// A sequence of dicts (not `str`), kept as new references in order.
bool to_dict_list(PyObject* obj, std::vector<PyRef>& out);

}  // namespace corvane
