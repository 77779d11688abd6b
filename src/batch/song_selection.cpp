/*
 * Reads a choice of songs from text and applies it to a file. parse cuts the text at commas,
 * read_item cuts an item at its dash and read_number checks the digits. The caller's selection is
 * replaced only once the whole text has been accepted. pick depends on the stored choice and its
 * two arguments alone, so one selection serves many files.
 */
#include "batch/song_selection.h"

#include <algorithm>

namespace tonecast {

namespace {

// Song numbers fit a file's 256 songs with a margin; a larger number is
// refused rather than overflowing.
constexpr long kLargestNumber = 65535;

std::string trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string lower_trimmed(const std::string& text)
{
    std::string out = trimmed(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool read_number(const std::string& text, int& number)
{
    // At most five digits keep std::stol from overflowing; 99999 gets through here and is refused
    // by the range check. Leading zeros count as digits, so "00001" is 1 but "000001" is refused.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const long value = std::stol(text);
    if (value < 1 || value > kLargestNumber)
        return false;
    number = static_cast<int>(value);
    return true;
}

// "N" or "A-B".
bool read_item(const std::string& item, int& first, int& last)
{
    // Cut at the first dash: "1-2-3" leaves "2-3" as the second number, which is refused, and "-5"
    // has an empty first number.
    const std::size_t dash = item.find('-');
    if (dash == std::string::npos) {
        if (!read_number(trimmed(item), first))
            return false;
        last = first;
        return true;
    }
    return read_number(trimmed(item.substr(0, dash)), first) && read_number(trimmed(item.substr(dash + 1)), last) &&
           first <= last;
}

}  // namespace

bool SongSelection::parse(const std::string& text, SongSelection& selection, std::string& error)
{
    const std::string word = lower_trimmed(text);
    SongSelection result;
    if (word == "all") {
        selection = result;
        return true;
    }
    if (word == "main") {
        result.kind = Kind::Main;
        selection = result;
        return true;
    }
    result.kind = Kind::List;
    std::size_t start = 0;
    for (;;) {
        // A comma at the end leaves an empty last item, so "1," is refused, as is an empty text.
        const std::size_t comma = text.find(',', start);
        const std::size_t end = comma == std::string::npos ? text.size() : comma;
        int first = 0;
        int last = 0;
        if (!read_item(text.substr(start, end - start), first, last)) {
            error = "songs must be all, main or a list of song numbers and ranges from 1 to " +
                    std::to_string(kLargestNumber) + " such as 1,3-5, not \"" + text + "\"";
            return false;
        }
        result.ranges.emplace_back(first, last);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    selection = result;
    return true;
}

std::vector<int> SongSelection::pick(int song_count, int main_song) const
{
    std::vector<int> songs;
    switch (kind) {
    case Kind::All:
        for (int song = 0; song < song_count; ++song)
            songs.push_back(song);
        break;
    case Kind::Main:
        songs.push_back(main_song);
        break;
    case Kind::List:
        // Stopping at song_count keeps a range like "3-65535" short: with 4 songs it gives the
        // indices 2 and 3.
        for (const auto& range : ranges)
            for (int number = range.first; number <= std::min(range.second, song_count); ++number)
                songs.push_back(number - 1);
        // std::unique removes only neighbouring duplicates, so the sort has to come first:
        // "3-4,1,3" collects 2, 3, 0, 2 and ends as 0, 2, 3.
        std::sort(songs.begin(), songs.end());
        songs.erase(std::unique(songs.begin(), songs.end()), songs.end());
        break;
    }
    return songs;
}

}  // namespace tonecast
