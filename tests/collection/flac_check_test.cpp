/*
 * Checks that FlacCheck::check accepts a whole FLAC file and gives a fitting reason for each kind
 * of damage. A known stereo song is encoded into a temporary folder; the whole-file test checks it
 * as it is, while the FlacDamage cases read it back, change its bytes and write it again first.
 * The expected counts come from kFrames and the patched offsets from the STREAMINFO layout. The
 * tests that encode need libFLAC at build time; the one for a missing file runs without it too.
 */
#include "collection/flac_check.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

#ifdef TONECAST_HAVE_FLAC
#include <FLAC/stream_encoder.h>
#endif

namespace tonecast {

namespace {

constexpr int kFrames = 30000;

#ifdef TONECAST_HAVE_FLAC

// A 16-bit stereo file as libFLAC writes it, MD5 and count in STREAMINFO.
void write_flac(const std::string& path)
{
    FLAC__StreamEncoder* encoder = FLAC__stream_encoder_new();
    ASSERT_NE(encoder, nullptr);
    FLAC__stream_encoder_set_channels(encoder, 2);
    FLAC__stream_encoder_set_bits_per_sample(encoder, 16);
    FLAC__stream_encoder_set_sample_rate(encoder, 44100);
    FLAC__stream_encoder_set_blocksize(encoder, 4096);
    // Only an estimate: finish() writes the real count and the MD5 back into STREAMINFO.
    FLAC__stream_encoder_set_total_samples_estimate(encoder, kFrames);
    ASSERT_EQ(FLAC__stream_encoder_init_file(encoder, path.c_str(), nullptr, nullptr), FLAC__STREAM_ENCODER_INIT_STATUS_OK);
    std::vector<FLAC__int32> interleaved(2 * kFrames);
    for (int i = 0; i < kFrames; ++i) {
        interleaved[static_cast<std::size_t>(2 * i)] = static_cast<FLAC__int32>(12000 * std::sin(i * 0.0627));
        // 7919 mod 2001 is 1916, so the right channel falls by 85 a sample and wraps: -1000, 916,
        // 831 and so on, within -1000 to 1000.
        interleaved[static_cast<std::size_t>(2 * i + 1)] = static_cast<FLAC__int32>(((i * 7919) % 2001) - 1000);
    }
    // The length counts samples per channel, not the 60000 interleaved values.
    ASSERT_TRUE(FLAC__stream_encoder_process_interleaved(encoder, interleaved.data(), kFrames));
    // Flushes the last, partial block: 30000 is 7 blocks of 4096 and 1328 more. Without it the
    // file on disk would not be whole.
    ASSERT_TRUE(FLAC__stream_encoder_finish(encoder));
    FLAC__stream_encoder_delete(encoder);
}

// STREAMINFO follows "fLaC" and its 4-byte block header: the sample count
// is the low 36 bits of bytes 18 to 25, the MD5 bytes 26 to 41.
constexpr std::size_t kCountEnd = 25;
constexpr std::size_t kMd5 = 26;

using Bytes = std::vector<uint8_t>;

// One way to spoil a whole file: apply edits its bytes in place and may change their number.
struct Damage {
    const char* name;
    std::function<void(Bytes&)> apply;
    const char* reason;  // a part of the reason given
};

// By name: gtest would otherwise print the value's bytes, padding and all.
void PrintTo(const Damage& c, std::ostream* out)
{
    *out << c.name;
}

// WrongMd5, NoMd5 and the two count cases leave the audio frames as they were, so they test the
// comparison with STREAMINFO; the flipped byte at two thirds lies in the audio.
const Damage kDamages[] = {
    {"CutInHalf", [](Bytes& b) { b.resize(b.size() / 2); }, "decoding error: lost sync"},
    {"LastByteMissing", [](Bytes& b) { b.pop_back(); }, "decoding error"},
    {"ByteInTheAudioFlipped", [](Bytes& b) { b[b.size() * 2 / 3] ^= 0x10; }, "decoding error: a frame"},
    {"WrongMd5", [](Bytes& b) { b[kMd5 + 5] ^= 0x01; }, "MD5"},
    {"NoMd5", [](Bytes& b) { std::fill(b.begin() + kMd5, b.begin() + kMd5 + 16, 0); }, "no MD5"},
    // The samples that are there have the stated MD5: only the count shows it.
    {"OneSampleMoreStated", [](Bytes& b) { b[kCountEnd] += 1; }, "decodes to 30000 of 30001"},
    {"NoCountStated",
     [](Bytes& b) {
         std::fill(b.begin() + kCountEnd - 3, b.begin() + kCountEnd + 1, 0);
         // The count's top 4 bits share this byte with the bits per sample, which the mask keeps.
         b[kCountEnd - 4] &= 0xf0;
     },
     "no sample count"},
    {"JunkAfterTheEnd", [](Bytes& b) { b.insert(b.end(), 300, 0x55); }, "lost sync"},
    {"Empty", [](Bytes& b) { b.clear(); }, "no FLAC stream"},
    {"NotFlac", [](Bytes& b) { b.assign({'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}); }, "no FLAC stream"},
};

class FlacDamage : public testing::TestWithParam<Damage> {};

TEST_P(FlacDamage, IsBroken)
{
    TempDir dir;
    const std::string path = dir.file("song.flac");
    write_flac(path);
    Bytes bytes = read_file(path);
    GetParam().apply(bytes);
    write_file(path, bytes);
    const FlacCheck::Result result = FlacCheck::check(path);
    EXPECT_FALSE(result.complete);
    EXPECT_FALSE(result.reason.empty());
    EXPECT_NE(result.reason.find(GetParam().reason), std::string::npos) << result.reason;
}

// The names become part of the test names, so they must be unique and hold no spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, FlacDamage, testing::ValuesIn(kDamages),
                         [](const testing::TestParamInfo<Damage>& row) { return std::string(row.param.name); });

TEST(FlacCheck, WholeFileIsCompleteWithItsStreamInfo)
{
    TempDir dir;
    const std::string path = dir.file("Mélodie.flac");
    write_flac(path);
    const FlacCheck::Result result = FlacCheck::check(path);
    EXPECT_TRUE(result.complete) << result.reason;
    EXPECT_EQ(result.reason, "");
    EXPECT_EQ(result.channel_count, 2);
    EXPECT_EQ(result.bits_per_sample, 16);
    EXPECT_EQ(result.sample_rate, 44100u);
    EXPECT_EQ(result.total_frames, static_cast<uint64_t>(kFrames));
    EXPECT_EQ(result.decoded_frames, static_cast<uint64_t>(kFrames));
}

#endif  // TONECAST_HAVE_FLAC

// Neither may pass as complete, whether or not libFLAC is there; the exact reason is compared only
// where files can be decoded.
TEST(FlacCheck, MissingFileOrFolderIsNotComplete)
{
    TempDir dir;
    EXPECT_FALSE(FlacCheck::check(dir.file("missing.flac")).complete);
    EXPECT_FALSE(FlacCheck::check(dir.path()).complete);
    if (FlacCheck::available()) {
        EXPECT_EQ(FlacCheck::check(dir.file("missing.flac")).reason, "cannot open the file");
    }
}

}  // namespace

}  // namespace tonecast
