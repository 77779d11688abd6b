/*
 * Maps each status code to a fixed English text. The strings are literals, so callers may keep the
 * pointer and must not free it.
 */
#include "tonecast/status.hpp"

namespace tonecast {

const char* status_text(StatusCode code)
{
    switch (code) {
    case StatusCode::Ok: return "no error";
    case StatusCode::InvalidArgument: return "invalid argument";
    case StatusCode::CannotOpenFile: return "cannot open file";
    case StatusCode::InvalidFile: return "not a valid .AY file";
    case StatusCode::SongOutOfRange: return "song index out of range";
    case StatusCode::CannotStart: return "cannot start emulation correctly";
    case StatusCode::SkipPastEnd: return "skip time is too long, out of the song";
    case StatusCode::TooLong: return "recording too long for the output format";
    case StatusCode::WriteFailed: return "write failed";
    case StatusCode::Cancelled: return "interrupted";
    case StatusCode::NotSupported: return "not supported by this build";
    case StatusCode::NoFile: return "no file opened";
    }
    // Reached by a value without a case, such as an integer cast to StatusCode. With no default
    // label, compilers that check enum switches can warn of a code added without its text.
    return "unknown error";
}

}  // namespace tonecast
