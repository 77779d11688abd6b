#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tonecast {

// The names of the temporaries that outputs are written under until they
// are complete: ".NAME.tmp-PID-XXXXXX" beside NAME, with the writer's
// process id and six random letters or digits. NAME is cut (at a character
// boundary) where the whole would pass a folder entry's 255 bytes, so that
// a long output name still gets a temporary; the id lets a later run tell
// the temporaries of a run that was killed from a live run's.
namespace temporary_names {

// Everything before the random letters, for an output's file name (no folder).
std::string prefix(const std::string& file_name, std::uint64_t process_id);

constexpr std::size_t random_letters = 6;

// The writer's process id when entry is a temporary of file_name; nothing
// for any other entry.
std::optional<std::uint64_t> owner(const std::string& entry, const std::string& file_name);

}  // namespace temporary_names

}  // namespace tonecast
