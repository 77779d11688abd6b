#include "support/gzip_file.h"

#ifdef TONECAST_HAVE_ZLIB

#include <fstream>
#include <iterator>

#include <zlib.h>

namespace tonecast {


bool read_gzip_file(const std::string& path, std::string& contents)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    const std::string packed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    z_stream stream{};
    // 16 + MAX_WBITS: a gzip header and trailer around the deflate data.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        return false;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    stream.avail_in = static_cast<uInt>(packed.size());
    contents.clear();
    char chunk[65536];
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        status = inflate(&stream, Z_NO_FLUSH);
        contents.append(chunk, sizeof chunk - stream.avail_out);
    }
    inflateEnd(&stream);
    // Z_STREAM_END only after the trailer's CRC and length have been checked.
    return status == Z_STREAM_END && stream.avail_in == 0;
}

}  // namespace tonecast

#endif
