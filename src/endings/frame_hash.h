#pragma once

#include <cstddef>
#include <cstdint>

namespace tonecast {

// The hash of one interrupt frame's sound state for LoopFinder: the bytes of
// the sound chips' registers, one chip after another, and then the speaker's
// level. FNV-1a over 64 bits: the hashes are only ever compared for
// equality, never used to index, so spreading the bits matters little; the
// inputs are a few dozen bytes per frame, so the byte-serial loop costs
// nothing against the emulation; and it gives the same value on every
// platform. A false loop would need a whole period of consecutive frames
// (a second of interrupts or more) all to collide.
class FrameHash {
public:
    FrameHash& add(const uint8_t* bytes, std::size_t count);
    // The hash of the bytes added so far and the speaker's level (taken as
    // four bytes, least significant first).
    uint64_t finish(int32_t speaker_level) const;

    static uint64_t of(const uint8_t* bytes, std::size_t count, int32_t speaker_level);

private:
    static constexpr uint64_t offset_basis = 14695981039346656037ull;
    static constexpr uint64_t prime = 1099511628211ull;

    uint64_t state = offset_basis;
};

}  // namespace tonecast
