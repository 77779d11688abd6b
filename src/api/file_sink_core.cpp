/*
 * Writes float samples to a file by way of a FileWriter and an OutputTarget. After a successful
 * open, write scales and passes on the samples, and close or abandon ends the file. open_ is what
 * these calls test, so a core that failed to open refuses writes and has nothing to abandon.
 * Failures of the writer or target are reported through messages_, which both share.
 */
#include "api/file_sink_core.h"

#include <algorithm>

namespace tonecast {

namespace {

constexpr float to_writer_scale = 32768.0f;  // a power of two: exact
constexpr int piece_length = 16384;

}  // namespace

Status file_not_open()
{
    return Status(StatusCode::WriteFailed, "the output file is not open.");
}

FileSinkCore::FileSinkCore(std::string path, int only_channel, std::unique_ptr<FileWriter> writer)
    : path_(std::move(path)), only_channel_(only_channel), target_(path_), writer_(std::move(writer))
{
    writer_->set_message_sink(&messages_);
}

FileSinkCore::~FileSinkCore()
{
    abandon();
}

Status FileSinkCore::open(const StreamInfo& info)
{
    if (only_channel_ >= info.channel_count)
        return Status(StatusCode::InvalidArgument, "no such channel.");
    std::FILE* stream = target_.open(messages_);
    if (!stream)
        return messages_.failure(StatusCode::CannotOpenFile);
    // With only_channel_ at -1 the layout starts at channel 0 and holds every channel; with 2 it
    // starts at 2 and holds one.
    FileLayout layout;
    layout.channel_count = file_channels(info);
    layout.first_channel = std::max(0, only_channel_);
    layout.sample_format = info.sample_format;
    layout.sample_rate = info.sample_rate;
    layout.frames = info.frame_count;
    if (writer_->open(stream, path_, layout) != 0) {
        target_.discard();
        return messages_.failure(StatusCode::CannotOpenFile);
    }
    // One buffer per stream channel, even for a one-channel file, since write converts them all.
    buffers_.resize(static_cast<std::size_t>(info.channel_count));
    for (ChannelBuffer& buffer : buffers_)
        buffer.resize(piece_length);
    open_ = true;
    return {};
}

Status FileSinkCore::write(const float* const* channels, int frame_count)
{
    if (!open_)
        return file_not_open();
    for (int done = 0; done < frame_count;) {
        // 40000 frames go out as pieces of 16384, 16384 and 7232, so the buffers need not grow.
        const int piece = std::min(piece_length, frame_count - done);
        for (std::size_t c = 0; c < buffers_.size(); ++c) {
            float* out = buffers_[c].data();
            for (int i = 0; i < piece; ++i)
                out[i] = channels[c][done + i] * to_writer_scale;
        }
        if (writer_->write(buffers_.data(), piece) != 0)
            return messages_.failure(StatusCode::WriteFailed);
        done += piece;
    }
    return {};
}

Status FileSinkCore::close()
{
    if (!open_)
        return file_not_open();
    // Cleared first, so that the destructor's abandon cannot discard a file already committed.
    open_ = false;
    if (writer_->close() != 0) {
        target_.discard();
        return messages_.failure(StatusCode::WriteFailed);
    }
    if (target_.commit(messages_) != 0)
        return messages_.failure(StatusCode::WriteFailed);
    return {};
}

void FileSinkCore::abandon()
{
    if (!open_)
        return;
    open_ = false;
    writer_->abandon();
    target_.discard();
}

}  // namespace tonecast
