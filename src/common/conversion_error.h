#pragma once

#include <string>

namespace tonecast {

class MessageSink;

// Why a step of a conversion failed, for a caller that acts on the cause
// rather than reading the printed line.
enum class ErrorCode {
    None,
    CannotReadInput,     // the .AY file could not be read
    InvalidInput,        // it is not a valid .AY file
    SongOutOfRange,      // the chosen song is not in the file
    CannotStart,         // the machine could not start the song
    SkipTooLong,         // the skip passes the song's stated end
    RecordingTooLong,    // the recording passes a WAV file's 4 GiB
    CannotOpenOutput,    // an output file could not be created
    CannotWriteHeader,   // a WAV header could not be written or checked
    CannotWriteSamples,  // samples could not be written
    CannotEncode,        // the FLAC encoder refused or failed
    CannotCloseOutput,   // an output file did not close cleanly
    CannotReplaceOutput,  // a finished temporary could not take its final name
    CannotCreateFolder,   // an output's folder could not be made
    Silent                // the song never sounds within its planned length
};

// A failure as a value: its code and its cause as the message line states
// it, without the "Error: " before it and the end of the line.
struct ConversionError {
    ErrorCode code = ErrorCode::None;
    std::string message;

    explicit operator bool() const { return code != ErrorCode::None; }
};

// Prints the error's line, "Error: " + message + ending, on the sink: the
// endings differ between the library's lines (".\n", "\n", " \n").
void print_error(MessageSink& messages, const ConversionError& error, const char* ending);

}  // namespace tonecast
