#include "lib/workbook_output.h"

#include <exception>
#include <new>

#include "lib/lock_release.h"

namespace corvane {

namespace {

enum class Outcome { Written, WriteFailed, OutOfMemory, InternalError };

// Copies the archive into a new bytes object. The bytes object is nobody
// else's yet, so the copying needs no lock.
PyObject* bytes_from_archive(ArchivePieces& archive) {
    PyObject* bytes = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(archive.size));
    if (!bytes) return nullptr;
    char* to = PyBytes_AS_STRING(bytes);
    {
        InterpreterLockReleased unlocked;
        move_pieces_into(archive, to);
    }
    return bytes;
}

}  // namespace

PyObject* write_jobs_without_lock(const std::vector<SheetJob>& jobs, uint64_t num_threads,
                                  const std::optional<std::string>& file) {
    Outcome outcome = Outcome::InternalError;
    std::optional<ArchivePieces> archive;
    std::string failure_text;
    {
        InterpreterLockReleased unlocked;
        // Only plain C++ runs in here; the message of a failure is formatted
        // before the lock is taken back, the exception object only after.
        try {
            Result<ArchivePieces> result = write_workbook(jobs, num_threads, file);
            if (result) {
                archive.emplace(std::move(result.value()));
                outcome = Outcome::Written;
            } else {
                failure_text = result.error().text();
                outcome = Outcome::WriteFailed;
            }
        } catch (const std::bad_alloc&) {
            outcome = Outcome::OutOfMemory;
        } catch (const std::exception& e) {
            outcome = Outcome::InternalError;
            try {
                failure_text = e.what();
            } catch (...) {
            }
        } catch (...) {
            outcome = Outcome::InternalError;
        }
    }

    switch (outcome) {
        case Outcome::Written:
            if (file) Py_RETURN_NONE;
            return bytes_from_archive(*archive);
        case Outcome::WriteFailed: {
            PyRef text = PyRef::steal(PyUnicode_DecodeUTF8(
                failure_text.data(), static_cast<Py_ssize_t>(failure_text.size()), "replace"));
            if (text) PyErr_SetObject(PyExc_OSError, text.get());
            return nullptr;
        }
        case Outcome::OutOfMemory:
            return PyErr_NoMemory();
        case Outcome::InternalError:
            PyErr_Format(PyExc_RuntimeError, "internal error: %s", failure_text.c_str());
            return nullptr;
    }
    return nullptr;
}

}  // namespace corvane
