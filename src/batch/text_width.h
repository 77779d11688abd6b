#pragma once

#include <cstddef>
#include <string>

namespace tonecast {

// How many terminal columns valid UTF-8 text takes: East Asian wide and
// fullwidth characters two, combining marks and zero-width characters
// none, every other character one.
namespace text_width {

std::size_t of(const std::string& text);

// The text cut to at most `columns` columns at a character boundary, with
// "…" as its last column when anything was cut.
std::string cut(const std::string& text, std::size_t columns);

}  // namespace text_width

}  // namespace tonecast
