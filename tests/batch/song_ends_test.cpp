// Where tonecast-batch ends songs, run as a person runs it on players whose
// ends are known: a loop after an intro, music that stops, a quiet gap, a
// hard stated end, a tune that never repeats and one that never sounds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "batch/batch_process.h"
#include "machine/asm/test_players.h"
#include "support/ay_builder.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace tonecast {

namespace {

using Args = std::vector<std::string>;
namespace players = test_players::endings;

constexpr int kRate = 8000;
const std::string kRealFiles = TONECAST_AY_DIR;

std::vector<uint8_t> player(uint16_t init, uint16_t play, uint16_t length = 0, uint16_t fade = 0)
{
    AySong song;
    song.name = "end";
    song.length = length;
    song.fade = fade;
    song.stack = 0xF000;
    song.init = init;
    song.interrupt = play;
    song.blocks = {AyBlock{players::origin, std::vector<uint8_t>(std::begin(players::image), std::end(players::image)), -1}};
    AyFile file;
    file.songs = {song};
    return build_ay(file);
}

// Writes a chip register once, at volume 0, and never sounds.
std::vector<uint8_t> mute_player()
{
    AySong song;
    song.stack = 0xF000;
    song.init = 0x8000;
    song.blocks = {AyBlock{0x8000, {0x01, 0xFD, 0xFF, 0x3E, 0x08, 0xED, 0x79, 0x06, 0xBF, 0xAF, 0xED, 0x79, 0xC9}, -1}};
    AyFile file;
    file.songs = {song};
    return build_ay(file);
}

// The float samples of a mono 32-bit output, on the 16-bit scale.
std::vector<float> samples_of(const std::vector<uint8_t>& wav)
{
    std::vector<float> samples((wav.size() - 44) / 4);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        std::memcpy(&samples[i], wav.data() + 44 + 4 * i, 4);
        samples[i] *= 32768.0f;
    }
    return samples;
}

int64_t last_sound(const std::vector<float>& samples)
{
    for (std::size_t i = samples.size(); i-- > 0;)
        if (std::fabs(samples[i]) >= 1.0f)
            return static_cast<int64_t>(i);
    return -1;
}

