#pragma once
// Where a writer hands its text piece by piece instead of keeping all of it:
// it fills a buffer, and wherever a cut is allowed (between rows) and the
// buffer has grown past the chunk size, it passes the buffer on.

#include <cstddef>
#include <functional>

#include "core/byte_buffer.h"
#include "core/write_error.h"

namespace corvane {

// Takes the bytes of `chunk` and leaves it empty, with room to fill again.
// `last` marks the final piece of the text. A failure ends the writer.
using ChunkSink = std::function<Status(ByteBuffer& chunk, bool last)>;

// About this much text per chunk: large enough that per-chunk costs vanish
// and Deflate loses nothing to the reset at each cut, small enough that the
// few chunks in flight stay in the caches.
inline constexpr size_t kDefaultChunkBytes = size_t{1} << 20;

}  // namespace corvane
