#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace tonecast {

class MessageSink;
class OutputTarget;

// One row of a batch's manifest: a song, or a file that could not be read.
struct ManifestRow {
    std::string input;
    int song = 0;  // 1-based; 0 for a row about the whole file
    std::string title;
    std::string author;
    bool has_seconds = false;
    double seconds = 0.0;  // the recorded length
    std::string length_source;  // why it ends there: file, loop, silence or default
    std::vector<std::string> outputs;
    std::string status;  // converted, skipped or failed
    std::string error;
    std::string machine;  // as the listing names it; empty for none
    std::string note;  // what the batch chose for the song, such as another main song
};

// Writes a manifest as CSV (a header line, fields quoted as RFC 4180 says,
// lines ending in LF) or as a JSON array of objects, as the file's
// extension says. Both have the columns input, song, title, author,
// seconds, length_source, output, status, error, machine, note and
// input_bytes (the input's name in hexadecimal when it is not valid UTF-8,
// so that it can be found; else empty); titles and authors follow the tags'
// text rule; a row without a song, a length or a machine leaves those empty
// (null in JSON), and the files of a separated mix share the output column
// joined by '|',
// which no output name holds. Texts are made valid UTF-8.
class ManifestWriter {
public:
    enum class Format { Csv, Json };

    // false for a name that ends in neither .csv nor .json (in any case).
    static bool format_for(const std::string& path, Format& format);

    static std::string csv(const std::vector<ManifestRow>& rows);
    static std::string json(const std::vector<ManifestRow>& rows);

    // Replaces the file whole (a temporary, synced, then a rename; a link
    // at the name is replaced, not followed); 0, or -1 after a message.
    static int write(const std::string& path, const std::vector<ManifestRow>& rows, MessageSink& messages);
    // The same into a target opened before (its stream given), committed.
    static int write(OutputTarget& target, std::FILE* file, const std::vector<ManifestRow>& rows,
                     MessageSink& messages);
};

}  // namespace tonecast
