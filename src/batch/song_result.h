#pragma once

#include <memory>
#include <utility>

#include "common/conversion_error.h"

namespace tonecast {

class SongLoudness;

// How one song of a batch ended.
enum class SongStatus { Pending, Converted, Skipped, Failed, Interrupted };

struct SongResult {
    SongResult() = default;
    SongResult(SongStatus how, ConversionError why = {}, std::shared_ptr<const SongLoudness> measured = nullptr)
        : status(how), error(std::move(why)), loudness(std::move(measured))
    {
    }

    SongStatus status = SongStatus::Pending;
    ConversionError error;  // for a failure: its code and cause
    // A converted song's measured loudness, when its outputs carry gains:
    // kept for the album gain of its file.
    std::shared_ptr<const SongLoudness> loudness;
    // For a song whose end was found while it rendered: the seconds
    // recorded and why they end there ("loop", "silence", ...).
    double seconds = 0.0;
    const char* length_source = nullptr;
};

// "converted", "skipped", "failed", "interrupted" or "pending".
const char* status_name(SongStatus status);

}  // namespace tonecast
