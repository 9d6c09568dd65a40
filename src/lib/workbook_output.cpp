#include "lib/workbook_output.h"

#include <exception>
#include <new>

#include "lib/left_out_warning.h"
#include "lib/lock_release.h"
#include "writer/picture_files.h"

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

// OSError's constructor picks the subclass from the error number
// (FileNotFoundError, PermissionError, ...), and sets errno, strerror and
// filename; the strerror keeps the "IO error: ..." text.
void raise_write_error(const std::string& text, int system_errno, const std::string& path) {
    PyRef message = PyRef::steal(PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace"));
    if (!message) return;
    if (system_errno == 0) {
        PyErr_SetObject(PyExc_OSError, message.get());
        return;
    }
    PyRef number = PyRef::steal(PyLong_FromLong(system_errno));
    if (!number) return;
    PyRef args;
    if (path.empty()) {
        args = PyRef::steal(PyTuple_Pack(2, number.get(), message.get()));
    } else {
        PyRef filename = PyRef::steal(PyUnicode_DecodeFSDefaultAndSize(path.data(), static_cast<Py_ssize_t>(path.size())));
        if (!filename) return;
        args = PyRef::steal(PyTuple_Pack(3, number.get(), message.get(), filename.get()));
    }
    if (!args) return;
    PyRef error = PyRef::steal(PyObject_Call(PyExc_OSError, args.get(), nullptr));
    if (error) PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.get())), error.get());
}

}  // namespace

PyObject* write_jobs_without_lock(std::vector<SheetJob>& jobs, uint64_t num_threads,
                                  const std::optional<std::string>& file) {
    Outcome outcome = Outcome::InternalError;
    std::optional<ArchivePieces> archive;
    std::string failure_text;
    int failure_errno = 0;
    std::string failure_path;
    std::vector<PictureLeftOut> pictures_left_out;
    {
        InterpreterLockReleased unlocked;
        // Only plain C++ runs in here; the message of a failure is formatted
        // before the lock is taken back, the exception object only after.
        try {
            // Picture files are read here, not while the arguments are
            // converted: a slow file system then blocks no other thread.
            pictures_left_out = read_picture_files(jobs);
            Result<ArchivePieces> result = write_workbook(jobs, num_threads, file);
            if (result) {
                archive.emplace(std::move(result.value()));
                outcome = Outcome::Written;
            } else {
                failure_text = result.error().text();
                failure_errno = result.error().system_errno;
                failure_path = result.error().path;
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
            // Said once the lock is back, which warnings need, and only when
            // the call succeeds: a failed one has its error to say. The
            // workbook is written by then, but under warnings-as-errors the
            // call still raises, as for every other left-out item.
            for (const PictureLeftOut& picture : pictures_left_out)
                if (!warn_left_out("images", "picture " + echo(picture.path), picture.reason)) return nullptr;
            if (file) Py_RETURN_NONE;
            return bytes_from_archive(*archive);
        case Outcome::WriteFailed:
            raise_write_error(failure_text, failure_errno, failure_path);
            return nullptr;
        case Outcome::OutOfMemory:
            return PyErr_NoMemory();
        case Outcome::InternalError:
            PyErr_Format(PyExc_RuntimeError, "internal error: %s", failure_text.c_str());
            return nullptr;
    }
    return nullptr;
}

}  // namespace corvane
