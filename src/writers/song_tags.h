#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tonecast {

class AyFileReader;

// The names that a song's output carries, as valid UTF-8 without control
// characters (utf8::tag_text), and their two layouts: a RIFF LIST/INFO
// chunk for WAV files and Vorbis comments for FLAC files.
struct SongTags {
    std::string title;    // the song's name
    std::string artist;   // the file's author
    std::string album;    // the file's stem
    std::string comment;  // the file's description
    int track = 0;        // 1-based
    int track_total = 0;
    std::string encoder;  // "Tonecast" and its version

    static SongTags of(const AyFileReader& file, int song, const std::string& stem);

    static constexpr unsigned kUtf8CodePage = 65001;

    // The whole LIST chunk: INAM, IART, ISTR (the artist again), ICMT,
    // IPRD, ITRK, ISFT, each text ended by a NUL and padded to an even
    // size; empty texts left out. The texts are Windows-1252 when every one
    // fits it; otherwise UTF-8, with a CSET chunk (code page 65001) before
    // the LIST that says so.
    std::vector<uint8_t> info_chunk() const;
    // The text in Windows-1252; false when a character is not in it.
    static bool to_windows_1252(const std::string& text, std::string& out);
    // TITLE, ARTIST, ALBUM, TRACKNUMBER, TRACKTOTAL, COMMENT, ENCODER;
    // empty texts left out.
    std::vector<std::pair<std::string, std::string>> vorbis_comments() const;
};

}  // namespace tonecast
