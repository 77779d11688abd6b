// Arbitrary bytes as the titles of a batch's songs: every name the rule and
// the namer give must be one safe entry of the output folder (valid UTF-8,
// no separator, forbidden, control or format character, no leading dot,
// at most 240 bytes), and no two songs may get one name. The temporary of
// each name must fit a folder entry and be recognised as that name's.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "batch/file_name_rules.h"
#include "batch/name_template.h"
#include "batch/output_namer.h"
#include "common/native_files.h"
#include "common/utf8_text.h"
#include "files/temporary_names.h"

using namespace tonecast;

namespace {

void check_name(const std::string& name)
{
    if (name.empty() || name.size() > file_names::max_name_bytes || name[0] == '.' ||
        utf8::from_file_text(name) != name || name.find_first_of("/\\<>:\"|?*") != std::string::npos)
        std::abort();
    for (std::size_t pos = 0; pos < name.size();) {
        const std::size_t length = utf8::sequence_length(name, pos);
        const char32_t code = utf8::code_point(name, pos, length);
        if (code < 0x20 || (code >= 0x7F && code <= 0x9F) || utf8::is_format(code))
            std::abort();
        pos += length;
    }
    const std::string temporary = temporary_names::prefix(name, 4194304) + "abcdef";
    if (temporary.size() > native::max_entry_bytes || temporary_names::owner(temporary, name) != 4194304u)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Titles separated by zero bytes; the first byte picks the template.
    if (size == 0)
        return 0;
    static const char* const templates[] = {NameTemplate::default_text, "{title}", "{author} - {title}", "x{song}"};
    NameTemplate name;
    std::string error;
    if (!NameTemplate::parse(templates[data[0] % 4], name, error))
        std::abort();
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    OutputNamer namer(data[0] & 4 ? 3 : 1, data[0] & 8 ? ".flac" : ".wav");
    std::set<std::string> given;
    NameFields fields;
    fields.stem = "in";
    fields.file = "in.ay";
    fields.author = text.substr(0, text.find('\0'));
    fields.songs = 256;
    std::size_t start = 0;
    for (int song = 1; song <= 256 && start <= text.size(); ++song) {
        const std::size_t end = std::min(text.find('\0', start), text.size());
        fields.song = song;
        fields.title = text.substr(start, end - start);
        for (const std::string& output : namer.assign("out", name.render(fields))) {
            // Compared as a case-insensitive file system would.
            std::string key = output;
            for (char& c : key)
                c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
            if (output.compare(0, 4, "out/") != 0 || !given.insert(key).second)
                std::abort();
            check_name(output.substr(4));
        }
        start = end + 1;
    }
    return 0;
}
