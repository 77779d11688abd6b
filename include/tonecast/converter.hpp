#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tonecast/progress_listener.hpp"
#include "tonecast/settings.hpp"
#include "tonecast/sinks.hpp"
#include "tonecast/status.hpp"

namespace tonecast {

// One song of an opened file, as the file states it.
struct SongEntry {
    std::string title;
    std::string author;          // the file's author: .AY files name one for all songs
    int length_frames = 0;       // interrupt periods; 0 when the file gives no length
    int fade_frames = 0;
};

// An opened file's texts and songs.
struct FileInfo {
    std::string author;
    std::string misc;
    int main_song = 0;           // 0-based, as the file states it (it may lie beyond the songs)
    std::vector<SongEntry> songs;
};

// The times of one render, settled from the song and the settings.
struct RenderPlan {
    int song = 0;                 // 0-based
    double song_seconds = 0.0;    // the stated length at the interrupt rate; 0 when none
    double skip_seconds = 0.0;
    double record_seconds = 0.0;
    int64_t skip_frames = 0;      // at the output rate
    int64_t record_frames = 0;
    int channel_count = 0;        // of the mix; with split channels the render's StreamInfo tells
};

// Converts the songs of one .AY file. It owns its emulated machine (about
// 400 KB, allocated once here); one converter is used by one thread at a
// time, and converters share nothing, so threads may each have their own.
//
// Call order: open_file or open_memory (again at any time, for another
// file), then any of file(), plan() and render() as often as wanted; each
// render starts its song afresh. Calls that need a file before one was
// opened successfully return StatusCode::NoFile.
//
// Nothing here prints: every failure comes back as a Status, with the
// message that `tonecast` prints for it.
class Converter {
public:
    Converter();
    ~Converter();
    Converter(Converter&&) noexcept;
    Converter& operator=(Converter&&) noexcept;
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    Status open_file(const std::string& path);
    Status open_memory(const uint8_t* data, std::size_t size);

    // The opened file; empty before one is opened.
    const FileInfo& file() const;

    // The song the settings choose and the times of its recording.
    Status plan(const ConversionSettings& settings, RenderPlan& plan) const;

    // The machine the settings' song plays on, found by starting it as a
    // render would: "zx", "zx-beeper", "zx-turbosound", "cpc", "zcpc" or
    // "sam"; CannotStart when no machine is found.
    Status machine(const ConversionSettings& settings, std::string& word) const;

    // Starts the settings' song on a freshly reset machine and renders its
    // skipped and recorded time into every sink (opened with the stream's
    // format first, then closed, or abandoned after a failure). progress and
    // cancel may be null; cancel is checked between blocks of about 16384
    // samples and may be set from another thread.
    Status render(const ConversionSettings& settings, const std::vector<Sink*>& sinks,
                  ProgressListener* progress = nullptr, const std::atomic<bool>* cancel = nullptr);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tonecast
