/*
 * Turns bytes of unknown encoding into valid UTF-8 and then filters, shortens or measures the
 * result. sequence_length is the judge of validity: from_file_text copies what it accepts and
 * converts the other bytes one at a time. printable and tag_text first pass their input through
 * from_file_text, so they can decode with code_point without checking for a length of 0. No
 * function keeps state between calls.
 */
#include "common/utf8_text.h"

#include <algorithm>

namespace tonecast {

namespace utf8 {

namespace {

// Matches the bit pattern 10xxxxxx, which valid UTF-8 uses for the second and later bytes of a
// character and not for its first.
bool continuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// Three bytes are the longest form needed: the codes come from from_code_page, whose largest is
// U+FFFD. 0x20AC, for example, becomes E2 82 AC.
void append(std::string& out, char32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace

// The well-formed sequences of Unicode's table 3-7: no overlong form, no
// surrogate, nothing past U+10FFFF.
std::size_t sequence_length(const std::string& text, std::size_t pos)
{
    // Callers keep pos below text.size(); a larger pos would make this subtraction wrap around.
    const std::size_t left = text.size() - pos;
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
    const unsigned char lead = at(0);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // E0 9F BF would spell U+07FF in three bytes where two are enough, and ED A0 80 would be
        // the surrogate U+D800, so these two leads narrow the range of the second byte.
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // F0 8F BF BF would be an overlong U+FFFF, and F4 90 80 80 would be U+110000, just past
        // the last code point.
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    // The size test comes first, so a sequence cut off by the end of the text gives 0 before its
    // missing bytes are looked at.
    if (left < length || at(1) < low || at(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (!continuation(at(i)))
            return 0;
    return length;
}

char32_t code_point(const std::string& text, std::size_t pos, std::size_t length)
{
    // Indexed by sequence length, 1 to 4: the bits of the lead byte that belong to the code. E2 82
    // AC has length 3, so E2 gives 2, then 0x82, then 0x20AC.
    static const unsigned char lead_bits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t code = static_cast<unsigned char>(text[pos]) & lead_bits[length];
    for (std::size_t i = 1; i < length; ++i)
        code = code << 6 | (static_cast<unsigned char>(text[pos + i]) & 0x3F);
    return code;
}

namespace {

// Windows-1252's 0x80 to 0x9F; 0 where it has no character.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};

char32_t from_code_page(unsigned char byte)
{
    // From 0xA0 up, Windows-1252 and Unicode agree. Bytes below 0x80 do not get here, since
    // sequence_length accepts them; the table index relies on that.
    if (byte >= 0xA0)
        return byte;
    const char16_t code = kCp1252High[byte - 0x80];
    return code != 0 ? char32_t{code} : char32_t{0xFFFD};
}

bool is_control(char32_t code)
{
    return code < 0x20 || (code >= 0x7F && code <= 0x9F);
}

}  // namespace

std::string from_file_text(const std::string& bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t pos = 0; pos < bytes.size();) {
        const std::size_t length = sequence_length(bytes, pos);
        if (length > 0) {
            out.append(bytes, pos, length);
            pos += length;
            continue;
        }
        // Just one byte is consumed, so the next may still begin a valid sequence: E2 82 41
        // becomes U+00E2, U+201A and "A".
        const unsigned char byte = static_cast<unsigned char>(bytes[pos++]);
        append(out, from_code_page(byte));
    }
    return out;
}

std::string printable(const std::string& bytes)
{
    const std::string valid = from_file_text(bytes);
    std::string out;
    out.reserve(valid.size());
    for (std::size_t pos = 0; pos < valid.size();) {
        const std::size_t length = sequence_length(valid, pos);
        const char32_t code = code_point(valid, pos, length);
        // The test is on code points, not bytes, so C2 85 (U+0085) becomes a single question mark.
        if (is_control(code))
            out += '?';
        else
            out.append(valid, pos, length);
        pos += length;
    }
    return out;
}

std::string tag_text(const std::string& bytes)
{
    const std::string valid = from_file_text(bytes);
    std::string out;
    out.reserve(valid.size());
    bool space = false;  // a space or a line break waits to be written
    for (std::size_t pos = 0; pos < valid.size();) {
        const std::size_t length = sequence_length(valid, pos);
        const char32_t code = code_point(valid, pos, length);
        if (code == ' ' || code == '\t' || code == '\n' || code == '\r') {
            // The space is only noted here and written before the next kept character, so trailing
            // blanks vanish. Other control characters leave the flag alone: a tab, 0x01 and a
            // space between two letters still give one space.
            space = true;
        } else if (!is_control(code)) {
            if (space && !out.empty())
                out += ' ';
            space = false;
            out.append(valid, pos, length);
        }
        pos += length;
    }
    return out;
}

namespace {

// General category Cf of Unicode 15.0, as first and last code points.
constexpr char32_t kFormatRanges[][2] = {
    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
    {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},   {0x202A, 0x202E},
    {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},
    {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F}};

}  // namespace

bool is_format(char32_t code)
{
    // The ranges must stay sorted: the first one that ends at or after the code decides. 0x0606
    // stops at 0x061C, lies below its start and is no format character.
    for (const auto& range : kFormatRanges)
        if (code <= range[1])
            return code >= range[0];
    return false;
}

std::string without_format(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        // An invalid byte has length 0; counting it as 1 keeps the loop moving, and the byte is
        // copied unchanged.
        const std::size_t length = std::max<std::size_t>(sequence_length(text, pos), 1);
        if (length == 1 || !is_format(code_point(text, pos, length)))
            out.append(text, pos, length);
        pos += length;
    }
    return out;
}

std::string cut(const std::string& text, std::size_t max_bytes)
{
    if (text.size() <= max_bytes)
        return text;
    std::size_t end = max_bytes;
    // text[end] is the first byte left out. While it continues a character, that character would
    // be split, so the cut moves back to its lead byte: 61 C3 AB cut to 2 bytes leaves 61.
    while (end > 0 && continuation(static_cast<unsigned char>(text[end])))
        --end;
    return text.substr(0, end);
}

std::size_t length(const std::string& text)
{
    // Counts the bytes that start a character, so a combining mark counts as one more.
    std::size_t count = 0;
    for (char c : text)
        if (!continuation(static_cast<unsigned char>(c)))
            ++count;
    return count;
}

}  // namespace utf8

}  // namespace tonecast
