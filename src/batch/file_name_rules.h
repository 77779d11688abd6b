#pragma once

#include <cstddef>
#include <string>

namespace tonecast {

// What makes a name safe on every common file system (ext4, NTFS, FAT,
// APFS, SMB shares): valid UTF-8, none of the separators / and \, none of
// <>:"|?*, no control character and no format character (U+202E and its
// kin would show a name reversed, zero-width ones hide in it), no name that starts with a dot (".",
// ".." and hidden files alike), none of the device names that Windows
// reserves, and short enough that the temporary written beside an output
// (".NAME.tmp-XXXXXX") still fits a 255-byte name.
namespace file_names {

constexpr std::size_t max_field_bytes = 200;
constexpr std::size_t max_name_bytes = 240;

// A text of the .AY file made safe as one part of a name: the forbidden
// characters become '_', control characters spaces, format characters go,
// the spaces at either end go, leading dots become '_', and it is cut to
// max_field_bytes.
std::string safe_field(const std::string& text);

// True when text written by the user into a name holds no forbidden or
// control character (it is taken as it is, so it must be safe already).
bool is_safe_literal(const std::string& text);

// Whole-name rules on a stem joined from safe parts: format characters
// (of the literals too) and spaces at either end go, leading dots become
// '_', and a stem whose part before its first dot is a reserved device
// name (CON, NUL, COM1, ...) gets a '_' there.
std::string safe_stem(const std::string& stem);

// stem + suffix + extension, the stem cut at a character boundary so that
// the whole name holds at most max_name_bytes bytes.
std::string fit(const std::string& stem, const std::string& suffix, const std::string& extension);

}  // namespace file_names

}  // namespace tonecast
