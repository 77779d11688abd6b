/*
 * Renders a batch's rows as CSV or JSON text in memory, then puts the whole text into an output
 * target. Both renderers share the helpers that join the outputs, round the length and show the
 * bytes of an undecodable input name, so the two formats agree. Writing by path opens a target and
 * passes it to the overload for an open stream, which closes the stream and then either commits or
 * discards the target.
 */
#include "batch/manifest_writer.h"

#include <cmath>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "common/utf8_text.h"
#include "common/message_sink.h"
#include "files/output_target.h"

namespace tonecast {

namespace {

// The tail has to be given in lower case, since only the text is folded: "LIST.CSV" matches
// ".csv".
bool ends_with(const std::string& text, const std::string& tail)
{
    if (text.size() < tail.size())
        return false;
    for (std::size_t i = 0; i < tail.size(); ++i) {
        char c = text[text.size() - tail.size() + i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != tail[i])
            return false;
    }
    return true;
}

std::string joined_outputs(const ManifestRow& row)
{
    std::string text;
    for (const std::string& output : row.outputs)
        text += (text.empty() ? "" : "|") + output;
    return utf8::from_file_text(text);
}

std::string csv_field(const std::string& raw)
{
    const std::string text = utf8::from_file_text(raw);
    // Only a comma, a quote or a line break forces quoting; inner quotes are doubled, so a"b,c is
    // written as "a""b,c".
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

// The input's bytes in hexadecimal when its name is not valid UTF-8 (the
// input column then shows it read as Windows-1252), else nothing.
std::string input_bytes(const std::string& name)
{
    for (std::size_t pos = 0; pos < name.size();) {
        const std::size_t length = utf8::sequence_length(name, pos);
        if (length == 0) {
            static const char digits[] = "0123456789abcdef";
            std::string hex;
            for (const char c : name) {
                // The cast keeps a byte above 0x7F from becoming a negative index where char is
                // signed; 0xE9 gives e and 9.
                hex += digits[static_cast<unsigned char>(c) >> 4];
                hex += digits[static_cast<unsigned char>(c) & 15];
            }
            return hex;
        }
        pos += length;
    }
    return {};
}

// Milliseconds are as much as a length needs.
double milliseconds(double seconds)
{
    // 12.34567 seconds become 12345.67, round to 12346 and return as 12.346.
    return std::round(seconds * 1000.0) / 1000.0;
}

}  // namespace

// On false the format is left as it was, so a caller that presets Csv and ignores the result
// writes CSV for any other extension.
bool ManifestWriter::format_for(const std::string& path, Format& format)
{
    if (ends_with(path, ".csv"))
        format = Format::Csv;
    else if (ends_with(path, ".json"))
        format = Format::Json;
    else
        return false;
    return true;
}

std::string ManifestWriter::csv(const std::vector<ManifestRow>& rows)
{
    std::string text = "input,song,title,author,seconds,length_source,output,status,error,machine,note,input_bytes\n";
    for (const ManifestRow& row : rows) {
        // Stays an empty string, and so an empty column, when the row has no length.
        char seconds[48] = "";
        if (row.has_seconds)
            std::snprintf(seconds, sizeof seconds, "%.3f", milliseconds(row.seconds));
        text += csv_field(row.input) + "," + (row.song > 0 ? std::to_string(row.song) : "") + "," +
                csv_field(utf8::tag_text(row.title)) + "," + csv_field(utf8::tag_text(row.author)) + "," + seconds + "," +
                csv_field(row.length_source) + "," + csv_field(joined_outputs(row)) + "," + csv_field(row.status) + "," +
                csv_field(row.error) + "," + csv_field(row.machine) + "," + csv_field(row.note) + "," +
                input_bytes(row.input) + "\n";
    }
    return text;
}

std::string ManifestWriter::json(const std::vector<ManifestRow>& rows)
{
    // The ordered variant keeps the keys in insertion order, which matches the CSV columns; the
    // plain json type would sort them.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const ManifestRow& row : rows) {
        nlohmann::ordered_json item;
        item["input"] = utf8::from_file_text(row.input);
        item["song"] = row.song > 0 ? nlohmann::ordered_json(row.song) : nlohmann::ordered_json(nullptr);
        item["title"] = utf8::tag_text(row.title);
        item["author"] = utf8::tag_text(row.author);
        item["seconds"] = row.has_seconds ? nlohmann::ordered_json(milliseconds(row.seconds)) : nlohmann::ordered_json(nullptr);
        item["length_source"] = row.length_source.empty() ? nlohmann::ordered_json(nullptr)
                                                          : nlohmann::ordered_json(row.length_source);
        item["output"] = joined_outputs(row);
        item["status"] = row.status;
        item["error"] = utf8::from_file_text(row.error);
        item["machine"] = row.machine.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(row.machine);
        item["note"] = row.note;
        item["input_bytes"] = input_bytes(row.input);
        list.push_back(std::move(item));
    }
    // dump throws on a string that is not valid UTF-8, so status, note, machine and length_source,
    // which are stored unconverted, must already be valid.
    return list.dump(2) + "\n";
}

int ManifestWriter::write(const std::string& path, const std::vector<ManifestRow>& rows, MessageSink& messages)
{
    Format format = Format::Csv;
    format_for(path, format);
    const std::string text = format == Format::Csv ? csv(rows) : json(rows);
    // A name that a link stands at is replaced, never written through.
    OutputTarget target(path, OutputTarget::Links::Replace);
    std::FILE* file = target.open(messages);
    if (!file)
        return -1;
    return write(target, file, rows, messages);
}

// Takes over the stream: it is closed on success and failure alike, so the caller must not use it
// afterwards.
int ManifestWriter::write(OutputTarget& target, std::FILE* file, const std::vector<ManifestRow>& rows,
                          MessageSink& messages)
{
    Format format = Format::Csv;
    format_for(target.name(), format);
    const std::string text = format == Format::Csv ? csv(rows) : json(rows);
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // Buffered data may fail to reach the file only at fclose, so its result counts as much as the
    // write's. It stands first in the condition so that a short write still closes the stream.
    if (std::fclose(file) != 0 || !written) {
        messages.print("Error: cannot write the manifest %s\n", target.name().c_str());
        target.discard();
        return -1;
    }
    return target.commit(messages, true);
}

}  // namespace tonecast
