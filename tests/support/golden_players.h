#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tonecast {

// The .AY files that the golden-output table converts besides the real
// files and the demo tunes: the test players of tests/machine/asm, built
// with build_ay. tools/record_golden.py gets the same bytes through the
// tonecast_golden_players program, so the table and the test agree on them.
struct GoldenPlayer {
    std::string name;  // the file name, as the table's input column gives it after "players/"
    std::vector<uint8_t> bytes;
};

std::vector<GoldenPlayer> golden_players();

}  // namespace tonecast
