#include "common/simd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "dsp/radixel.h"
#include "dsp/speaker_filter.h"
#include "sound/ay38910.h"
#include "sound/ay38910_probe.h"
#include "sound/resampler_sqr.h"
#include "sound/resampler_sqr_probe.h"
#include "support/temp_dir.h"
#include "writers/wav_writter.h"

namespace tonecast {

// Every vectorised routine, run at each level above Plain that this build
// and CPU have, must give the plain code's bits: the samples, the state
// left behind and the bytes written.

namespace {

const char* level_name(simd::Level level)
{
    switch (level) {
    case simd::Level::Plain: return "Plain";
    case simd::Level::Packed: return "Packed";
    case simd::Level::Avx2: return "Avx2";
    }
    return "?";
}

// The level in force for one scope; the one before comes back after it.
class LevelScope {
public:
    explicit LevelScope(simd::Level level) : before(simd::level()) { simd::set_level(level); }
    ~LevelScope() { simd::set_level(before); }
    LevelScope(const LevelScope&) = delete;
    LevelScope& operator=(const LevelScope&) = delete;

private:
    simd::Level before;
};

template <typename T>
std::vector<uint32_t> float_bits(const std::vector<T>& values)
{
    std::vector<uint32_t> bits(values.size());
    std::memcpy(bits.data(), values.data(), values.size() * sizeof(T));
    return bits;
}

// The first index where the two differ, or -1.
template <typename T>
long first_difference(const std::vector<T>& got, const std::vector<T>& want)
{
    if (got.size() != want.size())
        return static_cast<long>(std::min(got.size(), want.size()));
    for (std::size_t i = 0; i < got.size(); ++i)
        if (got[i] != want[i])
            return static_cast<long>(i);
    return -1;
}

class SimdVariantsTest : public ::testing::TestWithParam<simd::Level> {
protected:
    void SetUp() override
    {
        if (GetParam() > simd::best_level())
            GTEST_SKIP() << "no " << level_name(GetParam()) << " code in this build or on this CPU";
    }

