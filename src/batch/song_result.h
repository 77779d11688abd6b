#pragma once

#include "common/conversion_error.h"

namespace tonecast {

// How one song of a batch ended.
enum class SongStatus { Pending, Converted, Skipped, Failed, Interrupted };

struct SongResult {
    SongStatus status = SongStatus::Pending;
    ConversionError error;  // for a failure: its code and cause
    // For a song whose end was found while it rendered: the seconds
    // recorded and why they end there ("loop", "silence", ...).
    double seconds = 0.0;
    const char* length_source = nullptr;
};

// "converted", "skipped", "failed", "interrupted" or "pending".
const char* status_name(SongStatus status);

}  // namespace tonecast
