#include "lib/legacy_convert.h"

#include <datetime.h>

#include <string>
#include <utility>

#include "lib/argument_errors.h"
#include "lib/convert_value.h"

namespace corvane {

namespace {

// What a value converts to, tried in this order: nothing, text, a boolean,
// an integer, a float, a date and time, a date, and else the text str()
// gives.
class LegacyCellConverter {
public:
    // The datetime type is looked up per call rather than kept: the module
    // holds no state of its own.
    bool init() {
        auto* api = static_cast<PyDateTime_CAPI*>(PyCapsule_Import(PyDateTime_CAPSULE_NAME, 0));
        if (!api) return false;
        datetime_type_ = api->DateTimeType;
        date_type_ = api->DateType;
        return true;
    }

    bool convert(PyObject* v, LegacyCell& out) const {
        if (v == Py_None) {
            out = LegacyEmpty{};
            return true;
        }
        if (PyUnicode_Check(v)) return text(v, out);
        if (PyBool_Check(v)) {
            out = v == Py_True;
            return true;
        }
        bool done = false;
        if (!integer(v, out, done)) return false;
        if (!done && !number(v, out, done)) return false;
        if (done) return true;
        if (PyObject_TypeCheck(v, datetime_type_)) {
            out = LegacyDateTime{
                PyDateTime_GET_YEAR(v),
                static_cast<uint8_t>(PyDateTime_GET_MONTH(v)),
                static_cast<uint8_t>(PyDateTime_GET_DAY(v)),
                static_cast<uint64_t>(PyDateTime_DATE_GET_HOUR(v) * 3600 + PyDateTime_DATE_GET_MINUTE(v) * 60 +
                                      PyDateTime_DATE_GET_SECOND(v)) * 1000000 +
                    static_cast<uint64_t>(PyDateTime_DATE_GET_MICROSECOND(v)),
            };
            return true;
        }
        if (PyObject_TypeCheck(v, date_type_)) {
            out = LegacyDate{PyDateTime_GET_YEAR(v), static_cast<uint8_t>(PyDateTime_GET_MONTH(v)),
                             static_cast<uint8_t>(PyDateTime_GET_DAY(v))};
            return true;
        }
        PyRef shown = PyRef::steal(PyObject_Str(v));
        return shown && text(shown.get(), out);
    }

private:
    static bool text(PyObject* v, LegacyCell& out) {
        std::string s;
        if (!to_text(v, s)) return false;
        out = std::move(s);
        return true;
    }

    // An int or anything with __index__. A spreadsheet number holds every
    // integer up to 2^53 exactly; a larger one would lose digits, so it
    // becomes the text of all of them. `done` stays false when the value is
    // no integer.
    static bool integer(PyObject* v, LegacyCell& out, bool& done) {
        if (!PyIndex_Check(v)) return true;
        PyRef index = PyRef::steal(PyNumber_Index(v));
        if (!index) return clear_refusal();
        int overflow = 0;
        const long long n = PyLong_AsLongLongAndOverflow(index.get(), &overflow);
        if (n == -1 && PyErr_Occurred()) return clear_refusal();
        done = true;
        constexpr long long kExact = 1LL << 53;
        if (overflow == 0 && n >= -kExact && n <= kExact) {
            out = static_cast<double>(n);
            return true;
        }
        PyRef digits = PyRef::steal(PyObject_Str(index.get()));
        return digits && text(digits.get(), out);
    }

    // A float or anything with __float__.
    static bool number(PyObject* v, LegacyCell& out, bool& done) {
        const PyNumberMethods* methods = Py_TYPE(v)->tp_as_number;
        if (!methods || (!methods->nb_float && !methods->nb_index)) return true;
        const double x = PyFloat_AsDouble(v);
        if (x == -1.0 && PyErr_Occurred()) return clear_refusal();
        out = x;
        done = true;
        return true;
    }

    PyTypeObject* datetime_type_ = nullptr;
    PyTypeObject* date_type_ = nullptr;
};

// The list's items as they are now: converting a value may run the caller's
// code, which must not be able to change the list under the loop.
bool convert_column(const LegacyCellConverter& converter, PyObject* list, LegacyColumn& column) {
    PyRef items = PyRef::steal(PyList_GetSlice(list, 0, PY_SSIZE_T_MAX));
    if (!items) return false;
    const Py_ssize_t n = PyList_GET_SIZE(items.get());
    column.cells.resize(static_cast<size_t>(n));
    for (Py_ssize_t i = 0; i < n; ++i)
        if (!converter.convert(PyList_GET_ITEM(items.get(), i), column.cells[static_cast<size_t>(i)]))
            return false;
    return true;
}

}  // namespace

bool convert_legacy_columns(PyObject* columns, std::vector<LegacyColumn>& out) {
    LegacyCellConverter converter;
    if (!converter.init()) return false;
    out.clear();
    return for_each_mapping_item(columns, [&](PyObject* key, PyObject* values) {
        LegacyColumn column;
        if (!to_text(key, column.name)) return false;
        if (!PyList_Check(values)) {
            PyErr_SetString(PyExc_TypeError, "Column must be a list");
            return false;
        }
        if (!convert_column(converter, values, column)) return false;
        out.push_back(std::move(column));
        return true;
    });
}

}  // namespace corvane
