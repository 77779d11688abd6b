/*
 * Measures and shortens text by terminal columns, looked up in tables of code point ranges. Both
 * functions walk the bytes one UTF-8 sequence at a time and count a byte that starts none as one
 * column, so cut() agrees with the width that of() reports.
 */
#include "batch/text_width.h"

#include <algorithm>

#include "common/utf8_text.h"

namespace tonecast {

namespace text_width {

namespace {

struct Range {
    char32_t first;
    char32_t last;
};

// Wide and fullwidth blocks (Hangul, CJK, kana, fullwidth forms, emoji).
constexpr Range kWide[] = {{0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},
                           {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},
                           {0xFE30, 0xFE4F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F},
                           {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD}};
// Combining marks and zero-width characters.
constexpr Range kZero[] = {{0x0300, 0x036F}, {0x200B, 0x200F}, {0x20D0, 0x20FF}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}};

template <std::size_t N>
bool in(const Range (&ranges)[N], char32_t code)
{
    for (const Range& range : ranges)
        if (code >= range.first && code <= range.last)
            return true;
    return false;
}

std::size_t columns_of(char32_t code)
{
    // Zero width is tested first, so a code point in both tables would take no column.
    return in(kZero, code) ? 0 : in(kWide, code) ? 2 : 1;
}

}  // namespace

std::size_t of(const std::string& text)
{
    std::size_t width = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t length = utf8::sequence_length(text, pos);
        if (length == 0) {
            ++width;
            ++pos;
            continue;
        }
        width += columns_of(utf8::code_point(text, pos, length));
        pos += length;
    }
    return width;
}

std::string cut(const std::string& text, std::size_t columns)
{
    if (of(text) <= columns)
        return text;
    // Without this return, columns - 1 below would wrap to the largest size_t and nothing would be
    // cut.
    if (columns == 0)
        return {};
    std::string out;
    std::size_t width = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t length = std::max<std::size_t>(1, utf8::sequence_length(text, pos));
        const std::size_t next = utf8::sequence_length(text, pos) ? columns_of(utf8::code_point(text, pos, length)) : 1;
        // One column stays free for the ellipsis. Three wide characters cut to 4 columns: the
        // first gives 2, the second would give 4 > 3, so one character and the ellipsis remain, 3
        // columns.
        if (width + next > columns - 1)
            break;
        out.append(text, pos, length);
        width += next;
        pos += length;
    }
    return out + "\xe2\x80\xa6";
}

}  // namespace text_width

}  // namespace tonecast
