// write_sheet_arrow and write_sheet_arrow_to_bytes: one sheet of Arrow data
// with its 27 options, to a file or into memory.

#include "lib/entry_functions.h"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "lib/argument_binding.h"
#include "lib/argument_errors.h"
#include "lib/arrow_import.h"
#include "lib/convert_value.h"
#include "lib/native_exceptions.h"
#include "lib/sheet_options_convert.h"
#include "lib/workbook_output.h"

namespace corvane {

namespace {

// Binds the arguments of two Python entry points, converts them to C++ values and passes both on
// to one shared writer. Each entry point has its own parameter table, made of its leading names
// followed by the shared option names, and the bound slots follow that table's order. Conversion
// comes first, then the Arrow import, then the write; a failing step returns null at once and the
// later ones don't run.
template <size_t N>
constexpr std::array<const char*, N + kSheetOptionCount> followed_by_sheet_options(
    std::array<const char*, N> leading) {
    std::array<const char*, N + kSheetOptionCount> params{};
    for (size_t i = 0; i < N; ++i) params[i] = leading[i];
    // Options keep their own order behind the leading names: with N = 3, option 0 lands in slot 3.
    for (size_t i = 0; i < kSheetOptionCount; ++i) params[N + i] = kSheetOptionNames[i];
    return params;
}

constexpr auto kFileParams = followed_by_sheet_options<3>({"arrow_data", "filename", "sheet_name"});
constexpr auto kBytesParams = followed_by_sheet_options<2>({"arrow_data", "sheet_name"});

// The 2 counts arrow_data and filename; sheet_name may be missing, and its slot is then null.
constexpr FunctionSignature kWriteSheetArrow{"write_sheet_arrow", kFileParams, 2};
constexpr FunctionSignature kWriteSheetArrowToBytes{"write_sheet_arrow_to_bytes", kBytesParams, 1};

// One sheet from the converted arguments, with the lock held on entry and on
// return: read the Arrow data, finish the options, then write without the lock.
PyObject* write_single_sheet(PyObject* arrow_data, std::optional<std::string> sheet_name,
                             PendingSheetOptions options, const std::optional<std::string>& file) {
    // Declared first, so each return below releases the imported data through its destructor,
    // which keeps a pending exception.
    CallJobs call(1);
    std::vector<SheetJob>& jobs = call.jobs;
    SheetJob& job = jobs.front();
    if (!import_arrow_data(arrow_data, job.data)) return nullptr;
    // Tests whether a name is present, not whether it has characters: an empty text held here is
    // not replaced by "Sheet1".
    job.name = sheet_name ? std::move(*sheet_name) : std::string("Sheet1");
    if (!finish_sheet_options(std::move(options), job.options)) return nullptr;
    // `jobs` outlives the unlocked span: the batches' release callbacks run
    // here, with the lock taken back.
    return write_jobs_without_lock(jobs, 1, file);
}

// A null value means the argument was not passed: it succeeds and leaves `out` untouched.
bool convert_sheet_name(PyObject* value, std::optional<std::string>& out) {
    return !value || convert_argument("sheet_name", [&] { return to_optional_text(value, out); });
}

}  // namespace

PyObject* write_sheet_arrow(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guard_native_exceptions([&]() -> PyObject* {
        // Starts uninitialised, so no slot may be read before bind_arguments succeeds.
        std::array<PyObject*, kFileParams.size()> bound;
        if (!bind_arguments(kWriteSheetArrow, args, nargs, kwnames, bound)) return nullptr;
        std::string filename;
        std::optional<std::string> sheet_name;
        PendingSheetOptions options;
        // Slots 0 to 2 are the leading parameters, so the options start at 3; a new leading name
        // must shift these numbers too.
        if (!convert_argument("filename", [&] { return to_file_path(bound[1], filename); }) ||
            !convert_sheet_name(bound[2], sheet_name) ||
            !convert_sheet_options(std::span(bound).subspan<3, kSheetOptionCount>(), options)) {
            return nullptr;
        }
        return write_single_sheet(bound[0], std::move(sheet_name), std::move(options), filename);
    });
}

PyObject* write_sheet_arrow_to_bytes(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                                     PyObject* kwnames) {
    return guard_native_exceptions([&]() -> PyObject* {
        std::array<PyObject*, kBytesParams.size()> bound;
        if (!bind_arguments(kWriteSheetArrowToBytes, args, nargs, kwnames, bound)) return nullptr;
        std::optional<std::string> sheet_name;
        PendingSheetOptions options;
        // Without a filename, everything after arrow_data sits one slot lower than in
        // write_sheet_arrow.
        if (!convert_sheet_name(bound[1], sheet_name) ||
            !convert_sheet_options(std::span(bound).subspan<2, kSheetOptionCount>(), options)) {
            return nullptr;
        }
        // An absent file makes the writer return bytes instead of None.
        return write_single_sheet(bound[0], std::move(sheet_name), std::move(options), std::nullopt);
    });
}

}  // namespace corvane
