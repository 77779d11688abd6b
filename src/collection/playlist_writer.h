#pragma once

#include <string>
#include <vector>

namespace tonecast {

class MessageSink;

// One song of a playlist: its output file (a UTF-8 path, given the way the
// playlist's own path is: both absolute, or both relative to one folder),
// its length and the names that a player shows.
struct PlaylistEntry {
    std::string file;
    double seconds = -1.0;  // negative when unknown
    std::string author;
    std::string title;
};

// Writes an extended M3U playlist in UTF-8 (.m3u8): "#EXTM3U", then for
// each song in order "#EXTINF:<seconds>,<author> - <title>" (just the title
// when there is no author) and the output's name relative to the
// playlist's folder, with '/' between folders. Lines end with "\n".
class PlaylistWriter {
public:
    void set_message_sink(MessageSink* sink) { messages = sink; }

    // The playlist's whole text. Lengths are whole seconds, rounded; an
    // unknown one is -1, as players expect. Line breaks inside the names
    // become spaces, since each line is one record.
    static std::string text(const std::string& playlist, const std::vector<PlaylistEntry>& entries);
    // How a playlist at that path names the file: relative to its folder
    // where the two share a root, otherwise the file's absolute path. A name
    // that would start with '#' (a comment line) starts with "./".
    static std::string reference(const std::string& playlist, const std::string& file);

    // Writes the text to the playlist's path in one go: 0, or -1 after a message.
    int write(const std::string& playlist, const std::vector<PlaylistEntry>& entries) const;

private:
    MessageSink* messages = nullptr;
};

}  // namespace tonecast
