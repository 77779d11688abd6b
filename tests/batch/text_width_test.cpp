#include "batch/text_width.h"

#include <gtest/gtest.h>

#include <string>

namespace tonecast {

namespace {

TEST(TextWidth, WideCharactersTakeTwoColumnsAndMarksNone)
{
    struct Case {
        const char* text;
        std::size_t width;
    } cases[] = {
        {"abc", 3},
        {"Ra\xc3\xabl", 4},                            // ë: one
        {"\xe6\x97\xa5\xe6\x9c\xac", 4},              // 日本: two each
        {"e\xcc\x81", 1},                              // e + combining acute
        {"\xef\xbc\xa1", 2},                           // fullwidth A
        {"\xe2\x99\xaa", 1},                           // ♪ is narrow
    };
    for (const Case& c : cases)
        EXPECT_EQ(text_width::of(c.text), c.width) << c.text;
}

TEST(TextWidth, CutsAtACharacterWithAnEllipsis)
{
    EXPECT_EQ(text_width::cut("abcdef", 6), "abcdef");
    EXPECT_EQ(text_width::cut("abcdef", 4), "abc\xe2\x80\xa6");
    // A wide character that would pass the limit is left out whole.
    EXPECT_EQ(text_width::cut("a\xe6\x97\xa5\xe6\x9c\xac", 4), "a\xe6\x97\xa5\xe2\x80\xa6");
    EXPECT_EQ(text_width::of(text_width::cut("a\xe6\x97\xa5\xe6\x9c\xac", 4)), 4u);
}

}  // namespace

}  // namespace tonecast
