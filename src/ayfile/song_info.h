#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ayfile/block_info.h"

namespace tonecast {

// One song of an .AY file: its name, length and fade, register start value, the
// player's three entry points and its memory blocks in file order. Songs
// whose entries point at one name or one block list share it.
struct SongInfo {
    std::shared_ptr<const std::string> song_name;
    int song_length = 0;  // in interrupt periods, 0 = no length given
    int fade_length = 0;  // interrupt periods; only listed, never applied
    uint16_t register_value = 0;
    uint16_t stack_address = 0;
    uint16_t init_address = 0;
    uint16_t interrupt_address = 0;
    std::shared_ptr<const std::vector<BlockInfo>> block_list;
};

}  // namespace tonecast
