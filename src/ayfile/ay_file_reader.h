#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ayfile/song_info.h"
#include "common/conversion_error.h"

namespace tonecast {

class MessageSink;

// Reads a "ZXAYEMUL" .AY music file and keeps what playing one of its
// songs needs: texts, songs, entry points and blocks. The file's bytes are
// kept once; the blocks are places in them, and songs whose entries point
// at the same name or block list share it, so that what a file's records
// point at is held once however many of them point at it.
// Song and block indices are 0-based and not checked; the accessors are
// valid once load_file has returned 0.
class AyFileReader {
public:
    AyFileReader();
    virtual ~AyFileReader();

    // Messages go to standard output unless a sink is given.
    void set_message_sink(MessageSink* sink);

    // 0 on success; -1 after printing why. A failed load keeps the data of
    // the previous successful one. Only a regular file is read: a FIFO or a
    // device is refused before anything could block on it.
    int load_file(const char* path);
    // The same from the file's bytes in memory (copied).
    int load_memory(const uint8_t* data, std::size_t size);
    // Why the last load_file failed: the first cause it printed; no error
    // after a success.
    const ConversionError& last_error() const { return load_error; }

    const std::string& get_author() const { return author; }
    const std::string& get_misc() const { return misc; }
    int get_song_count() const { return static_cast<int>(song_list.size()); }
    int get_main_song() const { return main_song; }

    const std::string& get_song_name(int song) const { return *at(song).song_name; }
    int get_song_length(int song) const { return at(song).song_length; }
    int get_fade_length(int song) const { return at(song).fade_length; }
    uint16_t get_register_value(int song) const { return at(song).register_value; }
    uint16_t get_stack_address(int song) const { return at(song).stack_address; }
    uint16_t get_init_address(int song) const { return at(song).init_address; }
    uint16_t get_interrupt_address(int song) const { return at(song).interrupt_address; }

    // The blocks, until forget_blocks.
    int get_block_count(int song) const { return static_cast<int>(at(song).block_list->size()); }
    uint16_t get_block_address(int song, int block) const { return at(song, block).load_address; }
    int get_block_length(int song, int block) const { return static_cast<int>(at(song, block).length); }
    const uint8_t* get_block_data(int song, int block) const { return bytes->data() + at(song, block).offset; }

    // Frees the file's bytes and the block lists, for a holder that needs
    // only the texts and the songs' fields from now on; every block
    // accessor is invalid after it, until the next load.
    void forget_blocks();

private:
    const SongInfo& at(int song) const { return song_list[static_cast<std::size_t>(song)]; }
    const BlockInfo& at(int song, int block) const
    {
        return (*at(song).block_list)[static_cast<std::size_t>(block)];
    }
    int parse(std::shared_ptr<const std::vector<uint8_t>> buffer);

    std::string author;
    std::string misc;
    std::vector<SongInfo> song_list;
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    int main_song = 0;
    ConversionError load_error;
    MessageSink* messages;
};

}  // namespace tonecast
