#pragma once

#include <cstddef>
#include <string>

// The texts of an .AY file are bytes in whatever code page their author
// used; file names, listings and manifests need valid UTF-8.
namespace utf8 {

// Valid UTF-8 sequences are kept; every other byte is read as Latin-1
// (0xA0 to 0xFF), or becomes U+FFFD (0x80 to 0x9F, C1 controls there).
std::string from_file_text(const std::string& bytes);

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

// The code point of the valid sequence of `length` bytes at text[pos].
char32_t code_point(const std::string& text, std::size_t pos, std::size_t length);

}  // namespace utf8
