#pragma once
// Pictures named by a path: checked while the call's arguments are
// converted, read once the interpreter lock is released, before anything is
// written. Only regular files are read, and only up to a stated size: a pipe
// would wait for a writer forever and a device such as /dev/zero never ends.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "writer/workbook_pipeline.h"

namespace corvane {

// The most a picture file may hold.
inline constexpr uint64_t kMaxPictureBytes = uint64_t{64} << 20;

// Why the file at `path` cannot be read as a picture (it cannot be opened,
// is not a regular file, or is larger than kMaxPictureBytes); nothing when it
// can. Opens without waiting and reads nothing.
std::optional<std::string> picture_file_refusal(const std::string& path);

// A picture that could not be read when the workbook was written.
struct PictureLeftOut {
    std::string path;
    std::string reason;
};

// Reads the file of every picture that names one into its `file_data`, one
// read per file however many pictures show it. A picture whose file cannot
// be read after all (it changed since it was checked) is taken out of its
// sheet and reported, in sheet and list order.
std::vector<PictureLeftOut> read_picture_files(std::vector<SheetJob>& jobs);

}  // namespace corvane