    // What run() gives at the level under test and at the plain level.
    template <typename Run>
    void expect_plain_bits(Run run)
    {
        decltype(run()) got, want;
        {
            LevelScope scope(GetParam());
            got = run();
        }
        {
            LevelScope scope(simd::Level::Plain);
            want = run();
        }
        ASSERT_FALSE(want.empty());
        EXPECT_EQ(first_difference(got, want), -1) << "of " << want.size();
    }
};

// ---- The chip, whose noise at period 1 is written 13 samples at a time.

void write(Ay38910& chip, int reg, int value)
{
    chip.select_register(reg);
    chip.write_register(value);
}

// Register writes biased to noise period 0 or 1 and channels that hear it,
// with tones fast and slow, fixed and envelope amplitudes; render lengths
// from a few samples (where fewer than 16 remain) to thousands. Every
// sample, the samples past the count (which must stay untouched) and the
// state after each render.
std::vector<int64_t> render_chip(uint32_t seed)
{
    std::mt19937 rng(seed);
    Ay38910 chip;
    const int capacity = 5000;
    const int guard = 32;
    std::vector<int16_t> out[3];
    for (auto& o : out)
        o.resize(capacity + guard);
    int16_t* outs[3] = {out[0].data(), out[1].data(), out[2].data()};
    std::vector<int64_t> record;
    for (int round = 0; round < 3000; ++round) {
        if (rng() % 200 == 0)
            chip.reset();
        for (int w = static_cast<int>(rng() % 3); w > 0; --w) {
            const int value = static_cast<int>(rng() % 256);
            switch (rng() % 8) {
            case 0: write(chip, 6, rng() % 4 != 0 ? value % 2 : value % 32); break;
            case 1: write(chip, 7, value % 64); break; // noise and tone bits, ports as inputs
            case 2: write(chip, 8 + static_cast<int>(rng() % 3), value % 32); break;
            case 3: write(chip, static_cast<int>(rng() % 6), rng() % 2 ? value % 4 : value); break;
            case 4:
                write(chip, 11, value);
                write(chip, 12, static_cast<int>(rng() % 2));
                break;
            case 5: write(chip, 13, value % 16); break;
            default:
                // Noise at period 1 on one channel, the tones held.
                write(chip, 6, 0);
                write(chip, 7, 0x3F & ~(8 << (value % 3)));
                break;
            }
        }
        const uint32_t pick = rng() % 10;
        const int count = pick < 4   ? static_cast<int>(rng() % 40)
                          : pick < 8 ? static_cast<int>(rng() % 400)
                                     : static_cast<int>(rng() % capacity);
        for (auto& o : out)
            std::fill(o.begin(), o.end(), int16_t{-7777});
        chip.render(outs, count);
        for (auto& o : out)
            record.insert(record.end(), o.begin(), o.begin() + count + guard);
        const std::vector<int64_t> state = Ay38910Probe::state(chip);
        record.insert(record.end(), state.begin(), state.end());
    }
    return record;
}

TEST_P(SimdVariantsTest, ChipNoiseMatchesThePlainCode)
{
    for (uint32_t seed : {1u, 2u, 3u})
        expect_plain_bits([&] { return render_chip(seed); });
}

// ---- The resampler, whose changes of level are found as bit masks.

// Chip-like input: runs of a held level between changes, the runs drawn
// from [1, longest]; longest 1 changes the level at every sample.
std::vector<int16_t> held_levels(std::mt19937& rng, int length, int longest)
{
    std::vector<int16_t> input;
    input.reserve(static_cast<std::size_t>(length));
    int16_t level = 0;
    while (static_cast<int>(input.size()) < length) {
        const int run = 1 + static_cast<int>(rng() % static_cast<uint32_t>(longest));
        for (int k = 0; k < run && static_cast<int>(input.size()) < length; ++k)
            input.push_back(level);
        const uint32_t kind = rng() % 8;
        level = kind == 0   ? int16_t{32767}
                : kind == 1 ? int16_t{-32768}
                : kind == 2 ? static_cast<int16_t>(level ^ 0x1000) // back and forth
                            : static_cast<int16_t>(static_cast<int>(rng() % 49153) - 16384);
    }
    return input;
}

// Pushes in pieces of every size (shorter than a block, whole blocks and
// ragged ones) and pulls in others, so that the store fills and the ring
// wraps. Every push's count, every pulled sample's bits and the state.
std::vector<int64_t> resample(double ratio, int buffer_size, int longest_run, uint32_t seed)
{
    std::mt19937 rng(seed);
    const std::vector<int16_t> input = held_levels(rng, 200000, longest_run);
    ResamplerSqr r;
    r.set_buffer_size(buffer_size);
    r.set_ratio(ratio);
    std::vector<int64_t> record;
    std::vector<float> pulled(static_cast<std::size_t>(buffer_size));
    std::size_t at = 0;
    while (at < input.size()) {
        const uint32_t pick = rng() % 4;
        const int piece = pick == 0 ? static_cast<int>(rng() % 64) + 1
                          : pick == 1 ? 64 * (1 + static_cast<int>(rng() % 8))
                                      : static_cast<int>(rng() % 3000) + 1;
        const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(piece), input.size() - at));
        const int used = r.push(input.data() + at, n);
        record.push_back(used);
        at += static_cast<std::size_t>(used);
        const int take = used < n ? r.get_available() : static_cast<int>(rng() % (r.get_available() + 1u));
        r.pull(pulled.data(), take);
        for (int k = 0; k < take; ++k) {
            uint32_t bits;
            std::memcpy(&bits, &pulled[static_cast<std::size_t>(k)], sizeof bits);
            record.push_back(bits);
        }
        const std::vector<int64_t> state = ResamplerSqrProbe::state(r);
        record.insert(record.end(), state.begin(), state.end());
    }
    return record;
}

TEST_P(SimdVariantsTest, ResamplerMatchesThePlainCodeForDenseAndSparseChanges)
{
    struct Case {
        double ratio;
        int buffer_size;
        int longest_run;
    };
    // 44.1 and 8 kHz from the Spectrum's and the CPC's chip rates, a ratio
    // just under 1, and 1 (one output per input).
    const Case cases[] = {
        {44100.0 / 221681.0, 1024, 1}, {44100.0 / 221681.0, 1024, 3},   {44100.0 / 221681.0, 512, 40},
        {48000.0 / 125000.0, 300, 2000}, {8000.0 / 125000.0, 17, 6},    {0.999, 64, 1},
        {1.0, 100, 9},                  {125000.0 / 221681.0, 1, 20},
    };
    uint32_t seed = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE("ratio " + std::to_string(c.ratio) + ", store " + std::to_string(c.buffer_size) +
                     ", runs up to " + std::to_string(c.longest_run));
        expect_plain_bits([&] { return resample(c.ratio, c.buffer_size, c.longest_run, seed); });
        ++seed;
    }
}

