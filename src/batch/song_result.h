#pragma once

#include <memory>

#include "common/conversion_error.h"

namespace tonecast {

class SongLoudness;

// How one song of a batch ended.
enum class SongStatus { Pending, Converted, Skipped, Failed, Interrupted };

struct SongResult {
    SongStatus status = SongStatus::Pending;
    ConversionError error;  // for a failure: its code and cause
    // A converted song's measured loudness, when its outputs carry gains:
    // kept for the album gain of its file.
    std::shared_ptr<const SongLoudness> loudness;
};

// "converted", "skipped", "failed", "interrupted" or "pending".
const char* status_name(SongStatus status);

}  // namespace tonecast
