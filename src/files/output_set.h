#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "common/conversion_error.h"
#include "common/enums.h"
#include "files/output_target.h"
#include "writers/file_writer.h"

namespace tonecast {

class MessageSink;
class SampleSink;

// The output files of one conversion, written so that each is either
// complete under its own name or not there at all: regular files under
// temporaries beside their final names (OutputTarget), renamed only when
// every one closed cleanly, removed after any failure; devices and FIFOs
// written directly. One file holds every channel, or each of several names
// one channel, the block's first for the first name.
class OutputSet {
public:
    // A new writer for one file (WAV, FLAC...), set up with everything but
    // the stream and the layout, which open gives it.
    using MakeWriter = std::function<std::unique_ptr<FileWriter>()>;

    OutputSet(std::vector<std::string> names, int channel_count, MessageSink& messages);
    ~OutputSet();  // abandons and removes whatever was not committed
    OutputSet(const OutputSet&) = delete;
    OutputSet& operator=(const OutputSet&) = delete;

    int channels_per_file() const;

    // How a link at each name is taken, by the order of the names (Follow
    // for any not given); set before open.
    void set_links(std::vector<OutputTarget::Links> rules);
    // Each file's data and its folder's entry go to the disk before commit
    // returns (off by default).
    void set_sync(bool on);
    // Before each file opens, the temporaries that killed runs left for its
    // name are removed (off by default: a batch sweeps each folder once).
    void set_reclaim(bool on);

    // 0 when the recording fits a WAV file's data chunk (4 GiB), or -1
    // after "Error: recording too long for a WAV file (4 GiB limit).".
    int check_wav_size(int64_t frames, SampleFormat format);
    // Opens every file in order and its writer on it: 0, or -1 after a
    // message at the first file that failed.
    int open(const MakeWriter& make, SampleFormat format, double sample_rate, int64_t frames);
    // The writers, in the order of the names, for the renderer.
    std::vector<SampleSink*> sinks() const;
    // With sync on: starts writing what the files hold so far to the disk,
    // while the rendering goes on (call it every few megabytes).
    void start_writeback() const;
    // After a result of 0 closes every writer until one fails; otherwise,
    // or after that one, abandons them. Returns the result then.
    int close_files(int result);
    // After a result of 0 moves every temporary to its final name until one
    // fails; otherwise, or after that one, removes them. Returns the result then.
    int commit(int result);

    // The first failure of the set or of its writers; none while all went well.
    const ConversionError& last_error() const;
    // The system's reason for the set's own first failure (a file that
    // could not be created, renamed or synced), when it gave one.
    const std::error_code& system_reason() const { return reason; }

private:
    int fail(const ConversionError& error);
    int fail(const OutputTarget& target);
    int open_files(const MakeWriter& make, SampleFormat format, double sample_rate, int64_t frames);
    int commit_files(int result);

    std::vector<std::string> names;
    int channel_count;
    MessageSink& messages;
    std::vector<OutputTarget> targets;
    std::vector<std::unique_ptr<FileWriter>> writers;
    std::vector<OutputTarget::Links> links;
    bool sync = false;
    bool reclaim = false;
    ConversionError error;
    std::error_code reason;
};

}  // namespace tonecast
