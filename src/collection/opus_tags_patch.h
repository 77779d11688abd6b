#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tonecast {

// Adds comments to the OpusTags header of an Ogg Opus stream after the
// stream is written, in place: the comments take the room of the header's
// padding (libopusenc leaves 512 bytes), so the packet, its page and every
// later page keep their sizes, and only the page's CRC is computed again.
// Used for the gains, which are known only once every sample is encoded.
// A comment of the same field (in any case) is replaced.
class OpusTagsPatch {
public:
    using Comments = std::vector<std::pair<std::string, std::string>>;

    // Takes the stream's first bytes, in order, until the tags page is
    // whole; true from then on.
    bool observe(const unsigned char* bytes, std::size_t length);
    bool complete() const { return page_end != 0; }

    // Puts the comments into the tags page: true, or false with the reason
    // (no whole page yet, a packet of more than one page, no room).
    bool add(const Comments& comments, std::string& error);

    // Where the tags page starts in the stream, and its bytes.
    uint64_t page_offset() const { return page_start; }
    std::vector<unsigned char> page() const;

    // The same on a whole file: read, patched, written back in place.
    static bool edit_file(const std::string& path, const Comments& comments, std::string& error);

    // The CRC of an Ogg page (its CRC field taken as zero).
    static uint32_t page_crc(const unsigned char* page, std::size_t length);

private:
    // The next whole page from `at` in head: its length, or 0 when incomplete.
    std::size_t page_length(std::size_t at) const;

    std::vector<unsigned char> head;  // the stream's first bytes
    std::size_t page_start = 0;       // of the tags page, in head
    std::size_t page_end = 0;         // 0 until it is whole
};

}  // namespace tonecast
