/*
 * Checks how a song's fields become a file name that is legal and short enough. Templates are
 * parsed once and then rendered with the fields of a song; the rules for fields, stems and whole
 * names are tested on their own below, since they deal with text taken from untrusted files. The
 * last test covers text meant for display, where control characters are marked instead of blanked.
 * Lengths are in bytes throughout, except for utf8::length.
 */
#include "batch/name_template.h"

#include <gtest/gtest.h>

#include <string>

#include "batch/file_name_rules.h"
#include "common/utf8_text.h"

namespace tonecast {

namespace {

NameFields some_song()
{
    NameFields fields;
    fields.stem = "Tune";
    fields.file = "Tune.ay";
    fields.song = 3;
    fields.songs = 12;
    fields.title = "In game";
    fields.author = "Someone";
    return fields;
}

TEST(NameTemplate, FillsEachField)
{
    // Doubled braces stand for one literal brace. In {{{song}}} the first pair gives an opening
    // brace, {song} gives 3 and the last pair gives the closing one. The number after the colon is
    // a minimum width filled with zeros, so 3 at width 04 is 0003.
    struct Case {
        const char* text;
        const char* name;
    } cases[] = {
        {NameTemplate::default_text, "Tune - 03 - In game"},
        {"{stem}", "Tune"},
        {"{file}", "Tune.ay"},
        {"{song}", "3"},
        {"{song:02}", "03"},
        {"{song:04} of {songs:03}", "0003 of 012"},
        {"{songs}", "12"},
        {"{author} - {title}", "Someone - In game"},
        {"{{{song}}}", "{3}"},
        {"a}}b{{c", "a}b{c"},
        {"  {title}  ", "In game"},  // spaces at either end of the name go
        {"plain", "plain"},
        {"é {title}", "é In game"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        NameTemplate name;
        std::string error;
        ASSERT_TRUE(NameTemplate::parse(c.text, name, error)) << error;
        EXPECT_EQ(name.render(some_song()), c.name);
    }
    // A template that was never parsed renders like default_text.
    EXPECT_EQ(NameTemplate().render(some_song()), "Tune - 03 - In game");
}

// An empty field takes the text that joins it with it, and nothing else.
TEST(NameTemplate, EmptyFieldsDropTheirJoiningText)
{
    // One joiner goes with the empty field, whichever side it stands on: of the two dashes around
    // an empty author in the middle, one stays to join stem and title. Brackets around a field are
    // not joiners and remain.
    struct Case {
        const char* text;
        const char* author;
        const char* name;
    } cases[] = {
        {"{author} - {title}", "", "In game"},
        {"{title} - {author}", "", "In game"},
        {"{stem} - {author} - {title}", "", "Tune - In game"},
        {"{author} - {title}", "Someone", "Someone - In game"},
        {"[{author}]", "", "[]"},
    };
    for (const Case& c : cases) {
        NameTemplate name;
        std::string error;
        ASSERT_TRUE(NameTemplate::parse(c.text, name, error)) << c.text;
        NameFields fields = some_song();
        fields.author = c.author;
        EXPECT_EQ(name.render(fields), c.name) << c.text;
    }
}

TEST(NameTemplate, RefusesBadTemplates)
{
    // The cases are unbalanced braces, unknown or wrongly cased fields, a width on a text field,
    // widths other than a zero and one digit from 1 to 9, path separators and other characters
    // Windows forbids in names, control characters, and a byte that is not UTF-8.
    for (const char* text : {"", "{", "}", "{stem", "stem}", "{nope}", "{Title}", "{title:02}", "{song:2}", "{song:00}",
                             "{song:010}", "{song:}", "a/{title}", "a\\b", "x:{song}", "{song}?", "*", "<{song}>",
                             "\"{song}\"", "a|b", "tab\there", "\x7f", "bad \xff byte"}) {
        SCOPED_TRACE(text);
        NameTemplate name;
        std::string error;
        EXPECT_FALSE(NameTemplate::parse(text, name, error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(name.render(some_song()), "Tune - 03 - In game");  // left as it was
    }
}

TEST(NameTemplate, EmptyTitleFallsBackToTheSongNumber)
{
    // Control characters count as blanks, so the last two titles are as empty as the first. The
    // number that stands in is unpadded, which is why the default name holds both 03 and 3.
    for (const char* title : {"", "   ", "\t\n", "\x01\x02"}) {
        NameFields fields = some_song();
        fields.title = title;
        EXPECT_EQ(NameTemplate().render(fields), "Tune - 03 - 3");
        NameTemplate only_title;
        std::string error;
        ASSERT_TRUE(NameTemplate::parse("{title}", only_title, error));
        EXPECT_EQ(only_title.render(fields), "3");
    }
    // A name with nothing left falls back too.
    NameFields fields = some_song();
    fields.author = "  ";
    NameTemplate only_author;
    std::string error;
    ASSERT_TRUE(NameTemplate::parse("{author}", only_author, error));
    EXPECT_EQ(only_author.render(fields), "3");
}

// What a hostile text of the file becomes as a field.
TEST(FileNameRules, FieldsAreSafe)
{
    // Only the leading run of dots is replaced: in ../../x the first two dots and both slashes
    // become underscores while the inner dots stay, giving ___.._x. Blanks are trimmed before that
    // rule applies, or the dot in "  .x" would slip through. Control characters turn into spaces,
    // which are not merged.
    struct Case {
        std::string text;
        std::string field;
    } cases[] = {
        {"../../x", "___.._x"},
        {"..", "__"},
        {".", "_"},
        {".hidden", "_hidden"},
        {"  .x", "_x"},
        {"a/b", "a_b"},
        {"a\\b", "a_b"},
        {"<>:\"|?*", "_______"},
        {"red\x1b[31m!", "red [31m!"},
        {"line\nnext\r", "line next"},
        {"\x7f" "del", "del"},
        {"c1 \xc2\x9b here", "c1   here"},       // U+009B, the C1 command introducer
        {"caf\xe9", "caf\xc3\xa9"},                 // Windows-1252 read as such
        {"\x80\x9f", "\xe2\x82\xac\xc5\xb8"},       // its 0x80 to 0x9F too: the euro sign, Y diaeresis
        {"\x81\x9d", "\xef\xbf\xbd\xef\xbf\xbd"},   // no character there: U+FFFD
        {"\xed\xa0\x80", "\xc3\xad\xc2\xa0\xe2\x82\xac"},  // a surrogate is no UTF-8: Windows-1252 bytes
        {"\xc0\xaf", "\xc3\x80\xc2\xaf"},            // nor an overlong '/'
        {"ok \xe2\x82\xac", "ok \xe2\x82\xac"},     // valid UTF-8 kept
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(file_names::safe_field(c.text), c.field);
    }
}

TEST(FileNameRules, FieldsAreCutAtACharacterBoundary)
{
    const std::string ascii(300, 'a');
    EXPECT_EQ(file_names::safe_field(ascii), std::string(200, 'a'));
    std::string euros;
    for (int i = 0; i < 100; ++i)
        euros += "\xe2\x82\xac";  // three bytes each: 66 whole ones fit in 200
    const std::string cut = file_names::safe_field(euros);
    EXPECT_EQ(cut.size(), 198u);
    // A character cut in half would make the text invalid UTF-8, and reading it again would change
    // it; coming back equal proves the cut is whole.
    EXPECT_EQ(utf8::from_file_text(cut), cut);
    // 300 Latin-1 bytes grow to 600 bytes of UTF-8 before the cut.
    const std::string latin(300, '\xe9');
    // Each byte becomes a two-byte character, so exactly 100 of them fill the 200 bytes.
    EXPECT_EQ(file_names::safe_field(latin).size(), 200u);
    // No space left at the end by the cut.
    EXPECT_EQ(file_names::safe_field(std::string(199, 'a') + "  b"), std::string(199, 'a'));
}

TEST(FileNameRules, StemsAvoidReservedDeviceNames)
{
    // The part before the first dot is compared with the device names, whatever its case, and the
    // underscore goes right after it: nul.x becomes nul_.x. A longer word such as CONSOLE, or prn
    // with more text before any dot, is left alone.
    struct Case {
        const char* stem;
        const char* safe;
    } cases[] = {
        {"CON", "CON_"},  {"con", "con_"},     {"nul.x", "nul_.x"}, {"Com1", "Com1_"}, {"lpt9", "lpt9_"},
        {"COM0", "COM0"}, {"CONSOLE", "CONSOLE"}, {"aux ", "aux_"},  {"prn - 01", "prn - 01"},
        {"..x", "__x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stem);
        EXPECT_EQ(file_names::safe_stem(c.stem), c.safe);
    }
}

TEST(FileNameRules, WholeNameFitsWithItsSuffixAndExtension)
{
    // The whole name may take 240 bytes, and only the stem is cut. With .wav that leaves 236 for
    // the stem; with " (12)" and ".1.wav", 11 bytes together, it leaves 229.
    const std::string stem(300, 'x');
    EXPECT_EQ(file_names::fit(stem, "", ".wav"), std::string(236, 'x') + ".wav");
    EXPECT_EQ(file_names::fit(stem, " (12)", ".1.wav"), std::string(229, 'x') + " (12).1.wav");
    EXPECT_EQ(file_names::fit("short", " (2)", ".wav"), "short (2).wav");
    std::string wide;
    for (int i = 0; i < 120; ++i)
        wide += "\xc3\xa9";  // two bytes each
    const std::string fitted = file_names::fit(wide, "", ".wav");
    EXPECT_EQ(fitted.size(), 236u + 4u);
    EXPECT_EQ(utf8::from_file_text(fitted), fitted);
    // One byte for the a and 117 characters of two bytes make 235; half of the next would fill
    // byte 236, so it is dropped.
    const std::string odd = file_names::fit("a" + wide, "", ".wav");  // the cut falls inside a character
    EXPECT_EQ(odd.size(), 235u + 4u);
    EXPECT_EQ(utf8::from_file_text(odd), odd);
}

TEST(Utf8Text, PrintableTextHasNoControlCharacter)
{
    // Each control character gives one question mark, also U+009B, which takes two bytes.
    EXPECT_EQ(utf8::printable("a\x1b[2Jb\x07\xc2\x9b" "c\x7f"), "a?[2Jb??c?");
    EXPECT_EQ(utf8::printable("caf\xe9"), "caf\xc3\xa9");
    // Counts characters, not bytes: these nine bytes are six characters.
    EXPECT_EQ(utf8::length("caf\xc3\xa9 \xe2\x82\xac"), 6u);
}

}  // namespace

}  // namespace tonecast
