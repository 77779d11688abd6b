/*
 * Lists a plan's songs as an aligned table or as JSON. Both walk the files and their chosen songs,
 * where one position s selects the song number, its machine and its job, and the job number
 * selects the detected end. The table gathers all its rows as text before it lays out any, because
 * a column's width depends on every row. A file without a reader is left out of the table and
 * appears in the JSON with its error alone.
 */
#include "batch/song_listing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include <nlohmann/json.hpp>

#include "batch/batch_plan.h"
#include "batch/text_width.h"
#include "common/utf8_text.h"

namespace tonecast {

namespace {

std::string seconds_text(int periods, double interrupt_freq)
{
    // 0 periods means that the file states no time. Otherwise 9000 periods at 50 Hz give "180.00".
    if (periods == 0)
        return "unknown";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", periods / interrupt_freq);
    return text;
}

// The quotient stays unrounded here: 3 periods at 48 Hz are 0.0625, where the table shows 0.06.
nlohmann::ordered_json seconds_value(int periods, double interrupt_freq)
{
    if (periods == 0)
        return nullptr;
    return periods / interrupt_freq;
}

// Adds two cells in either case, so that the row keeps as many columns as the header. The cause of
// a failure is found only in the JSON.
void add_end(std::vector<std::string>& row, const DetectedEnd& end)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", end.seconds);
    row.push_back(end.error.empty() ? text : "");
    row.push_back(end.error.empty() ? end.source : "cannot start");
}

void add_end(nlohmann::ordered_json& entry, const DetectedEnd& end)
{
    // Rounded to milliseconds: 12.34567 becomes 12346 / 1000 = 12.346.
    entry["seconds"] = end.error.empty() ? nlohmann::ordered_json(std::round(end.seconds * 1000.0) / 1000.0)
                                         : nlohmann::ordered_json(nullptr);
    entry["length_source"] = end.error.empty() ? nlohmann::ordered_json(end.source) : nlohmann::ordered_json(nullptr);
    if (!end.error.empty())
        entry["error"] = end.error;
}

// The machine of the file's s-th chosen song: its word, or none when no
// machine could be found.
std::string machine_text(const PlannedFile& file, std::size_t s)
{
    // The machines may be fewer than the songs, so a position past their end counts as no machine.
    const std::string word = s < file.machines.size() ? file.machines[s].word : std::string();
    return word.empty() ? "none" : word;
}

nlohmann::ordered_json machine_value(const PlannedFile& file, std::size_t s)
{
    const std::string word = s < file.machines.size() ? file.machines[s].word : std::string();
    return word.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(word);
}

}  // namespace

namespace {

using Row = std::vector<std::string>;

// Narrows the widest of the text columns until a line fits max_width.
void fit_widths(std::vector<std::size_t>& widths, std::size_t max_width)
{
    constexpr std::size_t kNarrowest = 8;
    // Two spaces stand between neighbouring columns, so seven columns start with 12.
    std::size_t total = 2 * (widths.size() - 1);
    for (const std::size_t width : widths)
        total += width;
    while (total > max_width) {
        std::size_t widest = 0;
        // Only file, name and author may shrink. The comparison is strict, so of equally wide
        // columns the earlier one gives way.
        for (const std::size_t c : {std::size_t{0}, std::size_t{2}, std::size_t{3}})
            if (widths[c] > widths[widest])
                widest = c;
        // When the widest is down to 8 the other two are as well; the line then stays longer than
        // max_width.
        if (widths[widest] <= kNarrowest)
            return;
        // Taking one at a time evens the columns out: 30, 20 and 12 with 15 to lose end as 17, 18
        // and 12.
        --widths[widest];
        --total;
    }
}

}  // namespace

std::string SongListing::table(const BatchPlan& plan, double interrupt_freq, std::size_t max_width,
                               const std::vector<DetectedEnd>* ends)
{
    std::vector<Row> rows{{"file", "song", "name", "author", "length", "fade", "machine"}};
    if (ends)
        rows.front().insert(rows.front().end(), {"end", "source"});
    for (const PlannedFile& file : plan.files()) {
        if (!file.reader)
            continue;
        const AyFileReader& reader = *file.reader;
        for (std::size_t s = 0; s < file.songs.size(); ++s) {
            const int song = file.songs[s];
            rows.push_back({utf8::printable(file.path), std::to_string(song + 1), utf8::tag_text(reader.get_song_name(song)),
                            utf8::tag_text(reader.get_author()), seconds_text(reader.get_song_length(song), interrupt_freq),
                            seconds_text(reader.get_fade_length(song), interrupt_freq), machine_text(file, s)});
            // file.jobs[s] is the job's index in the whole plan, which is also the order of ends.
            if (ends)
                add_end(rows.back(), (*ends)[file.jobs[s]]);
        }
    }
    std::vector<std::size_t> widths(rows.front().size(), 0);
    for (const Row& row : rows)
        for (std::size_t c = 0; c < row.size(); ++c)
            widths[c] = std::max(widths[c], text_width::of(row[c]));
    if (max_width > 0)
        fit_widths(widths, max_width);
    // Numbers to the right, texts to the left; no spaces after the last column.
    const std::vector<bool> right{false, true, false, false, true, true, false, true, false};
    std::string text;
    for (const Row& row : rows) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            const std::string cell = text_width::cut(row[c], widths[c]);
            // Measured after the cut, since a cell may come out narrower than its column. The
            // subtraction is unsigned, so a cell must never be wider than widths[c].
            const std::string padding(widths[c] - text_width::of(cell), ' ');
            line += right[c] ? padding + cell : cell + padding;
            line += c + 1 < row.size() ? "  " : "";
        }
        text += line.substr(0, line.find_last_not_of(' ') + 1) + "\n";
    }
    return text;
}

std::string SongListing::json(const BatchPlan& plan, double interrupt_freq, const std::vector<DetectedEnd>* ends)
{
    nlohmann::ordered_json files = nlohmann::ordered_json::array();
    for (const PlannedFile& file : plan.files()) {
        // An ordered_json keeps its fields in the order they are set, so moving these lines
        // changes the output.
        nlohmann::ordered_json item;
        item["file"] = utf8::from_file_text(file.path);
        if (!file.reader) {
            item["error"] = utf8::from_file_text(file.error);
            files.push_back(std::move(item));
            continue;
        }
        const AyFileReader& reader = *file.reader;
        item["author"] = utf8::tag_text(reader.get_author());
        item["misc"] = utf8::tag_text(reader.get_misc());
        item["song_count"] = reader.get_song_count();
        item["main_song"] = reader.get_main_song() + 1;
        // A file that was read can carry an error too; it then stands beside the songs.
        if (!file.error.empty())
            item["error"] = file.error;
        nlohmann::ordered_json songs = nlohmann::ordered_json::array();
        for (std::size_t s = 0; s < file.songs.size(); ++s) {
            const int song = file.songs[s];
            nlohmann::ordered_json entry;
            entry["song"] = song + 1;
            entry["name"] = utf8::tag_text(reader.get_song_name(song));
            entry["length"] = seconds_value(reader.get_song_length(song), interrupt_freq);
            entry["fade"] = seconds_value(reader.get_fade_length(song), interrupt_freq);
            entry["machine"] = machine_value(file, s);
            if (ends)
                add_end(entry, (*ends)[file.jobs[s]]);
            songs.push_back(std::move(entry));
        }
        item["songs"] = std::move(songs);
        files.push_back(std::move(item));
    }
    nlohmann::ordered_json document;
    document["files"] = std::move(files);
    return document.dump(2) + "\n";
}

}  // namespace tonecast
