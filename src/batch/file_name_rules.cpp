/*
 * Cleans single fields, then whole stems, then cuts the name to length. The order matters, because
 * a reserved device name or a leading dot may only show once the parts are joined. safe_field and
 * safe_stem rewrite their text and may return an empty string, which the caller has to handle,
 * while is_safe_literal only judges.
 */
#include "batch/file_name_rules.h"

#include <cstring>

#include "common/utf8_text.h"

namespace tonecast {

namespace file_names {

namespace {

constexpr char kForbidden[] = "/\\<>:\"|?*";

bool is_control(char32_t code)
{
    return code < 0x20 || (code >= 0x7F && code <= 0x9F);
}

bool is_forbidden(char32_t code)
{
    // strchr also matches the terminating zero and compares after conversion to char, so both
    // bounds matter: without the second, U+012F would shrink to 0x2F and pass for '/'.
    return code != 0 && code < 0x80 && std::strchr(kForbidden, static_cast<int>(code)) != nullptr;
}

std::string trim_spaces(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string no_leading_dots(std::string text)
{
    for (std::size_t i = 0; i < text.size() && text[i] == '.'; ++i)
        text[i] = '_';
    return text;
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool is_reserved_device(const std::string& base)
{
    std::string name;
    // Spaces around the base do not hide a device: "CON .txt" has the base "CON " and still
    // matches con.
    for (char c : trim_spaces(base))
        name += lower(c);
    for (const char* word : {"con", "prn", "aux", "nul"})
        if (name == word)
            return true;
    return name.size() == 4 && (name.compare(0, 3, "com") == 0 || name.compare(0, 3, "lpt") == 0) &&
           name[3] >= '1' && name[3] <= '9';
}

}  // namespace

std::string safe_field(const std::string& text)
{
    const std::string valid = utf8::from_file_text(text);
    std::string out;
    out.reserve(valid.size());
    for (std::size_t pos = 0; pos < valid.size();) {
        const std::size_t length = utf8::sequence_length(valid, pos);
        const char32_t code = utf8::code_point(valid, pos, length);
        // A format character is invisible, or reorders what follows (U+202E): dropped.
        if (is_control(code))
            out += ' ';
        else if (is_forbidden(code))
            out += '_';
        else if (!utf8::is_format(code))
            out.append(valid, pos, length);
        pos += length;
    }
    // The inner trim exposes a dot behind spaces, so " .x" becomes "_x"; the outer one removes a
    // space that the cut may have left at the end.
    return trim_spaces(utf8::cut(no_leading_dots(trim_spaces(out)), max_field_bytes));
}

bool is_safe_literal(const std::string& text)
{
    // The loop below needs valid UTF-8, since a sequence length of 0 would never advance it.
    if (utf8::from_file_text(text) != text)
        return false;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t length = utf8::sequence_length(text, pos);
        const char32_t code = utf8::code_point(text, pos, length);
        if (is_control(code) || is_forbidden(code))
            return false;
        pos += length;
    }
    return true;
}

std::string safe_stem(const std::string& stem)
{
    std::string out = no_leading_dots(trim_spaces(utf8::without_format(stem)));
    const std::size_t dot = out.find('.');
    const std::size_t base_end = dot == std::string::npos ? out.size() : dot;
    // An extension does not lift the reservation, so the mark goes before the first dot: "aux.v2"
    // becomes "aux_.v2".
    if (is_reserved_device(out.substr(0, base_end)))
        out.insert(base_end, "_");
    return out;
}

std::string fit(const std::string& stem, const std::string& suffix, const std::string& extension)
{
    const std::size_t tail = suffix.size() + extension.size();
    // Keeps the unsigned subtraction from wrapping. With " (2)" and ".wav" the tail is 8 bytes,
    // which leaves 232 for the stem.
    const std::size_t room = tail < max_name_bytes ? max_name_bytes - tail : 0;
    std::string cut = utf8::cut(stem, room);
    if (cut.size() < stem.size())
        cut = cut.substr(0, cut.find_last_not_of(' ') + 1);
    return cut + suffix + extension;
}

}  // namespace file_names

}  // namespace tonecast
