/*
 * Gives each status a fixed word for output; a value outside the enum also yields "pending".
 */
#include "batch/song_result.h"

namespace tonecast {

const char* status_name(SongStatus status)
{
    switch (status) {
    case SongStatus::Pending: return "pending";
    case SongStatus::Converted: return "converted";
    case SongStatus::Skipped: return "skipped";
    case SongStatus::Failed: return "failed";
    case SongStatus::Interrupted: return "interrupted";
    }
    return "pending";
}

}  // namespace tonecast