// ---- The FFT passes.

std::vector<float> signal(std::mt19937& rng, int n)
{
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::vector<float> x(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const float decaying = std::sin(0.37f * static_cast<float>(i)) * std::exp(-0.001f * static_cast<float>(i));
        switch (i % 5) {
        case 0: x[static_cast<std::size_t>(i)] = 32768.0f * uniform(rng); break;
        case 1: x[static_cast<std::size_t>(i)] = 1e-40f * uniform(rng); break; // subnormal
        case 2: x[static_cast<std::size_t>(i)] = uniform(rng); break;
        default: x[static_cast<std::size_t>(i)] = 12288.0f * decaying; break;
        }
    }
    return x;
}

// Forward, inverse and convolve (whole, and from several firsts, which
// leave out parts of the last pass) of every length from 2 to 8192: the
// radix-8 first pass comes with every other length.
std::vector<uint32_t> transforms(int n)
{
    std::mt19937 rng(static_cast<uint32_t>(n));
    const std::vector<float> x = signal(rng, n);
    const std::vector<float> kernel = signal(rng, n);
    Radixel<float> fft(n);
    std::vector<float> record;
    std::vector<float> f(static_cast<std::size_t>(n));
    std::vector<float> back(static_cast<std::size_t>(n));
    fft.forward(f.data(), x.data());
    fft.inverse(f.data(), back.data());
    record.insert(record.end(), f.begin(), f.end());
    record.insert(record.end(), back.begin(), back.end());
    std::vector<float> spectrum(static_cast<std::size_t>(n));
    fft.forward(spectrum.data(), kernel.data());
    for (int first : {0, n / 4 - 1, n / 4, n / 2 + 1, n - 1}) {
        if (first < 0)
            continue;
        std::vector<float> y(static_cast<std::size_t>(n), 0.0f);
        fft.convolve(x.data(), spectrum.data(), y.data(), first);
        record.insert(record.end(), y.begin() + first, y.end());
    }
    return float_bits(record);
}

TEST_P(SimdVariantsTest, FftPassesMatchThePlainCode)
{
    for (int n = 2; n <= 8192; n *= 2) {
        SCOPED_TRACE("length " + std::to_string(n));
        expect_plain_bits([&] { return transforms(n); });
    }
}

// ---- The speaker's clipper.

std::vector<float> clipper_inputs()
{
    const float inf = std::numeric_limits<float>::infinity();
    const float clip = 20.0f * 12288.0f;
    float nan_payload;
    const uint32_t payload_bits = 0x7FC12345u;
    std::memcpy(&nan_payload, &payload_bits, sizeof nan_payload);
    std::vector<float> values = {0.0f, -0.0f, std::numeric_limits<float>::denorm_min(), -1e-40f, 1e-30f,
                                 12288.0f * 0x1p-20f, std::nextafter(12288.0f * 0x1p-20f, 0.0f), 0.5f, -1.0f,
                                 12288.0f, -12288.0f, clip, -clip, std::nextafter(clip, inf),
                                 std::nextafter(-clip, -inf), 1e6f, -1e6f, std::numeric_limits<float>::max(),
                                 -std::numeric_limits<float>::max(), inf, -inf,
                                 std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
                                 nan_payload};
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> wide(-300000.0f, 300000.0f);
    std::uniform_real_distribution<float> exponent(-30.0f, 6.0f);
    for (int i = 0; i < 20000; ++i) {
        const float magnitude = i % 2 ? std::abs(wide(rng)) : std::pow(10.0f, exponent(rng));
        values.push_back(rng() % 2 ? magnitude : -magnitude);
    }
    return values;
}

