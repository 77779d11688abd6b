/*
 * Builds the whole playlist as one string and writes it with a single call. text makes two lines
 * for each entry, using reference for the file's name, and write is the part that opens the
 * playlist and reports errors.
 */
#include "collection/playlist_writer.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "common/message_sink.h"
#include "common/native_files.h"

namespace tonecast {

namespace {

std::string one_line(std::string text)
{
    // Each character is replaced singly, so "\r\n" becomes two spaces.
    for (char& c : text)
        if (c == '\r' || c == '\n')
            c = ' ';
    return text;
}

std::string display_name(const PlaylistEntry& entry)
{
    if (entry.author.empty())
        return one_line(entry.title);
    if (entry.title.empty())
        return one_line(entry.author);
    return one_line(entry.author + " - " + entry.title);
}

long long whole_seconds(double seconds)
{
    // 12.5 gives 13; a negative, infinite or NaN length gives -1.
    return std::isfinite(seconds) && seconds >= 0.0 ? std::llround(seconds) : -1;
}

}  // namespace

std::string PlaylistWriter::reference(const std::string& playlist, const std::string& file)
{
    namespace fs = std::filesystem;
    fs::path folder = native::path_of(playlist).parent_path();
    if (folder.empty())
        folder = ".";
    fs::path target = native::path_of(file);
    // A relative and an absolute path have no relative form between them, so both are first made
    // absolute from the current directory.
    if (folder.is_absolute() != target.is_absolute()) {
        std::error_code error;
        const fs::path absolute_folder = fs::absolute(folder, error);
        const fs::path absolute_target = fs::absolute(target, error);
        if (!error) {
            folder = absolute_folder;
            target = absolute_target;
        }
    }
    // Works on the text of the paths, without following links: from "out/list.m3u8",
    // "out/a/b.opus" becomes "a/b.opus" and "c/b.opus" becomes "../c/b.opus".
    fs::path relative = target.lexically_normal().lexically_relative(folder.lexically_normal());
    if (relative.empty())
        relative = target.lexically_normal();
    // UTF-8 with '/' on every system, as the playlist is read anywhere.
    std::string name = relative.generic_u8string();
    // "#1.opus" becomes "./#1.opus", which names the same file.
    if (!name.empty() && name[0] == '#')
        name.insert(0, "./");
    return name;
}

std::string PlaylistWriter::text(const std::string& playlist, const std::vector<PlaylistEntry>& entries)
{
    std::string out = "#EXTM3U\n";
    for (const PlaylistEntry& entry : entries) {
        out += "#EXTINF:" + std::to_string(whole_seconds(entry.seconds)) + "," + display_name(entry) + "\n";
        out += reference(playlist, entry.file) + "\n";
    }
    return out;
}

int PlaylistWriter::write(const std::string& playlist, const std::vector<PlaylistEntry>& entries) const
{
    const std::string contents = text(playlist, entries);
    // Cleared so that an old error is not reported; if it stays 0, the message says "write
    // failed".
    errno = 0;
    std::FILE* file = native::open_file(playlist, "wb");
    bool ok = file != nullptr && std::fwrite(contents.data(), 1, contents.size(), file) == contents.size();
    // Saved before fclose, which may change errno.
    int error = ok ? 0 : errno;
    // The close writes what the stream still holds: its failure counts too.
    if (file && std::fclose(file) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok && messages)
        messages->print("Error: cannot write playlist %s: %s\n", playlist.c_str(),
                        error != 0 ? std::strerror(error) : "write failed");
    return ok ? 0 : -1;
}

}  // namespace tonecast
