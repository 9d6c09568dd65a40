// write_sheets_arrow and write_sheets_arrow_to_bytes: a list of sheet dicts,
// each with its own Arrow data, name and options.

#include "lib/entry_functions.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lib/argument_binding.h"
#include "lib/argument_errors.h"
#include "lib/convert_value.h"
#include "lib/native_exceptions.h"
#include "lib/sheet_dict_convert.h"
#include "lib/workbook_output.h"

namespace corvane {

namespace {

constexpr std::array<const char*, 3> kFileParams = {"arrow_sheets", "filename", "num_threads"};
constexpr std::array<const char*, 2> kBytesParams = {"sheets_data", "num_threads"};

constexpr FunctionSignature kWriteSheetsArrow{"write_sheets_arrow", kFileParams, 3};
constexpr FunctionSignature kWriteSheetsArrowToBytes{"write_sheets_arrow_to_bytes", kBytesParams, 1};

// The arguments of either function once their types are checked; the sheet
// dicts themselves are read by the pipeline.
struct MultiSheetArguments {
    std::vector<PyRef> sheets;
    std::optional<std::string> file;  // none: into memory
    uint64_t num_threads = 1;
};

// Every sheet dict read in list order, the first failure ending the call;
// then the workbook without the lock.
PyObject* write_multi_sheet(const MultiSheetArguments& call) {
    CallJobs owned(call.sheets.size());
    std::vector<SheetJob>& jobs = owned.jobs;
    for (size_t i = 0; i < jobs.size(); ++i) {
        PyObject* dict = call.sheets[i].get();
        const std::string sheet = (call.file ? "arrow_sheets[" : "sheets_data[") + std::to_string(i) + "]";
        const bool converted = call.file ? convert_file_sheet_dict(dict, sheet, jobs[i])
                                         : convert_bytes_sheet_dict(dict, i + 1, sheet, jobs[i]);
        if (!converted) return nullptr;
    }
    // `jobs` outlives the unlocked span: the batches' release callbacks run
    // here, with the lock taken back.
    return write_jobs_without_lock(jobs, call.num_threads, call.file);
}

}  // namespace

PyObject* write_sheets_arrow(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guard_native_exceptions([&]() -> PyObject* {
        std::array<PyObject*, kFileParams.size()> bound;
        if (!bind_arguments(kWriteSheetsArrow, args, nargs, kwnames, bound)) return nullptr;
        MultiSheetArguments call;
        std::string filename;
        if (!convert_argument("arrow_sheets", [&] { return to_dict_list(bound[0], call.sheets); }) ||
            !convert_argument("filename", [&] { return to_file_path(bound[1], filename); }) ||
            !convert_argument("num_threads", [&] { return to_count(bound[2], call.num_threads); })) {
            return nullptr;
        }
        call.file = std::move(filename);
        return write_multi_sheet(call);
    });
}

PyObject* write_sheets_arrow_to_bytes(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                      PyObject* kwnames) {
    return guard_native_exceptions([&]() -> PyObject* {
        std::array<PyObject*, kBytesParams.size()> bound;
        if (!bind_arguments(kWriteSheetsArrowToBytes, args, nargs, kwnames, bound)) return nullptr;
        MultiSheetArguments call;
        if (!convert_argument("sheets_data", [&] { return to_dict_list(bound[0], call.sheets); }) ||
            (bound[1] &&
             !convert_argument("num_threads", [&] { return to_count(bound[1], call.num_threads); }))) {
            return nullptr;
        }
        return write_multi_sheet(call);
    });
}

}  // namespace corvane
