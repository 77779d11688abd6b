#pragma once

#include <string>

namespace tonecast {

// How one song of a batch ended.
enum class SongStatus { Pending, Converted, Skipped, Failed, Interrupted };

struct SongResult {
    SongStatus status = SongStatus::Pending;
    std::string error;  // for a failure: its cause, as the conversion printed it
};

// "converted", "skipped", "failed", "interrupted" or "pending".
const char* status_name(SongStatus status);

}  // namespace tonecast
