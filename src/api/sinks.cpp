/*
 * Implements three sinks for the same open, write and close calls: samples kept in memory, a WAV
 * file, and the bytes of a WAV file in memory. The WAV file sink works through a FileSinkCore with
 * a WavWritter. The memory sink runs that file sink on a temporary file, then reads the file back
 * at close. In both, file_ is set while a recording is open and empty otherwise.
 */
#include "tonecast/sinks.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "api/captured_text.h"
#include "api/file_sink_core.h"
#include "writers/wav_writter.h"

namespace tonecast {

Status BufferSink::open(const StreamInfo& info)
{
    // Replaces the samples of an earlier recording, while write appends to the end of each
    // channel.
    samples_.assign(static_cast<std::size_t>(info.channel_count), {});
    // The frame count serves as a reservation, not a limit; a negative one counts as 0.
    for (std::vector<float>& channel : samples_)
        channel.reserve(static_cast<std::size_t>(std::max<int64_t>(0, info.frame_count)));
    sample_rate_ = info.sample_rate;
    return {};
}

Status BufferSink::write(const float* const* channels, int frame_count)
{
    for (std::size_t c = 0; c < samples_.size(); ++c)
        samples_[c].insert(samples_[c].end(), channels[c], channels[c] + frame_count);
    return {};
}

struct WavFileSink::File : FileSinkCore {
    File(const std::string& path, int only_channel)
        : FileSinkCore(path, only_channel, std::unique_ptr<FileWriter>(new WavWritter()))
    {
    }
};

WavFileSink::WavFileSink(std::string path, int only_channel) : path_(std::move(path)), only_channel_(only_channel) {}

WavFileSink::~WavFileSink()
{
    abandon();
}

Status WavFileSink::open(const StreamInfo& info)
{
    abandon();
    file_.reset(new File(path_, only_channel_));
    // Worked out in 64 bits and before the core's open, so a recording that is too long is refused
    // without starting the writer. Two channels at 2 bytes a sample make 4000 bytes for 1000
    // frames.
    const uint64_t bytes = static_cast<uint64_t>(std::max<int64_t>(0, info.frame_count)) *
                           static_cast<uint64_t>(file_->file_channels(info) *
                                                 WavWritter::get_bytes_per_sample(info.sample_format));
    Status status = bytes > WavWritter::kMaxDataSize
                        ? Status(StatusCode::TooLong, "recording too long for a WAV file (4 GiB limit).")
                        : file_->open(info);
    if (!status)
        file_.reset();
    return status;
}

Status WavFileSink::write(const float* const* channels, int frame_count)
{
    return write_to(file_.get(), channels, frame_count);
}

Status WavFileSink::close()
{
    return close_and_release(file_);
}

void WavFileSink::abandon()
{
    file_.reset();  // the core abandons what it has open
}

// The bytes go through a file of their own in the system's temporary
// folder, so that they are exactly those of a WAV file on disk.
struct WavMemorySink::File {
    // The same name serves the sink that writes the file and the later reading and removal.
    explicit File(const std::string& name) : path(name), sink(name) {}
    std::string path;
    WavFileSink sink;
};

WavMemorySink::WavMemorySink() = default;

WavMemorySink::~WavMemorySink()
{
    abandon();
}

namespace {

std::string unique_temporary_name()
{
    static std::atomic<unsigned> counter{0};
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    // The counter tells apart names made within the same clock tick, and being atomic it does so
    // between threads too.
    const std::string name = "tonecast-" + std::to_string(ticks) + "-" + std::to_string(counter++) + ".wav";
    return ((error ? std::filesystem::path(".") : folder) / name).string();
}

}  // namespace

Status WavMemorySink::open(const StreamInfo& info)
{
    abandon();
    bytes_.clear();
    file_.reset(new File(unique_temporary_name()));
    Status status = file_->sink.open(info);
    if (!status)
        file_.reset();
    return status;
}

Status WavMemorySink::write(const float* const* channels, int frame_count)
{
    if (!file_)
        return Status(StatusCode::WriteFailed, "the WAV file is not open.");
    return file_->sink.write(channels, frame_count);
}

Status WavMemorySink::close()
{
    if (!file_)
        return Status(StatusCode::WriteFailed, "the WAV file is not open.");
    Status status = file_->sink.close();
    // Read back after a successful close, since the file takes its final name at that point.
    if (status) {
        std::ifstream in(file_->path, std::ios::binary);
        bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // A file that cannot be opened sets the fail bit without the end-of-file bit, and so ends
        // as WriteFailed.
        if (!in.good() && !in.eof())
            status = Status(StatusCode::WriteFailed, "cannot read the WAV file back.");
    }
    // Removal runs after success and failure alike; its own error is dropped and leaves status as
    // it was.
    std::error_code error;
    std::filesystem::remove(file_->path, error);
    file_.reset();
    return status;
}

void WavMemorySink::abandon()
{
    if (file_)
        file_->sink.abandon();
    file_.reset();
}

}  // namespace tonecast
