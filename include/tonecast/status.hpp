#pragma once

#include <string>
#include <utility>

namespace tonecast {

// What went wrong, as a value a program can act on. The numbers are those
// of the C API's TONECAST_E_* constants.
enum class StatusCode : int {
    Ok = 0,
    InvalidArgument = 1,   // a setting out of its range, a null pointer, a bad song index
    CannotOpenFile = 2,    // an input or output file that cannot be opened, read or written
    InvalidFile = 3,       // not a well-formed .AY file
    SongOutOfRange = 4,    // the song asked for (or the file's main song) is not in the file
    CannotStart = 5,       // the player never wrote a sound port: no machine found
    SkipPastEnd = 6,       // the skipped time is past the song's stated end
    TooLong = 7,           // the recording does not fit the output format (4 GiB for WAV)
    WriteFailed = 8,       // a sink failed while writing
    Cancelled = 9,         // the cancel flag was set
    NotSupported = 10,     // not built into this library (FLAC without libFLAC)
    NoFile = 11,           // a call that needs an opened file came before one
};

// Ok, or a failure with its code and the message that `tonecast` prints for
// it (without the "Error: " in front and the line end).
class Status {
public:
    Status() = default;
    Status(StatusCode code, std::string message) : code_(code), message_(std::move(message)) {}

    bool ok() const { return code_ == StatusCode::Ok; }
    explicit operator bool() const { return ok(); }
    StatusCode code() const { return code_; }
    const std::string& message() const { return message_; }

private:
    StatusCode code_ = StatusCode::Ok;
    std::string message_;
};

// A short generic text for a code ("cancelled"), for a status without its own message.
const char* status_text(StatusCode code);

}  // namespace tonecast
