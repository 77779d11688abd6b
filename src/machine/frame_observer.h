#pragma once

#include <cstdint>

namespace tonecast {

// Hears the machine's sound state once per interrupt, once the song's sound
// has started: the hash of the sound chips' registers and the speaker's
// level (FrameHash), from which a loop in the music can be found.
class FrameObserver {
public:
    virtual ~FrameObserver() = default;
    virtual void frame(uint64_t sound_state) = 0;
};

}  // namespace tonecast
