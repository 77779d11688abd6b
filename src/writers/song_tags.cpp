#include "writers/song_tags.h"

#include "ayfile/ay_file_reader.h"
#include "common/utf8_text.h"

#ifndef TONECAST_VERSION
#define TONECAST_VERSION "unknown"
#endif

namespace tonecast {

namespace {

void put32(std::vector<uint8_t>& out, std::size_t at, uint32_t value)
{
    for (int b = 0; b < 4; ++b)
        out[at + static_cast<std::size_t>(b)] = static_cast<uint8_t>(value >> (8 * b));
}

void add_chunk(std::vector<uint8_t>& out, const char* id, const std::string& text)
{
    if (text.empty())
        return;
    out.insert(out.end(), id, id + 4);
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
    tags.track = song + 1;
    tags.track_total = file.get_song_count();
    tags.encoder = std::string("Tonecast ") + TONECAST_VERSION;
    return tags;
}

std::vector<uint8_t> SongTags::info_chunk() const
{
    std::vector<uint8_t> out{'L', 'I', 'S', 'T', 0, 0, 0, 0, 'I', 'N', 'F', 'O'};
    add_chunk(out, "INAM", title);
    add_chunk(out, "IART", artist);
    add_chunk(out, "ICMT", comment);
    add_chunk(out, "IPRD", album);
    add_chunk(out, "ITRK", track > 0 ? std::to_string(track) : std::string());
    add_chunk(out, "ISFT", encoder);
    put32(out, 4, static_cast<uint32_t>(out.size() - 8));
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
