/*
 * Folds bytes into a running 64-bit state, so splitting the same bytes over several add calls
 * changes nothing.
 */
#include "endings/frame_hash.h"

namespace tonecast {

FrameHash& FrameHash::add(const uint8_t* bytes, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        state ^= bytes[i];
        state *= prime;
    }
    return *this;
}

uint64_t FrameHash::finish(int32_t speaker_level) const
{
    // Unsigned, so a negative level splits predictably: -1 gives four 0xFF bytes.
    const uint32_t level = static_cast<uint32_t>(speaker_level);
    const uint8_t bytes[4] = {static_cast<uint8_t>(level), static_cast<uint8_t>(level >> 8),
                              static_cast<uint8_t>(level >> 16), static_cast<uint8_t>(level >> 24)};
    // Hashing into a copy leaves the running state open to further add calls.
    FrameHash copy = *this;
    return copy.add(bytes, sizeof bytes).state;
}

uint64_t FrameHash::of(const uint8_t* bytes, std::size_t count, int32_t speaker_level)
{
    return FrameHash().add(bytes, count).finish(speaker_level);
}

}  // namespace tonecast
