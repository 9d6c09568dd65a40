#pragma once
// The file a workbook is written to. A regular file, new or existing, is
// never written in place: the archive goes to a temporary file beside it,
// filled while the archive is still being compressed, and renamed over the
// target only once complete. Whoever opens the path sees the old workbook or
// the new one, never part of either, and a failure leaves the path exactly
// as it was. Anything else at the path (a device, a pipe) cannot be replaced
// that way and is written directly, once the whole archive is ready.

#include <sys/stat.h>
#include <sys/types.h>

#include <memory>
#include <string>

#include "core/write_error.h"
#include "writer/archive_builder.h"
#include "writer/zip_archive.h"

namespace corvane {

// What a path names once symbolic links are followed to their end.
struct OutputTarget {
    std::string given;     // the caller's path, as failures name it
    std::string resolved;  // the entry that is replaced or written
    bool exists = false;
    struct stat info {};   // of `resolved` when it exists

    // A regular file or nothing yet: written through a replacement.
    bool replaceable() const { return !exists || S_ISREG(info.st_mode); }
};

// Follows the links of the final component (a dangling link leads to where
// its target would be created). Refuses a directory, a path with a NUL, an
// existing file this process may not write, and link cycles.
Result<OutputTarget> resolve_output_target(const std::string& path);

// A temporary file in the target's directory that becomes the target.
class ReplacementFile {
public:
    // With the target's permission bits (and, where allowed, its owner) when
    // it exists; 0666 less the file-mode mask for a new file.
    static Result<std::unique_ptr<ReplacementFile>> create(const OutputTarget& target);

    ~ReplacementFile();  // removes the temporary file unless committed
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Appends at the end of what was written; overwrites at an offset.
    ArchiveOutput output();

    // Closes the temporary file and renames it over the target.
    Status commit();

    const std::string& temporary_path() const { return temp_; }

private:
    ReplacementFile(const OutputTarget& target, std::string temp, int fd, dev_t device, ino_t inode)
        : given_(target.given), resolved_(target.resolved), temp_(std::move(temp)), fd_(fd),
          device_(device), inode_(inode) {}

    std::string given_;
    std::string resolved_;
    std::string temp_;
    int fd_ = -1;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    bool committed_ = false;
};

// Opens what is at the path (a device, a pipe) and writes the whole archive
// in one pass; a regular file that could not be written completely is removed.
Status write_whole_file(const OutputTarget& target, const ArchivePieces& archive);

// A WriteError of kind Io from the system error `code`, naming `path` when given.
WriteError os_error(int code, const std::string& path = {});

}  // namespace corvane
