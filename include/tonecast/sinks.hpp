#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tonecast/settings.hpp"
#include "tonecast/status.hpp"

namespace tonecast {

// What a render hands its sinks before the first sample.
struct StreamInfo {
    int channel_count = 0;         // 1, 2 or 3 (see channel_count(MixMode))
    double sample_rate = 0.0;      // Hz
    SampleFormat sample_format = SampleFormat::Int16;
    int64_t frame_count = 0;       // samples per channel that will be written
};

// Where a render's samples go: open once, write blocks of float samples
// (full scale 1.0, one array per channel), then close; abandon instead of
// close when the render failed. A sink that fails returns its status and
// the render stops.
class Sink {
public:
    virtual ~Sink() = default;
    virtual Status open(const StreamInfo& info) = 0;
    virtual Status write(const float* const* channels, int frame_count) = 0;
    virtual Status close() = 0;
    virtual void abandon() {}
};

// Keeps every sample in memory, one array per channel.
class BufferSink final : public Sink {
public:
    Status open(const StreamInfo& info) override;
    Status write(const float* const* channels, int frame_count) override;
    Status close() override { return {}; }

    int channel_count() const { return static_cast<int>(samples_.size()); }
    const std::vector<float>& channel(int index) const { return samples_[static_cast<std::size_t>(index)]; }
    double sample_rate() const { return sample_rate_; }

private:
    std::vector<std::vector<float>> samples_;
    double sample_rate_ = 0.0;
};

// A WAV file of the settings' sample format, holding every channel (or the
// one channel given), with the bytes that `tonecast` writes. It is written
// under a temporary name beside its own and takes the name only at close; a
// device or FIFO is written directly.
class WavFileSink final : public Sink {
public:
    explicit WavFileSink(std::string path, int only_channel = -1);
    ~WavFileSink() override;
    WavFileSink(const WavFileSink&) = delete;
    WavFileSink& operator=(const WavFileSink&) = delete;

    Status open(const StreamInfo& info) override;
    Status write(const float* const* channels, int frame_count) override;
    Status close() override;
    void abandon() override;

private:
    struct File;
    std::string path_;
    int only_channel_;
    std::unique_ptr<File> file_;
};

// The same file's bytes in memory, for a program that stores or sends them itself.
class WavMemorySink final : public Sink {
public:
    WavMemorySink();
    ~WavMemorySink() override;
    WavMemorySink(const WavMemorySink&) = delete;
    WavMemorySink& operator=(const WavMemorySink&) = delete;

    Status open(const StreamInfo& info) override;
    Status write(const float* const* channels, int frame_count) override;
    Status close() override;
    void abandon() override;

    // The whole file, once closed.
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    struct File;
    std::unique_ptr<File> file_;
    std::vector<uint8_t> bytes_;
};

}  // namespace tonecast
