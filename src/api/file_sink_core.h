#pragma once

#include <memory>
#include <string>
#include <vector>

#include "api/captured_text.h"
#include "common/channel_buffer.h"
#include "files/output_target.h"
#include "tonecast/sinks.hpp"
#include "writers/file_writer.h"

namespace tonecast {

// What the public file sinks share: a safe output target (a temporary that
// takes the final name at close), a writer in some container on it, and the
// conversion of the public samples back to the writers' 16-bit scale.
class FileSinkCore {
public:
    FileSinkCore(std::string path, int only_channel, std::unique_ptr<FileWriter> writer);
    ~FileSinkCore();
    FileSinkCore(const FileSinkCore&) = delete;
    FileSinkCore& operator=(const FileSinkCore&) = delete;

    CapturedText& messages() { return messages_; }
    // Files of one channel hold only_channel's samples; others every channel.
    int file_channels(const StreamInfo& info) const { return only_channel_ >= 0 ? 1 : info.channel_count; }
    Status open(const StreamInfo& info);
    Status write(const float* const* channels, int frame_count);
    Status close();
    void abandon();

private:
    std::string path_;
    int only_channel_;
    CapturedText messages_;
    OutputTarget target_;
    std::unique_ptr<FileWriter> writer_;
    std::vector<ChannelBuffer> buffers_;
    bool open_ = false;
};

// A public file sink's calls on its core, which exists only from open to
// close: before or after, they fail as a file that is not open.
Status file_not_open();

inline Status write_to(FileSinkCore* core, const float* const* channels, int frame_count)
{
    return core ? core->write(channels, frame_count) : file_not_open();
}

template <typename Core>
Status close_and_release(std::unique_ptr<Core>& core)
{
    if (!core)
        return file_not_open();
    Status status = core->close();
    core.reset();
    return status;
}

}  // namespace tonecast