class SongEnds : public testing::Test {
protected:
    // Converts one file to out/end.wav (mono float, 8 kHz) with the manifest.
    BatchRun convert(const std::vector<uint8_t>& file, const Args& extra = {})
    {
        write_file(dir.file("in.ay"), file);
        Args args{"-q", "--rate", std::to_string(kRate), "--bits", "32f", "--mix", "mono", "--no-tags", "--name", "end",
                  "-o", "out", "--manifest", "out/m.csv"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back("in.ay");
        return run_batch(dir.path(), args);
    }
    std::vector<float> output() const { return samples_of(read_file(dir.file("out/end.wav"))); }
    std::string manifest_row() const
    {
        const std::vector<uint8_t> bytes = read_file(dir.file("out/m.csv"));
        const std::string text(bytes.begin(), bytes.end());
        return text.substr(text.find('\n') + 1);
    }
    TempDir dir;
};

// The loop starts at frame 61 (the state after the 60 intro calls) and
// lasts 100 frames: it plays `loops` times after the intro, then fades.
TEST_F(SongEnds, ALoopIsPlayedItsTimesAfterItsIntroThenFades)
{
    struct Case {
        Args args;
        int64_t frames;
    };
    for (const Case& c : {Case{{"--fade", "2"}, (261 * kRate) / 50 + 2 * kRate},
                          Case{{"--fade", "2", "--loops", "3"}, (361 * kRate) / 50 + 2 * kRate},
                          Case{{"--fade", "2", "--loops", "1"}, (161 * kRate) / 50 + 2 * kRate},
                          Case{{}, (261 * kRate) / 50 + 10 * kRate}}) {
        const BatchRun run = convert(player(players::loop_init, players::loop_play), c.args);
        ASSERT_EQ(run.exit_code, 0) << run.err;
        const std::vector<float> samples = output();
        EXPECT_EQ(static_cast<int64_t>(samples.size()), c.frames) << c.args.size();
        EXPECT_EQ(samples.back(), 0.0f);
        EXPECT_NE(manifest_row().find(",loop,"), std::string::npos) << manifest_row();
    }
}

TEST_F(SongEnds, MusicThatStopsEndsOneSecondAfterItsLastSound)
{
    const BatchRun run = convert(player(players::stop_init, players::stop_play));
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::vector<float> samples = output();
    const int64_t last = last_sound(samples);
    EXPECT_GE(last, 2 * kRate);  // the tone's 100 frames, then the DC blocker's decay
    EXPECT_LT(last, 2 * kRate + kRate / 2);
    EXPECT_EQ(static_cast<int64_t>(samples.size()), last + 1 + kRate);
    EXPECT_NE(manifest_row().find(",silence,"), std::string::npos) << manifest_row();

    // A stated length far beyond the music ends there too.
    ASSERT_EQ(convert(player(players::stop_init, players::stop_play, 500)).exit_code, 0);
    EXPECT_EQ(static_cast<int64_t>(output().size()), last + 1 + kRate);
}

TEST_F(SongEnds, AGapShorterThanTheSilenceIsKept)
{
    ASSERT_EQ(convert(player(players::gap_init, players::gap_play)).exit_code, 0);
    std::vector<float> samples = output();
    int64_t last = last_sound(samples);
    EXPECT_GE(last, 7 * kRate);  // the second tone, after the 3 s gap
    EXPECT_EQ(static_cast<int64_t>(samples.size()), last + 1 + kRate);
    // With --silence 2 the gap ends the song.
    ASSERT_EQ(convert(player(players::gap_init, players::gap_play), {"--silence", "2"}).exit_code, 0);
    samples = output();
    last = last_sound(samples);
    EXPECT_LT(last, 3 * kRate);
    EXPECT_EQ(static_cast<int64_t>(samples.size()), last + 1 + kRate);
}

// A steady tone with a stated length of 3 s and no fade: the end fade
// follows while it still sounds; --end-fade 0 and --no-detect cut it.
TEST_F(SongEnds, AHardStatedEndFadesWhileTheMusicSounds)
{
    const std::vector<uint8_t> file = player(players::drift_init, players::drift_play, 150);
    struct Case {
        Args args;
        int64_t frames;
    };
    for (const Case& c : {Case{{}, 8 * kRate}, Case{{"--end-fade", "1"}, 4 * kRate},
                          Case{{"--end-fade", "0"}, 3 * kRate}, Case{{"--no-detect"}, 3 * kRate}}) {
        ASSERT_EQ(convert(file, c.args).exit_code, 0);
        const std::vector<float> samples = output();
        EXPECT_EQ(static_cast<int64_t>(samples.size()), c.frames);
        EXPECT_NE(manifest_row().find(",file,"), std::string::npos) << manifest_row();
    }
}

TEST_F(SongEnds, ATuneThatNeverRepeatsTakesTheDefaultLength)
{
    ASSERT_EQ(convert(player(players::drift_init, players::drift_play), {"--length", "20", "--fade", "2"}).exit_code, 0);
    EXPECT_EQ(static_cast<int64_t>(output().size()), 22 * kRate);
    EXPECT_NE(manifest_row().find(",default,"), std::string::npos) << manifest_row();
}

TEST_F(SongEnds, ASongThatNeverSoundsFailsAndWritesNoFile)
{
    const BatchRun run = convert(mute_player());
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_FALSE(file_exists(dir.file("out/end.wav")));
    EXPECT_NE(manifest_row().find(",failed,silent"), std::string::npos) << manifest_row();
    EXPECT_NE(run.out.find("silent"), std::string::npos) << run.out;
}

// A resumed batch cannot know a song's end before rendering it: an output
// whose header and size agree is complete, a cut one is converted again.
TEST_F(SongEnds, SkipExistingTakesTheLengthThatEachOutputStates)
{
    const std::vector<uint8_t> file = player(players::stop_init, players::stop_play);
    ASSERT_EQ(convert(file).exit_code, 0);
    const std::vector<uint8_t> whole = read_file(dir.file("out/end.wav"));
    BatchRun run = convert(file, {"--skip-existing"});
    EXPECT_NE(run.out.find("1 skipped"), std::string::npos) << run.out;
    write_file(dir.file("out/end.wav"), std::vector<uint8_t>(whole.begin(), whole.end() - 400));
    run = convert(file, {"--skip-existing"});
    EXPECT_NE(run.out.find("1 converted"), std::string::npos) << run.out;
    EXPECT_EQ(read_file(dir.file("out/end.wav")), whole);
}

TEST_F(SongEnds, ListingWithDetectNamesEachEnd)
{
    write_file(dir.file("in.ay"), player(players::loop_init, players::loop_play));
    const BatchRun run = run_batch(dir.path(), {"--list", "--detect", "--fade", "2", "--rate", "8000", "in.ay"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find("7.22  loop"), std::string::npos) << run.out;
}

// Head over Heels' second song is a jingle of about 4 s without a stated length.
TEST_F(SongEnds, TheRealJingleEndsWhereItsMusicEnds)
{
    if (kRealFiles.empty())
        GTEST_SKIP() << "no real files (TONECAST_AY_DIR)";
    const BatchRun run = run_batch(dir.path(), {"-q", "--songs", "2", "--rate", "8000", "--bits", "32f", "--mix", "mono", "--no-tags",
                                                "--name", "end", "-o", "out", "--manifest", "out/m.csv",
                                                kRealFiles + "/HeadOverHeels.ay"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::vector<float> samples = output();
    const int64_t last = last_sound(samples);
    EXPECT_GT(last, 3 * kRate);
    EXPECT_LT(last, 5 * kRate);
    EXPECT_EQ(static_cast<int64_t>(samples.size()), last + 1 + kRate);
    EXPECT_NE(manifest_row().find(",silence,"), std::string::npos) << manifest_row();
}

}  // namespace

}  // namespace tonecast
