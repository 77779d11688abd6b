/*
 * Builds the fixed front of a temporary's name, and recognises such a name later by rebuilding
 * that front and comparing, so both directions share one cutting rule.
 */
#include "files/temporary_names.h"

#include "common/native_files.h"
#include "common/utf8_text.h"

namespace tonecast {

namespace temporary_names {

namespace {

constexpr char kMark[] = ".tmp-";

}  // namespace

std::string prefix(const std::string& file_name, std::uint64_t process_id)
{
    const std::string tail = kMark + std::to_string(process_id) + "-";
    const std::size_t fixed = 1 + tail.size() + random_letters;
    // With process id 1234 the tail takes 10 bytes and fixed is 17, which leaves 238 of 255 bytes
    // for the name.
    const std::size_t room = fixed < native::max_entry_bytes ? native::max_entry_bytes - fixed : 0;
    return "." + utf8::cut(file_name, room) + tail;
}

std::optional<std::uint64_t> owner(const std::string& entry, const std::string& file_name)
{
    // ".NAME" kMark digits "-" letters, read from the end.
    if (entry.size() < random_letters + 1 || entry[entry.size() - random_letters - 1] != '-')
        return std::nullopt;
    const std::size_t digits_end = entry.size() - random_letters - 1;
    std::size_t digits_begin = digits_end;
    while (digits_begin > 0 && entry[digits_begin - 1] >= '0' && entry[digits_begin - 1] <= '9')
        --digits_begin;
    // At least one digit and at most 19 keep stoull from throwing, since 19 digits fit in 64 bits.
    if (digits_begin == digits_end || digits_end - digits_begin > 19)
        return std::nullopt;
    const std::uint64_t id = std::stoull(entry.substr(digits_begin, digits_end - digits_begin));
    // Rebuilding also refuses leading zeros: "007" parses as 7, whose prefix differs.
    if (entry.compare(0, digits_end + 1, prefix(file_name, id)) != 0)
        return std::nullopt;
    return id;
}

}  // namespace temporary_names

}  // namespace tonecast
