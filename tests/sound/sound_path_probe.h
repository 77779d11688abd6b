#pragma once

#include <cstdint>
#include <vector>

#include "sound/sound_path.h"

namespace tonecast {

// Test access to the samples a sound path holds.
class SoundPathProbe {
public:
    explicit SoundPathProbe(SoundPath& sound_path) : s(sound_path) {}

    int fifo_capacity() const { return s.fifo.get_capacity(); }
    int fifo_fill() const { return s.fifo.get_fill(); }

    // The stored samples of one chip channel, oldest first, up to the end of
    // the storage.
    std::vector<int16_t> fifo(int channel) const
    {
        int length = 0;
        const int16_t* oldest = s.fifo.get_read_span(length) + channel * s.fifo.get_plane_stride();
        return std::vector<int16_t>(oldest, oldest + length);
    }

private:
    SoundPath& s;
};

}  // namespace tonecast