TEST_P(SimdVariantsTest, ClipperMatchesThePlainCode)
{
    const std::vector<float> inputs = clipper_inputs();
    expect_plain_bits([&] {
        // Blocks of every length from 1 to 40 at every offset, for the
        // vector loops' ragged ends, then the rest in one block.
        std::vector<float> data = inputs;
        std::size_t at = 0;
        for (int length = 1; length <= 40; ++length) {
            SpeakerFilter::saturate(data.data() + at, length);
            at += static_cast<std::size_t>(length);
        }
        SpeakerFilter::saturate(data.data() + at, static_cast<int>(data.size() - at));
        return float_bits(data);
    });
}

// ---- The WAV conversion.

// The edge values: NaN, infinities, values far beyond every range, and
// halves (exactly, and one ulp apart) after the scale of each format.
std::vector<float> wav_inputs(int count, uint32_t seed)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
                              inf, -inf, std::numeric_limits<float>::max(), -1e9f, 1e9f, 40000.0f, -40000.0f,
                              32767.5f, -32768.5f, 32767.49f, 0.5f, -0.5f, 1.5f, -1.5f, 2.5f, -2.5f,
                              std::nextafter(0.5f, 0.0f), std::nextafter(-0.5f, 0.0f), 0.0f, -0.0f};
    std::mt19937 rng(seed);
    std::vector<float> values(static_cast<std::size_t>(count));
    for (float& v : values) {
        const int m = static_cast<int>(rng() % 65536) - 32768;
        switch (rng() % 6) {
        case 0: v = specials[rng() % (sizeof specials / sizeof specials[0])]; break;
        case 1: v = static_cast<float>(m) + 0.5f; break;                      // 16-bit halves
        case 2: v = static_cast<float>(m / 256 * 256 + 128); break;           // 8-bit halves
        case 3: v = static_cast<float>(m) + static_cast<float>(2 * (m % 64) + 1) / 512.0f; break; // 24-bit halves
        case 4: v = std::nextafter(static_cast<float>(m) + 0.5f, rng() % 2 ? inf : -inf); break;
        default: v = 36000.0f * std::uniform_real_distribution<float>(-1.0f, 1.0f)(rng); break;
        }
    }
    return values;
}

// One file of each format and layout (1 and 2 channels interleaved in one
// pass, 3 one at a time, and a pair from the second channel on), of frame
// counts around the vector widths and the writer's chunk, in two writes.
std::vector<uint8_t> wav_files(const TempDir& dir)
{
    struct Layout {
        int channels;
        int first;
    };
    const Layout layouts[] = {{1, 0}, {2, 0}, {3, 0}, {2, 1}};
    const SampleFormat formats[] = {SampleFormat::Int8, SampleFormat::Int16, SampleFormat::Int24,
                                    SampleFormat::Float32};
    std::vector<uint8_t> record;
    uint32_t seed = 0;
    for (SampleFormat format : formats) {
        for (const Layout& layout : layouts) {
            for (int frames : {1, 7, 9, 33, 1023, 1025, 2500}) {
                ChannelBuffer buffers[3];
                for (ChannelBuffer& b : buffers) {
                    const std::vector<float> values = wav_inputs(frames, ++seed);
                    b.resize(frames);
                    std::copy(values.begin(), values.end(), b.data());
                }
                const std::string path = dir.file("variant.wav");
                WavWritter writer;
                if (writer.open(path.c_str(), layout.channels, layout.first, format, 44100.0) != 0 ||
                    writer.write(buffers, frames) != 0 || writer.write(buffers, frames / 2) != 0 ||
                    writer.close() != 0)
                    return {};
                const std::vector<uint8_t> bytes = read_file(path);
                record.insert(record.end(), bytes.begin(), bytes.end());
            }
        }
    }
    return record;
}

TEST_P(SimdVariantsTest, WavConversionMatchesThePlainCode)
{
    TempDir dir;
    expect_plain_bits([&] { return wav_files(dir); });
}

INSTANTIATE_TEST_SUITE_P(Levels, SimdVariantsTest, ::testing::Values(simd::Level::Packed, simd::Level::Avx2),
                         [](const ::testing::TestParamInfo<simd::Level>& param_info) { return level_name(param_info.param); });

TEST(SimdLevelTest, NoLevelAboveWhatTheBuildAndCpuHaveIsEverInForce)
{
    LevelScope scope(simd::Level::Avx2);
    EXPECT_EQ(simd::level(), simd::best_level());
    simd::set_level(simd::Level::Plain);
    EXPECT_EQ(simd::level(), simd::Level::Plain);
}

} // namespace

}  // namespace tonecast
