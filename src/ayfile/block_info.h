#pragma once

#include <cstdint>
#include <vector>

namespace tonecast {

// One memory block of a song: where it loads and the bytes the file gave.
struct BlockInfo {
    uint16_t load_address = 0;
    std::vector<uint8_t> content;
};

}  // namespace tonecast
