#pragma once
// The file a workbook is written to. A path where nothing exists yet is
// created when the write starts and filled while the archive is still being
// compressed, and removed again if the write fails. Any other path (an
// existing file, a device, a pipe) is opened only once the whole archive is
// ready, so that a failure before then leaves what is there untouched.

#include <sys/types.h>

#include <memory>
#include <string>

#include "core/write_error.h"
#include "writer/archive_builder.h"
#include "writer/zip_archive.h"

namespace corvane {

class NewFile {
public:
    // Creates `path` if nothing is there; null if anything is there or it
    // cannot be created now (the error is then reported by write_whole_file,
    // after the archive, as for any other path).
    static std::unique_ptr<NewFile> create(const std::string& path);

    ~NewFile();  // removes the file unless kept
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    // Appends at the end of what was written; overwrites at an offset.
    ArchiveOutput output();

    // Closes the file, which stays, unless closing reports a delayed write error.
    Status keep();

private:
    NewFile(std::string path, int fd, dev_t device, ino_t inode)
        : path_(std::move(path)), fd_(fd), device_(device), inode_(inode) {}

    std::string path_;
    int fd_ = -1;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    bool kept_ = false;
};

// Creates or truncates the file and writes the whole archive in one pass.
Status write_whole_file(const std::string& path, const ArchivePieces& archive);

}  // namespace corvane
