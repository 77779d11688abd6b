#pragma once

#include <cstddef>
#include <cstdint>

namespace tonecast {

// One memory block of a song: where it loads and where its bytes lie in
// the file, which the reader keeps once for all its songs.
struct BlockInfo {
    uint16_t load_address = 0;
    std::size_t offset = 0;
    std::size_t length = 0;
};

}  // namespace tonecast
