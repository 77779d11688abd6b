#pragma once

#include <cstddef>
#include <string>

namespace tonecast {

// The texts of an .AY file are bytes in whatever code page their author
// used; file names, listings, manifests and tags need valid UTF-8. One rule
// for all of them: valid UTF-8 is kept, any other byte is read as
// Windows-1252. The texts were typed on PCs by the people who collected the
// tunes (the ZX Spectrum's own £ and © at 0x60 and 0x7F appear in none of
// the collection's files), and their only non-ASCII bytes are Western
// letters such as 0xEB, "ë" in both Latin-1 and Windows-1252; the latter
// also gives 0x80 to 0x9F the quotes, dashes and letters (€ Š œ …) that
// Windows put there instead of Latin-1's control codes.
namespace utf8 {

// Valid UTF-8 sequences are kept; every other byte is read as Windows-1252,
// whose five unassigned bytes (0x81 0x8D 0x8F 0x90 0x9D) become U+FFFD.
std::string from_file_text(const std::string& bytes);

// from_file_text for a tag: control characters (C0, DEL, C1) removed,
// every run of spaces, tabs and line breaks one space, none at either end.
std::string tag_text(const std::string& bytes);

// from_file_text with every control character (C0, DEL, C1) as '?', for a
// terminal, where it would act as a command.
std::string printable(const std::string& bytes);

// The longest prefix of valid UTF-8 text that holds at most max_bytes bytes
// and ends at a character boundary.
std::string cut(const std::string& text, std::size_t max_bytes);

// The number of characters of valid UTF-8 text, for aligning columns.
std::size_t length(const std::string& text);

// The length of the valid sequence at text[pos], or 0 when none starts there.
std::size_t sequence_length(const std::string& text, std::size_t pos);

// True for the format characters (Unicode 15's general category Cf): the
// bidirectional controls, zero-width characters, the soft hyphen, the byte
// order mark, tags... Invisible, and some reorder what follows them.
bool is_format(char32_t code);

// Valid UTF-8 text without its format characters.
std::string without_format(const std::string& text);

// The code point of the valid sequence of `length` bytes at text[pos].
char32_t code_point(const std::string& text, std::size_t pos, std::size_t length);

}  // namespace utf8

}  // namespace tonecast
