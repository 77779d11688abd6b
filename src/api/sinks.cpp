#include "tonecast/sinks.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "api/captured_text.h"
#include "common/channel_buffer.h"
#include "files/output_target.h"
#include "wav/wav_writter.h"

namespace tonecast {

namespace {

constexpr float to_wav_scale = 32768.0f;  // a power of two: exact
constexpr int piece_length = 16384;

}  // namespace

Status BufferSink::open(const StreamInfo& info)
{
    samples_.assign(static_cast<std::size_t>(info.channel_count), {});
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

struct WavFileSink::File {
    explicit File(const std::string& path) : target(path) { writer.set_message_sink(&messages); }
    CapturedText messages;
    OutputTarget target;
    WavWritter writer;
    std::vector<ChannelBuffer> buffers;
};

WavFileSink::WavFileSink(std::string path, int only_channel) : path_(std::move(path)), only_channel_(only_channel) {}

WavFileSink::~WavFileSink()
{
    abandon();
}

Status WavFileSink::open(const StreamInfo& info)
{
    abandon();
    if (only_channel_ >= info.channel_count)
        return Status(StatusCode::InvalidArgument, "no such channel.");
    const int file_channels = only_channel_ >= 0 ? 1 : info.channel_count;
    const uint64_t bytes = static_cast<uint64_t>(std::max<int64_t>(0, info.frame_count)) *
                           static_cast<uint64_t>(file_channels * WavWritter::get_bytes_per_sample(info.sample_format));
    if (bytes > WavWritter::kMaxDataSize)
        return Status(StatusCode::TooLong, "recording too long for a WAV file (4 GiB limit).");

    file_.reset(new File(path_));
    std::FILE* stream = file_->target.open(file_->messages);
    if (!stream) {
        Status status = file_->messages.failure(StatusCode::CannotOpenFile);
        file_.reset();
        return status;
    }
    if (file_->writer.open(stream, path_.c_str(), file_channels, std::max(0, only_channel_), info.sample_format,
                           info.sample_rate, info.frame_count) != 0) {
        Status status = file_->messages.failure(StatusCode::CannotOpenFile);
        abandon();
        return status;
    }
    file_->buffers.resize(static_cast<std::size_t>(info.channel_count));
    for (ChannelBuffer& buffer : file_->buffers)
        buffer.resize(piece_length);
    return {};
}

Status WavFileSink::write(const float* const* channels, int frame_count)
{
    if (!file_)
        return Status(StatusCode::WriteFailed, "the WAV file is not open.");
    for (int done = 0; done < frame_count;) {
        const int piece = std::min(piece_length, frame_count - done);
        for (std::size_t c = 0; c < file_->buffers.size(); ++c) {
            float* out = file_->buffers[c].data();
            for (int i = 0; i < piece; ++i)
                out[i] = channels[c][done + i] * to_wav_scale;
        }
        if (file_->writer.write(file_->buffers.data(), piece) != 0)
            return file_->messages.failure(StatusCode::WriteFailed);
        done += piece;
    }
    return {};
}

Status WavFileSink::close()
{
    if (!file_)
        return Status(StatusCode::WriteFailed, "the WAV file is not open.");
    Status status;
    if (file_->writer.close() != 0 || file_->target.commit(file_->messages) != 0)
        status = file_->messages.failure(StatusCode::WriteFailed);
    if (!status)
        abandon();
    file_.reset();
    return status;
}

void WavFileSink::abandon()
{
    if (!file_)
        return;
    file_->writer.abandon();
    file_->target.discard();
    file_.reset();
}

// The bytes go through a file of their own in the system's temporary
// folder, so that they are exactly those of a WAV file on disk.
struct WavMemorySink::File {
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
    if (status) {
        std::ifstream in(file_->path, std::ios::binary);
        bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof())
            status = Status(StatusCode::WriteFailed, "cannot read the WAV file back.");
    }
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
