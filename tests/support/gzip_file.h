#pragma once

#include <string>

namespace tonecast {

// The uncompressed contents of a gzip file, read whole; false when the file
// cannot be read or is not a complete gzip stream. Built with zlib only
// (TONECAST_HAVE_ZLIB).
bool read_gzip_file(const std::string& path, std::string& contents);

}  // namespace tonecast
