#include "sound/sound_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "sound/sound_path_probe.h"

namespace tonecast {

namespace {

// A Spectrum's chip rate (1773400 / 8) and CD rate: the FIFO holds
// 5541 + 1000 samples, the resamplers 1102 + 1000.
const double chip_rate = 221675.0;
const double output_rate = 44100.0;
const int capacity = 6541;

// Writes the next count samples of channels[0..2] (from position at) into
// the FIFO, in as many spans as the ring's end takes.
void write(SoundPath& path, const std::vector<int16_t> (&channels)[3], std::size_t& at, int count)
{
    while (count > 0) {
        int16_t* spans[SoundPath::max_planes];
        const int n = std::min(count, path.get_write_spans(spans));
        ASSERT_GT(n, 0) << "full FIFO";
        for (int c = 0; c < 3; ++c)
            std::copy(channels[c].begin() + static_cast<std::ptrdiff_t>(at),
                      channels[c].begin() + static_cast<std::ptrdiff_t>(at) + n, spans[c]);
        path.commit_write(n);
        at += static_cast<std::size_t>(n);
        count -= n;
    }
}

// Chip-like levels: runs of random length at random table-like heights.
std::vector<int16_t> levels(std::mt19937& rng, std::size_t length)
{
    std::vector<int16_t> v;
    while (v.size() < length) {
        const auto level = static_cast<int16_t>(rng() % 16385);
        const std::size_t run = 1 + rng() % 40;
        v.insert(v.end(), std::min(run, length - v.size()), level);
    }
    return v;
}

// The whole of input through one resampler sized as the path sizes its own.
std::vector<float> resample(const std::vector<int16_t>& input)
{
    ResamplerSqr r;
    r.set_buffer_size(static_cast<int>(SoundPath::buffer_seconds * output_rate) + SoundPath::buffer_margin);
    r.set_ratio(output_rate / chip_rate);
    std::vector<float> out;
    std::size_t pos = 0;
    while (pos < input.size()) {
        pos += static_cast<std::size_t>(r.push(input.data() + pos, static_cast<int>(input.size() - pos)));
        const std::size_t old = out.size();
        out.resize(old + static_cast<std::size_t>(r.get_available()));
        r.pull(out.data() + old, r.get_available());
    }
    return out;
}

// The mixes as the converter documents them, in plain integers: mono is
// (A + B + C) / 2; stereo is A + B / 2 on the left and C + B / 2 on the
// right; a channel the mask leaves out counts as 0; separated gives the
// three channels as they are, whatever the mask. Chip levels are never
// negative, so the divisions round down.
std::vector<int> documented_mix(MixMode mix, int mask, int a, int b, int c)
{
    const int heard_a = (mask & 1) ? a : 0;
    const int heard_b = (mask & 2) ? b : 0;
    const int heard_c = (mask & 4) ? c : 0;
    switch (mix) {
    case MixMode::Mono: return {(heard_a + heard_b + heard_c) / 2};
    case MixMode::Stereo: return {heard_a + heard_b / 2, heard_c + heard_b / 2};
    case MixMode::Separated: return {a, b, c};
    }
    return {};
}

// Steady chip levels come out of the path, once the resamplers have
// settled, as exactly the mixed value.
TEST(SoundPathTest, SteadyLevelsComeOutAsTheirExactMix)
{
    const struct {
        MixMode mix;
        int mask;
        int16_t a, b, c;
        std::vector<float> expected;
    } cases[] = {
        {MixMode::Mono, 0xFF, 16384, 16384, 16384, {24576.0f}},  // the loudest mix
        {MixMode::Mono, 0x05, 16384, 16384, 16384, {16384.0f}},  // A and C only
        {MixMode::Mono, 0x00, 16384, 16384, 16384, {0.0f}},
        {MixMode::Mono, 0xFF, 1000, 3001, 500, {2250.0f}},       // 4501 / 2, rounded down
        {MixMode::Mono, 0xFA, 1001, 3000, 7, {1500.0f}},         // only B and the mask's upper bits
        {MixMode::Stereo, 0xFF, 0, 16384, 0, {8192.0f, 8192.0f}},
        {MixMode::Stereo, 0xFF, 1000, 3001, 500, {2500.0f, 2000.0f}},
        {MixMode::Stereo, 0x05, 1000, 3001, 500, {1000.0f, 500.0f}},
        {MixMode::Stereo, 0x02, 1000, 3001, 500, {1500.0f, 1500.0f}},
        {MixMode::Separated, 0x00, 1000, 3001, 500, {1000.0f, 3001.0f, 500.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mix) * 1000 + c.mask);
        SoundPath path;
        path.set_rates(chip_rate, output_rate);
        path.set_mix_mode(c.mix);
        path.set_channel_mask(c.mask);
        const std::size_t length = 20000;
        const std::vector<int16_t> channels[3] = {std::vector<int16_t>(length, c.a), std::vector<int16_t>(length, c.b),
                                                  std::vector<int16_t>(length, c.c)};
        std::size_t at = 0;
        const int want = 1500;
        std::vector<float> got[3];
        for (auto& g : got)
            g.assign(want, -1.0f);
        float* outputs[3] = {got[0].data(), got[1].data(), got[2].data()};
        int done = 0;
        while (done < want) {
            if (path.is_below_half())
                write(path, channels, at, capacity / 2);
            done += path.mix_and_resample(outputs, done, want - done);
        }
        ASSERT_EQ(static_cast<int>(c.expected.size()), SoundPath::get_channel_count(c.mix));
        for (std::size_t ch = 0; ch < c.expected.size(); ++ch)
            for (int i = want - 200; i < want; ++i)
                ASSERT_EQ(got[ch][static_cast<std::size_t>(i)], c.expected[ch]) << "channel " << ch << ", sample " << i;
    }
}

TEST(SoundPathTest, ThreePlanesShareOneFillAndWrapTogether)
{
    SoundPath path;
    path.set_rates(chip_rate, output_rate);
    SoundPathProbe probe(path);
    ASSERT_EQ(probe.fifo_capacity(), capacity);
    EXPECT_TRUE(path.is_below_half());

    std::mt19937 rng(3);
    const std::vector<int16_t> channels[3] = {levels(rng, 3 * capacity), levels(rng, 3 * capacity),
                                              levels(rng, 3 * capacity)};
    std::size_t at = 0;
    write(path, channels, at, capacity / 2);
    EXPECT_EQ(probe.fifo_fill(), 3270);
    EXPECT_TRUE(path.is_below_half()) << "3270 of 6541";
    write(path, channels, at, 1);
    EXPECT_FALSE(path.is_below_half()) << "3271 of 6541";

    // Filled to the brim, the write span is empty for all three channels.
    write(path, channels, at, capacity - 3271);
    int16_t* spans[SoundPath::max_planes];
    EXPECT_EQ(path.get_write_spans(spans), 0);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(probe.fifo(c), std::vector<int16_t>(channels[c].begin(), channels[c].begin() + capacity))
            << "channel " << c;

    // A mix frees the start of the ring; the samples written next go there,
    // each channel into its own plane, and the oldest ones are read on.
    std::vector<float> sink(1);
    float* outputs[] = {sink.data()};
    EXPECT_EQ(path.mix_and_resample(outputs, 0, 1), 1);
    const int freed = capacity - probe.fifo_fill();
    ASSERT_GT(freed, 0);
    EXPECT_EQ(path.get_write_spans(spans), freed);
    write(path, channels, at, freed);
    EXPECT_EQ(path.get_write_spans(spans), 0);
    for (int c = 0; c < 3; ++c) {
        const auto oldest = channels[c].begin() + freed;
        EXPECT_EQ(probe.fifo(c), std::vector<int16_t>(oldest, channels[c].begin() + capacity)) << "channel " << c;
    }

    path.reset();
    EXPECT_EQ(probe.fifo_fill(), 0);
    EXPECT_EQ(probe.fifo_capacity(), capacity) << "reset keeps the sizes";
}

// Every mix, in pieces of odd sizes and across many wraps of the FIFO and
// of the output store, gives the bits of one resampler per output channel
// fed the mixed signal in one go.
TEST(SoundPathTest, MixesMatchOneResamplerPerOutputFedTheWholeSignal)
{
    const struct {
        MixMode mix;
        int mask;
    } cases[] = {
        {MixMode::Mono, 0xFF},   {MixMode::Mono, 0x05},   {MixMode::Mono, 0xF8},
        {MixMode::Stereo, 0xFF}, {MixMode::Stereo, 0x02}, {MixMode::Stereo, 0x05},
        {MixMode::Separated, 0x00},
    };
    std::mt19937 rng(11);
    const std::size_t length = 200000;
    const std::vector<int16_t> channels[3] = {levels(rng, length), levels(rng, length), levels(rng, length)};
    // The chip's loudest: the 16-bit sums of the mixes must not wrap.
    const std::vector<int16_t> loud[3] = {std::vector<int16_t>(length, 16384), std::vector<int16_t>(length, 16384),
                                          std::vector<int16_t>(length, 16384)};

    for (const auto* input : {&channels, &loud}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(static_cast<int>(c.mix) * 1000 + c.mask + (input == &loud ? 100000 : 0));
            const auto& in = *input;
            std::vector<int16_t> mixed[3];
            for (std::size_t i = 0; i < length; ++i) {
                const std::vector<int> mix = documented_mix(c.mix, c.mask, in[0][i], in[1][i], in[2][i]);
                for (std::size_t ch = 0; ch < mix.size(); ++ch)
                    mixed[ch].push_back(static_cast<int16_t>(mix[ch]));
            }
            const int outputs_count = SoundPath::get_channel_count(c.mix);

            SoundPath path;
            path.set_rates(chip_rate, output_rate);
            path.set_mix_mode(c.mix);
            path.set_channel_mask(c.mask);
            std::vector<float> got[3];
            std::size_t at = 0;
            const int sizes[] = {1, 700, 0, 1023, 1024, 1025, 3000, 5, 2101};
            for (int k = 0; at + capacity < length; ++k) {
                // Top up as the emulator does: only while below half.
                if (path.is_below_half())
                    write(path, in, at, capacity / 2 + static_cast<int>(rng() % 2));
                const int want = sizes[k % 9];
                std::vector<float> block[3];
                float* outputs[3];
                for (int ch = 0; ch < 3; ++ch) {
                    block[ch].assign(static_cast<std::size_t>(want) + 8, -1.0f);
                    outputs[ch] = block[ch].data();
                }
                const int done = path.mix_and_resample(outputs, 4, want);
                ASSERT_LE(done, want);
                for (int ch = 0; ch < outputs_count; ++ch) {
                    ASSERT_EQ(block[ch][3], -1.0f) << "wrote before the offset";
                    ASSERT_EQ(block[ch][static_cast<std::size_t>(done) + 4], -1.0f) << "wrote past the count";
                    got[ch].insert(got[ch].end(), block[ch].begin() + 4, block[ch].begin() + 4 + done);
                }
            }
            for (int ch = 0; ch < outputs_count; ++ch) {
                const std::vector<float> expected = resample(mixed[ch]);
                ASSERT_GT(got[ch].size(), 35000u) << "most of the signal came through";
                ASSERT_LE(got[ch].size(), expected.size());
                ASSERT_EQ(std::memcmp(got[ch].data(), expected.data(), got[ch].size() * sizeof(float)), 0)
                    << "channel " << ch;
            }
        }
    }
}

} // namespace

}  // namespace tonecast
