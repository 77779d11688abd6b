#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "collection/opus_tags_patch.h"
#include "common/channel_buffer.h"
#include "convert/sample_sink.h"

namespace tonecast {

class MessageSink;

// Writes one Ogg Opus file through libopusenc: one or two channels taken
// from a run of consecutive channel buffers, rendered at 48 kHz (Opus's own
// rate, so that nothing resamples them again), held within full scale as
// the integer formats hold them, and Vorbis comments with the tags. Every
// page goes through the caller's stream. The encoder picks no random
// stream serial number: the same song and tags give the same bytes. In a
// build without libopusenc, open fails.
class OpusWriter final : public SampleSink {
public:
    using Comments = std::vector<std::pair<std::string, std::string>>;

    static constexpr double kSampleRate = 48000.0;
    static constexpr int kDefaultBitrate = 160000;
    // What libopus takes for one or two channels, in bits per second.
    static constexpr int kMinBitrate = 6000;
    static constexpr int kMaxBitrate = 512000;
    // Room in the tags header for comments added at close.
    static constexpr int kCommentPadding = 512;

    OpusWriter();
    ~OpusWriter() override;
    OpusWriter(const OpusWriter&) = delete;
    OpusWriter& operator=(const OpusWriter&) = delete;

    // Whether this build can write Opus at all.
    static bool available();

    void set_message_sink(MessageSink* sink) { messages = sink; }
    // Called at close, once every sample is encoded: comments put into the
    // tags header in place of its padding (OpusTagsPatch), through a
    // seekable stream; close fails when they do not fit.
    void set_closing_comments(std::function<Comments()> provider) { closing_comments = std::move(provider); }

    // Takes the stream, which close or abandon closes. 0, or -1 after a
    // message (the stream closed). The comments are written in order, except
    // ReplayGain ones (REPLAYGAIN_*): Ogg Opus players read R128_TRACK_GAIN
    // and R128_ALBUM_GAIN instead (GainTags::r128), and a file with both
    // would have two gains applied by some players.
    int open(std::FILE* stream, const std::string& name, int channel_count, int first_channel, double sample_rate,
             int bitrate, const Comments& comments);
    int write(const ChannelBuffer* channels, int count) override;
    // Ends the stream (the last pages, then the file's own close): 0, or -1
    // after a message when any write of the song failed.
    int close();
    // Closes the file as it stands, for an output being thrown away.
    void abandon();
    bool is_open() const { return file != nullptr; }

    // libopusenc's callbacks, on the writer's own stream.
    bool write_bytes(const unsigned char* bytes, std::size_t length);
    bool flush();

private:
    void release();
    int fail(const char* why);
    // The closing comments into the tags page already written: true, or
    // false after a message.
    bool write_closing_comments();

    std::FILE* file = nullptr;
    std::string file_name;
    // libopusenc's encoder and comments, kept out of this header.
    struct Codec;
    Codec* codec = nullptr;
    int channel_count = 0;
    int first_channel = 0;
    bool write_failed = false;
    std::vector<float> interleaved;
    MessageSink* messages = nullptr;
    std::function<Comments()> closing_comments;
    OpusTagsPatch head;  // the stream's first pages, for the closing comments
};

}  // namespace tonecast
