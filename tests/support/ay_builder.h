#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tonecast {

// Builds .AY ("ZXAYEMUL") files in memory for tests.

struct AyBlock {
    uint16_t address = 0;  // 0 is not allowed: it ends the block list
    std::vector<uint8_t> data;
    int length = -1;  // the length field; -1 writes data.size()
};

struct AySong {
    std::string name;
    uint16_t length = 0;  // interrupt periods, 0 = no length given
    uint16_t register_value = 0;
    uint16_t stack = 0;
    uint16_t init = 0;
    uint16_t interrupt = 0;
    std::vector<AyBlock> blocks;
    uint16_t fade = 0;  // interrupt periods
};

struct AyFile {
    std::string author;
    std::string misc;
    uint8_t main_song = 0;
    std::vector<AySong> songs;  // 1 to 256
};

// Where build_ay put each part, so that tests can patch a built file.
struct AyLayout {
    std::size_t song_table = 0;
    std::vector<std::size_t> song_records;
    std::vector<std::size_t> points_records;
    std::vector<std::size_t> block_lists;
    std::vector<std::vector<std::size_t>> block_data;
};

// Header, song table, song records, points records, block lists, texts and
// finally the block data, in that order, so the last block's data ends the
// file. Throws std::invalid_argument when a part cannot be reached by a
// relative pointer (its start past 32767) or the song count is not 1 to 256.
std::vector<uint8_t> build_ay(const AyFile& file, AyLayout* layout = nullptr);

// Big-endian word at pos; the vector grows as needed.
void put_word(std::vector<uint8_t>& bytes, std::size_t pos, uint16_t value);

// Relative pointer at field leading to target (may be negative).
void put_pointer(std::vector<uint8_t>& bytes, std::size_t field, long target);

}  // namespace tonecast
