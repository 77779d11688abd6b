/*
 * Collects the start of an Ogg stream until its second page is whole, then rebuilds the comment
 * packet inside that page without changing its size. observe fills head and fixes the page's
 * bounds; add needs those bounds, and page then hands out the patched bytes for the caller to
 * write at page_offset. edit_file runs this whole sequence on one file. add changes head only
 * after its last check has passed, so a refused edit leaves the page as it was.
 */
#include "collection/opus_tags_patch.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/native_files.h"

namespace tonecast {

namespace {

// A segment table has up to 255 entries of up to 255 bytes each, so the largest page is 27 + 255 +
// 65025 = 65307 bytes; kMostHead holds two.
constexpr std::size_t kPageHeader = 27;  // before the segment table
// Beyond this the tags would not be in the second page, as libopusenc writes it.
constexpr std::size_t kMostHead = 2 * (kPageHeader + 255 + 255 * 255);

uint32_t little32(const unsigned char* at)
{
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
           static_cast<uint32_t>(at[3]) << 24;
}

void put_little32(std::vector<unsigned char>& out, uint32_t value)
{
    for (int b = 0; b < 4; ++b)
        out.push_back(static_cast<unsigned char>(value >> (8 * b)));
}

// An entry without '=' counts as a field name as a whole.
std::string field_of(const std::string& entry)
{
    std::string field = entry.substr(0, entry.find('='));
    for (char& c : field)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return field;
}

}  // namespace

uint32_t OpusTagsPatch::page_crc(const unsigned char* page, std::size_t length)
{
    uint32_t crc = 0;
    for (std::size_t i = 0; i < length; ++i) {
        // Bytes 22 to 25 hold the CRC itself. Reading them as zero lets add compute the new value
        // while the old one is still in place.
        const unsigned char byte = i >= 22 && i < 26 ? 0 : page[i];
        crc ^= static_cast<uint32_t>(byte) << 24;
        // High bit first, from a zero start and with no final inversion: the CRC-32 of zlib gives
        // other values.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    return crc;
}

std::size_t OpusTagsPatch::page_length(std::size_t at) const
{
    // Bytes that are not an Ogg page also give 0, so a stream of another kind never becomes
    // complete.
    if (head.size() < at + kPageHeader || std::memcmp(&head[at], "OggS", 4) != 0)
        return 0;
    const std::size_t segments = head[at + 26];
    if (head.size() < at + kPageHeader + segments)
        return 0;
    std::size_t body = 0;
    for (std::size_t s = 0; s < segments; ++s)
        body += head[at + kPageHeader + s];
    const std::size_t length = kPageHeader + segments + body;
    return head.size() >= at + length ? length : 0;
}

bool OpusTagsPatch::observe(const unsigned char* bytes, std::size_t length)
{
    // Later bytes are ignored, so they cannot disturb a page that add has patched.
    if (complete())
        return true;
    if (head.size() < kMostHead)
        head.insert(head.end(), bytes, bytes + std::min(length, kMostHead - head.size()));
    // The identification header's page, then the tags'.
    const std::size_t first = page_length(0);
    const std::size_t second = first > 0 ? page_length(first) : 0;
    if (second > 0) {
        page_start = first;
        page_end = first + second;
    }
    return complete();
}

std::vector<unsigned char> OpusTagsPatch::page() const
{
    return std::vector<unsigned char>(head.begin() + static_cast<std::ptrdiff_t>(page_start),
                                      head.begin() + static_cast<std::ptrdiff_t>(page_end));
}

bool OpusTagsPatch::add(const Comments& comments, std::string& error)
{
    if (!complete()) {
        error = "no whole tags page";
        return false;
    }
    unsigned char* page = &head[page_start];
    const std::size_t segments = page[26];
    const std::size_t body_at = kPageHeader + segments;
    const std::size_t size = page_end - page_start - body_at;
    // One packet, whole in this page: it begins here and its last lacing value is below 255.
    if ((page[5] & 1) != 0 || segments == 0 || page[kPageHeader + segments - 1] == 255 ||
        size < 16 || std::memcmp(page + body_at, "OpusTags", 8) != 0) {
        error = "the tags are not one packet in one page";
        return false;
    }
    const unsigned char* packet = page + body_at;
    const uint32_t vendor = little32(packet + 8);
    // Eight bytes of magic and four of vendor length come first: with a vendor of 10 bytes the
    // count is at 22 and the first comment's length at 26.
    std::size_t at = 12 + static_cast<std::size_t>(vendor);
    if (at + 4 > size) {
        error = "a damaged tags packet";
        return false;
    }
    const uint32_t count = little32(packet + at);
    at += 4;
    std::vector<std::string> entries;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t length = at + 4 <= size ? little32(packet + at) : 0xffffffffu;
        if (at + 4 + static_cast<std::size_t>(length) > size) {
            error = "a damaged tags packet";
            return false;
        }
        entries.emplace_back(reinterpret_cast<const char*>(packet + at + 4), length);
        at += 4 + length;
    }
    // What follows the comments is padding only when its first bit is clear.
    if (at < size && (packet[at] & 1) != 0) {
        error = "the tags end in data that must be kept";
        return false;
    }
    for (const auto& [field, value] : comments) {
        // Every old entry of the field is dropped and the new one goes to the end, so when
        // comments names a field twice, the last one stays.
        std::string upper = field_of(field);
        std::vector<std::string> kept;
        for (const std::string& entry : entries)
            if (field_of(entry) != upper)
                kept.push_back(entry);
        kept.push_back(field + "=" + value);
        entries = std::move(kept);
    }
    std::vector<unsigned char> out(packet, packet + 12 + vendor);
    put_little32(out, static_cast<uint32_t>(entries.size()));
    for (const std::string& entry : entries) {
        put_little32(out, static_cast<uint32_t>(entry.size()));
        out.insert(out.end(), entry.begin(), entry.end());
    }
    if (out.size() > size) {
        error = "the comments do not fit the tags' padding";
        return false;
    }
    // Zeros keep the packet at its old size, so the segment table still fits it, and their clear
    // first bit lets a later add accept the rest as padding.
    out.resize(size, 0);
    std::memcpy(page + body_at, out.data(), size);
    // The CRC covers the body, so it is computed after the copy and stored low byte first.
    const uint32_t crc = page_crc(page, page_end - page_start);
    for (int b = 0; b < 4; ++b)
        page[22 + b] = static_cast<unsigned char>(crc >> (8 * b));
    return true;
}

bool OpusTagsPatch::edit_file(const std::string& path, const Comments& comments, std::string& error)
{
    // This mode changes an existing file without cutting it; "w+b" would empty it.
    std::FILE* file = native::open_file(path, "r+b");
    if (!file) {
        error = std::strerror(errno);
        return false;
    }
    OpusTagsPatch patch;
    unsigned char buffer[4096];
    std::size_t got = 0;
    // A file that ends before its tags page is whole leaves the loop too, and add then gives the
    // reason.
    while (!patch.complete() && (got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        patch.observe(buffer, got);
    bool ok = patch.add(comments, error);
    if (ok) {
        const std::vector<unsigned char> page = patch.page();
        // The reads went past the tags page, and a stream open for update needs a seek between
        // reading and writing.
        ok = std::fseek(file, static_cast<long>(patch.page_offset()), SEEK_SET) == 0 &&
             std::fwrite(page.data(), 1, page.size(), file) == page.size() && std::fflush(file) == 0;
        if (!ok)
            error = std::strerror(errno);
    }
    // The close may be what fails to write, but it must not replace an earlier reason.
    if (std::fclose(file) != 0 && ok) {
        error = std::strerror(errno);
        ok = false;
    }
    return ok;
}

}  // namespace tonecast
