// The extension module: multi-phase initialisation, with the six functions
// created by the execution step and listed in __all__ in a fixed order.

#include "lib/py_ref.h"

#include "lib/doc_strings.h"
#include "lib/entry_functions.h"

namespace corvane {

namespace {

using FastCallWithKeywords = PyObject* (*)(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);

PyCFunction as_method(FastCallWithKeywords function) {
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(function));
}

constexpr int kFastCall = METH_FASTCALL | METH_KEYWORDS;

// PyCFunction_NewEx wants a non-const definition; nothing ever writes to it.
PyMethodDef kFunctions[] = {
    {"write_sheet", as_method(write_sheet), kFastCall, kWriteSheetDoc.data()},
    {"write_sheets", as_method(write_sheets), kFastCall, kWriteSheetsDoc.data()},
    {"write_sheet_arrow", as_method(write_sheet_arrow), kFastCall, kWriteSheetArrowDoc.data()},
    {"write_sheets_arrow", as_method(write_sheets_arrow), kFastCall, kWriteSheetsArrowDoc.data()},
    {"write_sheet_arrow_to_bytes", as_method(write_sheet_arrow_to_bytes), kFastCall,
     kWriteSheetArrowToBytesDoc.data()},
    {"write_sheets_arrow_to_bytes", as_method(write_sheets_arrow_to_bytes), kFastCall,
     kWriteSheetsArrowToBytesDoc},
};

// The module's __all__, created empty the first time it is needed.
PyRef export_list(PyObject* module) {
    PyRef all = PyRef::steal(PyObject_GetAttrString(module, "__all__"));
    if (all || !PyErr_ExceptionMatches(PyExc_AttributeError)) return all;
    PyErr_Clear();
    all = PyRef::steal(PyList_New(0));
    if (all && PyObject_SetAttrString(module, "__all__", all.get()) < 0) return {};
    return all;
}

int add_function(PyObject* module, PyObject* module_name, PyMethodDef& def) {
    PyRef function = PyRef::steal(PyCFunction_NewEx(&def, module, module_name));
    if (!function) return -1;
    PyRef name = PyRef::steal(PyObject_GetAttrString(function.get(), "__name__"));
    if (!name) return -1;
    PyRef all = export_list(module);
    if (!all || PyList_Append(all.get(), name.get()) < 0) return -1;
    return PyObject_SetAttr(module, name.get(), function.get());
}

int exec_module(PyObject* module) {
    if (!PyModule_Check(module)) {
        PyErr_SetString(PyExc_TypeError, "corvane can only initialise a module object");
        return -1;
    }
    PyRef module_name = PyRef::steal(PyModule_GetNameObject(module));
    if (!module_name) return -1;
    for (PyMethodDef& def : kFunctions) {
        if (add_function(module, module_name.get(), def) < 0) return -1;
    }
    return 0;
}

PyModuleDef_Slot kSlots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(exec_module)},
#ifdef Py_mod_gil
    // Every call converts its arguments to owned records and keeps no shared
    // state, so free-threaded interpreters can load the module as it is.
    {Py_mod_gil, Py_MOD_GIL_NOT_USED},
#endif
    {0, nullptr},
};

PyModuleDef kModule = {
    PyModuleDef_HEAD_INIT,
    "corvane",  // m_name
    kModuleDoc,  // m_doc
    0,          // m_size: no per-module state
    nullptr,    // m_methods: added by the execution slot instead
    kSlots,
    nullptr,  // m_traverse
    nullptr,  // m_clear
    nullptr,  // m_free
};

}  // namespace

}  // namespace corvane

PyMODINIT_FUNC PyInit_corvane() { return PyModuleDef_Init(&corvane::kModule); }
