/*
 * Gathers a song's names from an open file and lays them out either as RIFF INFO bytes or as
 * Vorbis comment pairs. SongTags::of fills the fields; both layouts then only read them, in any
 * order. The RIFF path first tries Windows-1252 for the texts and switches all of them to UTF-8 if
 * one does not fit, while the Vorbis path passes the fields on as they are.
 */
#include "writers/song_tags.h"

#include "ayfile/ay_file_reader.h"
#include "common/utf8_text.h"

#ifndef TONECAST_VERSION
#define TONECAST_VERSION "unknown"
#endif

namespace tonecast {

namespace {

// Overwrites four bytes that must already exist in out, low byte first.
void put32(std::vector<uint8_t>& out, std::size_t at, uint32_t value)
{
    for (int b = 0; b < 4; ++b)
        out[at + static_cast<std::size_t>(b)] = static_cast<uint8_t>(value >> (8 * b));
}

// Windows-1252's bytes 0x80 to 0x9F, by code point (0 for the five unassigned).
constexpr char32_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

int windows_1252_byte(char32_t code)
{
    // These codes equal their byte. 0x80 to 0x9F fall through to the table, where U+20AC at index
    // 0 gives 0x80 and U+2122 at index 25 gives 0x99.
    if (code < 0x80 || (code >= 0xA0 && code <= 0xFF))
        return static_cast<int>(code);
    for (int i = 0; i < 32; ++i)
        if (kHighControls[i] != 0 && kHighControls[i] == code)
            return 0x80 + i;
    return -1;
}

// The id must have four characters. The stated size counts the NUL but not the pad: "Ab" states 3
// and takes 4 bytes, "Abc" states 4 and takes 4.
void add_chunk(std::vector<uint8_t>& out, const char* id, const std::string& text)
{
    if (text.empty())
        return;
    out.insert(out.end(), id, id + 4);
    // An index, not a pointer, because the resize may move the storage.
    const std::size_t size_at = out.size();
    out.resize(out.size() + 4);
    put32(out, size_at, static_cast<uint32_t>(text.size() + 1));
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
    if (((text.size() + 1) & 1) != 0)
        out.push_back(0);
}

}  // namespace

SongTags SongTags::of(const AyFileReader& file, int song, const std::string& stem)
{
    SongTags tags;
    tags.title = utf8::tag_text(file.get_song_name(song));
    tags.artist = utf8::tag_text(file.get_author());
    tags.album = utf8::tag_text(stem);
    tags.comment = utf8::tag_text(file.get_misc());
    // Song indexes start at 0, so song 0 becomes track 1; a track of 0 is left out by both
    // layouts.
    tags.track = song + 1;
    tags.track_total = file.get_song_count();
    tags.encoder = std::string("Tonecast ") + TONECAST_VERSION;
    return tags;
}

// On false, out holds the characters converted so far, so callers must not use it. It is cleared
// first and so must not be the same string as text.
bool SongTags::to_windows_1252(const std::string& text, std::string& out)
{
    out.clear();
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t length = utf8::sequence_length(text, pos);
        // A sequence length of 0 counts as a failure too; otherwise pos would never advance.
        const int byte = length > 0 ? windows_1252_byte(utf8::code_point(text, pos, length)) : -1;
        if (byte < 0)
            return false;
        out += static_cast<char>(byte);
        pos += length;
    }
    return true;
}

std::vector<uint8_t> SongTags::info_chunk() const
{
    // Readers take INFO texts as Windows-1252: so they are written, unless
    // some text has a character outside it; then all are UTF-8, said by a
    // CSET chunk of code page 65001 before the LIST, as exiftool reads it.
    const std::string* texts[] = {&title, &artist, &comment, &album, &encoder};
    std::string converted[5];
    bool windows = true;
    for (int i = 0; i < 5 && windows; ++i)
        windows = to_windows_1252(*texts[i], converted[i]);
    // Replaces all five, since those before the failing text already hold Windows-1252 bytes and
    // those after it are still empty.
    if (!windows)
        for (int i = 0; i < 5; ++i)
            converted[i] = *texts[i];
    std::vector<uint8_t> out;
    // The code page goes low byte first: 65001 is 0xFDE9, stored as E9 FD.
    if (!windows) {
        // Code page, country, language and dialect, 16 bits each.
        const uint8_t code_page[16] = {'C', 'S', 'E', 'T', 8, 0, 0, 0, kUtf8CodePage & 0xff, kUtf8CodePage >> 8};
        out.assign(code_page, code_page + sizeof code_page);
    }
    const std::size_t list_at = out.size();
    const uint8_t list[12] = {'L', 'I', 'S', 'T', 0, 0, 0, 0, 'I', 'N', 'F', 'O'};
    for (const uint8_t byte : list)
        out.push_back(byte);
    add_chunk(out, "INAM", converted[0]);
    // IART is exiftool's Artist; mediainfo shows it as Director and takes ISTR as the Performer.
    add_chunk(out, "IART", converted[1]);
    add_chunk(out, "ISTR", converted[1]);
    add_chunk(out, "ICMT", converted[2]);
    add_chunk(out, "IPRD", converted[3]);
    // Digits are the same bytes in both encodings, so the number needs no conversion.
    add_chunk(out, "ITRK", track > 0 ? std::to_string(track) : std::string());
    add_chunk(out, "ISFT", converted[4]);
    // Filled in last, when the length is known. It leaves out the 8-byte chunk head and any CSET
    // before it: a lone title "Abc" makes a 24-byte LIST that states 16.
    put32(out, list_at + 4, static_cast<uint32_t>(out.size() - list_at - 8));
    return out;
}

std::vector<std::pair<std::string, std::string>> SongTags::vorbis_comments() const
{
    std::vector<std::pair<std::string, std::string>> list;
    const auto add = [&](const char* name, const std::string& value) {
        if (!value.empty())
            list.emplace_back(name, value);
    };
    add("TITLE", title);
    add("ARTIST", artist);
    add("ALBUM", album);
    add("TRACKNUMBER", track > 0 ? std::to_string(track) : std::string());
    add("TRACKTOTAL", track_total > 0 ? std::to_string(track_total) : std::string());
    add("COMMENT", comment);
    add("ENCODER", encoder);
    return list;
}

}  // namespace tonecast
