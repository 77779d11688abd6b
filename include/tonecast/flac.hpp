#pragma once

// FLAC files, in a build with libFLAC only: the library tonecast_flac
// (target tonecast::flac), which defines TONECAST_HAVE_FLAC for its users.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tonecast/sinks.hpp"

namespace tonecast {

// A FLAC file of the settings' 16- or 24-bit format (the integers a WAV file
// of that format holds), with Vorbis comments, written under a temporary
// name beside its own like WavFileSink.
class FlacFileSink final : public Sink {
public:
    using Comments = std::vector<std::pair<std::string, std::string>>;

    // level: libFLAC's compression level, 0 to 8.
    explicit FlacFileSink(std::string path, int level = 5, Comments comments = {});
    ~FlacFileSink() override;
    FlacFileSink(const FlacFileSink&) = delete;
    FlacFileSink& operator=(const FlacFileSink&) = delete;

    Status open(const StreamInfo& info) override;
    Status write(const float* const* channels, int frame_count) override;
    Status close() override;
    void abandon() override;

private:
    struct File;
    std::string path_;
    int level_;
    Comments comments_;
    std::unique_ptr<File> file_;
};

}  // namespace tonecast
