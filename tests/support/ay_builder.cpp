/*
 * Builds the file in one growing byte vector, keeping offsets instead of addresses because growth
 * may move the bytes. Fixed-size records are reserved first, then texts are appended while the
 * records are filled in, and block data goes last. Pointer fields written by build_ay pass through
 * one range check, and bad input throws.
 */
#include "support/ay_builder.h"

#include <stdexcept>

namespace tonecast {

void put_word(std::vector<uint8_t>& bytes, std::size_t pos, uint16_t value)
{
    // Only ever grows, filling gaps with zeros: a word at 4 in an empty vector makes it 6 bytes
    // long.
    if (bytes.size() < pos + 2)
        bytes.resize(pos + 2, 0);
    bytes[pos] = static_cast<uint8_t>(value >> 8);
    bytes[pos + 1] = static_cast<uint8_t>(value);
}

void put_pointer(std::vector<uint8_t>& bytes, std::size_t field, long target)
{
    // The distance counts from the field itself, and the cast keeps its low 16 bits: field 20 to
    // target 10 is -10, stored as 0xFFF6.
    put_word(bytes, field, static_cast<uint16_t>(target - static_cast<long>(field)));
}

namespace {

void put_reachable_pointer(std::vector<uint8_t>& bytes, std::size_t field, std::size_t target)
{
    // As field is at least 0, this bound keeps every forward distance within a signed 16-bit word.
    if (target > 32767)
        throw std::invalid_argument("an .AY part starts past 32767, out of pointer reach");
    put_pointer(bytes, field, static_cast<long>(target));
}

std::size_t append_text(std::vector<uint8_t>& bytes, const std::string& text)
{
    const std::size_t pos = bytes.size();
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
    return pos;
}

}  // namespace

std::vector<uint8_t> build_ay(const AyFile& file, AyLayout* layout)
{
    const std::size_t count = file.songs.size();
    if (count < 1 || count > 256)
        throw std::invalid_argument("an .AY file holds 1 to 256 songs");

    AyLayout local;
    AyLayout& at = layout ? *layout : local;
    // Clears a layout used before, as the offsets below are appended to its lists.
    at = AyLayout{};

    std::vector<uint8_t> bytes{'Z', 'X', 'A', 'Y', 'E', 'M', 'U', 'L', 3, 0};
    bytes.resize(20, 0);
    // Stored less one, so 256 songs fit the byte as 255.
    bytes[16] = static_cast<uint8_t>(count - 1);
    bytes[17] = file.main_song;

    at.song_table = bytes.size();
    bytes.resize(bytes.size() + 4 * count, 0);
    for (std::size_t i = 0; i < count; ++i) {
        at.song_records.push_back(bytes.size());
        bytes.resize(bytes.size() + 14, 0);
    }
    for (std::size_t i = 0; i < count; ++i) {
        at.points_records.push_back(bytes.size());
        bytes.resize(bytes.size() + 6, 0);
    }
    for (const AySong& song : file.songs) {
        at.block_lists.push_back(bytes.size());
        // The 2 extra bytes stay zero and form the address 0 that ends the list. One song with one
        // block has its table at 20, record at 24, points at 38, list at 44 and the first text at
        // 52.
        bytes.resize(bytes.size() + 6 * song.blocks.size() + 2, 0);
    }

    put_reachable_pointer(bytes, 12, append_text(bytes, file.author));
    put_reachable_pointer(bytes, 14, append_text(bytes, file.misc));
    put_reachable_pointer(bytes, 18, at.song_table);
    for (std::size_t i = 0; i < count; ++i) {
        const AySong& song = file.songs[i];
        const std::size_t entry = at.song_table + 4 * i;
        const std::size_t record = at.song_records[i];
        const std::size_t points = at.points_records[i];
        put_reachable_pointer(bytes, entry, append_text(bytes, song.name));
        put_reachable_pointer(bytes, entry + 2, record);
        put_word(bytes, record + 4, song.length);
        put_word(bytes, record + 6, song.fade);
        bytes[record + 8] = static_cast<uint8_t>(song.register_value >> 8);
        bytes[record + 9] = static_cast<uint8_t>(song.register_value);
        put_reachable_pointer(bytes, record + 10, points);
        put_reachable_pointer(bytes, record + 12, at.block_lists[i]);
        put_word(bytes, points, song.stack);
        put_word(bytes, points + 2, song.init);
        put_word(bytes, points + 4, song.interrupt);
    }

    for (std::size_t i = 0; i < count; ++i) {
        // Added even for a song without blocks, so that block_data stays indexed by song.
        at.block_data.emplace_back();
        for (std::size_t j = 0; j < file.songs[i].blocks.size(); ++j) {
            const AyBlock& block = file.songs[i].blocks[j];
            if (block.address == 0)
                throw std::invalid_argument("a block cannot load at address 0");
            const std::size_t entry = at.block_lists[i] + 6 * j;
            const std::size_t data = bytes.size();
            at.block_data[i].push_back(data);
            bytes.insert(bytes.end(), block.data.begin(), block.data.end());
            put_word(bytes, entry, block.address);
            // A negative length takes the data's size; any other, 0 included, is written as given
            // even if it disagrees with the data. Only the low 16 bits are kept.
            put_word(bytes, entry + 2,
                     static_cast<uint16_t>(block.length < 0 ? block.data.size() : static_cast<std::size_t>(block.length)));
            // Just the start of the data has to be in reach, so the last block may run past 32767.
            put_reachable_pointer(bytes, entry + 4, data);
        }
    }
    return bytes;
}

}  // namespace tonecast
