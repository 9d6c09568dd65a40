#include "lib/arrow_import.h"

#include "lib/pending_error.h"
#include "lib/py_compat.h"

#include <string>
#include <string_view>

namespace corvane {
namespace {

constexpr char kSchemaCapsule[] = "arrow_schema";
constexpr char kArrayCapsule[] = "arrow_array";
constexpr char kStreamCapsule[] = "arrow_array_stream";

bool raise_invalid(const ImportError& error) {
    PyErr_Format(PyExc_ValueError, "Invalid Arrow data: %s", error.message.c_str());
    return false;
}

// The C interfaces carry no buffer sizes, so offsets pointing past a data
// buffer cannot be seen from our side. pyarrow can see them: its cheap
// structural check runs before its objects are exported.
bool validate_pyarrow_object(PyObject* obj) {
    PyObject* module_raw = nullptr;
    if (get_optional_attr(reinterpret_cast<PyObject*>(Py_TYPE(obj)), "__module__",
                                       &module_raw) < 0)
        return false;
    PyRef module = PyRef::steal(module_raw);
    if (!module || !PyUnicode_Check(module.get())) return true;
    Py_ssize_t size = 0;
    const char* text = PyUnicode_AsUTF8AndSize(module.get(), &size);
    if (!text) return false;
    if (!std::string_view(text, static_cast<size_t>(size)).starts_with("pyarrow")) return true;

    PyObject* validate_raw = nullptr;
    int found = get_optional_attr(obj, "validate", &validate_raw);
    PyRef validate = PyRef::steal(validate_raw);
    if (found <= 0) return found == 0;
    return static_cast<bool>(PyRef::steal(PyObject_CallNoArgs(validate.get())));
}

std::string describe(PyObject* obj) {
    std::string text;
    if (PyCapsule_CheckExact(obj)) {
        const char* name = PyCapsule_GetName(obj);
        if (!name) {
            PyErr_Clear();
            return "an unnamed PyCapsule";
        }
        text.append("a PyCapsule named '").append(name).append("'");
    } else {
        text.append("'").append(Py_TYPE(obj)->tp_name).append("' object");
    }
    return text;
}

// The struct inside a capsule of the expected name, still owned by the capsule.
template <class Struct>
Struct* capsule_struct(PyObject* capsule, const char* name) {
    if (!PyCapsule_IsValid(capsule, name)) {
        PyErr_Format(PyExc_TypeError, "Expected a PyCapsule named '%s', got %s", name,
                     describe(capsule).c_str());
        return nullptr;
    }
    auto* s = static_cast<Struct*>(PyCapsule_GetPointer(capsule, name));
    if (!s) return nullptr;
    if (!s->release) {
        PyErr_Format(PyExc_ValueError, "The '%s' PyCapsule has already been consumed", name);
        return nullptr;
    }
    return s;
}

// Moving a struct out of its capsule leaves the capsule's copy marked released,
// so the capsule's destructor does not release what we now own. `exported`
// keeps what the method returned for the caller to let go of.
bool import_array_capsules(PyObject* method, PyRef& exported, ArrowTable& out) {
    exported = PyRef::steal(PyObject_CallNoArgs(method));
    const PyRef& result = exported;
    if (!result) return false;
    if (!PyTuple_Check(result.get())) {
        PyErr_SetString(PyExc_TypeError, "Expected __arrow_c_array__ to return a tuple.");
        return false;
    }
    if (PyTuple_GET_SIZE(result.get()) != 2) {
        PyErr_Format(PyExc_TypeError,
                     "Expected __arrow_c_array__ to return a tuple of 2 PyCapsules (schema, array), got %zd items",
                     PyTuple_GET_SIZE(result.get()));
        return false;
    }
    auto* schema = capsule_struct<ArrowSchema>(PyTuple_GET_ITEM(result.get(), 0), kSchemaCapsule);
    if (!schema) return false;
    auto* array = capsule_struct<ArrowArray>(PyTuple_GET_ITEM(result.get(), 1), kArrayCapsule);
    if (!array) return false;

    ArrowTable table;
    ImportError error;
    bool schema_read = false;
    {
        // Released before the error is raised: its callback may be Python code.
        ImportedSchema owned(std::move(*schema));
        schema_read = import_schema_fields(owned.get(), table.fields, error);
    }
    if (!schema_read) return raise_invalid(error);
    RecordBatch batch;
    if (!import_struct_batch(std::move(*array), table.fields, batch, error)) return raise_invalid(error);
    table.batches.push_back(std::move(batch));
    out = std::move(table);
    return true;
}

bool import_stream_capsule(PyObject* method, PyRef& exported, ArrowTable& out) {
    exported = PyRef::steal(PyObject_CallNoArgs(method));
    const PyRef& capsule = exported;
    if (!capsule) return false;
    auto* stream = capsule_struct<ArrowArrayStream>(capsule.get(), kStreamCapsule);
    if (!stream) return false;

    ArrowTable table;
    ImportError error;
    bool stream_error = false;
    if (!import_stream(std::move(*stream), table, error, stream_error)) {
        if (!stream_error) return raise_invalid(error);
        PyErr_Format(PyExc_ValueError, "Failed to read Arrow data: %s", error.message.c_str());
        return false;
    }
    out = std::move(table);
    return true;
}

}  // namespace

bool import_arrow_data(PyObject* obj, ArrowTable& out) {
    PyObject* raw = nullptr;
    int found = get_optional_attr(obj, "__arrow_c_array__", &raw);
    if (found < 0) return false;
    PyRef array_method = PyRef::steal(raw);
    PyRef stream_method;
    if (!found) {
        raw = nullptr;
        found = get_optional_attr(obj, "__arrow_c_stream__", &raw);
        if (found < 0) return false;
        stream_method = PyRef::steal(raw);
    }
    if (!found) {
        PyErr_SetString(PyExc_ValueError, "Expected object with __arrow_c_array__ or __arrow_c_stream__ method");
        return false;
    }
    if (!validate_pyarrow_object(obj)) return false;
    // The capsules may still own producer data when the import fails; their
    // destructors then run the producer's release with the error pending.
    PyRef exported;
    const bool imported = array_method ? import_array_capsules(array_method.get(), exported, out)
                                       : import_stream_capsule(stream_method.get(), exported, out);
    if (!imported) {
        PendingErrorKept kept;
        exported = PyRef();
    }
    return imported;
}

}  // namespace corvane
