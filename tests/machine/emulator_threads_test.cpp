// Emulators share no state: two conversions at once, on two threads, give
// the bits of the same two conversions run one after the other.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ayfile/ay_file_reader.h"
#include "machine/asm/test_players.h"
#include "machine/emulator.h"
#include "machine/emulator_probe.h"

namespace tonecast {

namespace tp = test_players;

namespace {

constexpr int block_length = 16384;
constexpr int block_count = 24; // about 9 s of song each

struct Conversion {
    std::string name;
    MixMode mix;
    // Loads the song into the emulator and starts it; returns start's result.
    std::function<int(Emulator&, MixMode)> begin;
};

// Every sample of every channel, block after block, as the driver renders them.
using Output = std::vector<std::vector<float>>;

Output convert(const Conversion& conversion)
{
    auto emu = make_emulator();
    Output out(static_cast<std::size_t>(Emulator::get_channel_count(conversion.mix)));
    if (conversion.begin(*emu, conversion.mix) != 0) {
        ADD_FAILURE() << conversion.name << " did not start";
        return out;
    }
    std::vector<float*> outputs;
    for (auto& channel : out) {
        channel.resize(static_cast<std::size_t>(block_length) * block_count);
        outputs.push_back(channel.data());
    }
    for (int block = 0; block < block_count; ++block) {
        emu->render(outputs.data(), block_length);
        for (auto& pointer : outputs)
            pointer += block_length;
    }
    return out;
}

Conversion test_player(std::string name, MixMode mix, MachineType machine, const uint8_t* image, int size,
                       uint16_t origin, uint16_t init, uint16_t play)
{
    return {std::move(name), mix, [=](Emulator& emu, MixMode m) {
                emu.load_block(image, origin, size);
                return emu.start(44100.0, m, init, play, 0xF000, 0, machine);
            }};
}

// The main song of a real file, with automatic machine detection; the
// reader is shared, read-only, by both threads.
Conversion real_file(const std::shared_ptr<AyFileReader>& reader, std::string name, MixMode mix)
{
    return {std::move(name), mix, [reader](Emulator& emu, MixMode m) {
                const int song = reader->get_main_song();
                for (int b = 0; b < reader->get_block_count(song); ++b)
                    emu.load_block(reader->get_block_data(song, b), reader->get_block_address(song, b),
                                   reader->get_block_length(song, b));
                return emu.start(44100.0, m, reader->get_init_address(song), reader->get_interrupt_address(song),
                                 reader->get_stack_address(song), reader->get_register_value(song),
                                 MachineType::Auto);
            }};
}

bool same_bits(const Output& a, const Output& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t c = 0; c < a.size(); ++c)
        if (a[c].size() != b[c].size() || std::memcmp(a[c].data(), b[c].data(), a[c].size() * sizeof(float)) != 0)
            return false;
    return true;
}

// The pair on two threads released together, so that both build their
// emulators at the same moment; then the pair one after the other.
void expect_threads_match_sequence(const Conversion& first, const Conversion& second)
{
    SCOPED_TRACE(first.name + " with " + second.name);
    Output together[2];
    std::atomic<int> ready{0};
    auto run = [&](int k, const Conversion& conversion) {
        ready.fetch_add(1);
        while (ready.load() < 2)
            std::this_thread::yield();
        together[k] = convert(conversion);
    };
    std::thread a(run, 0, std::cref(first));
    std::thread b(run, 1, std::cref(second));
    a.join();
    b.join();

    const Output alone[2] = {convert(first), convert(second)};
    for (int k = 0; k < 2; ++k) {
        ASSERT_FALSE(alone[k].empty());
        float peak = 0.0f;
        for (float v : alone[k][0])
            peak = std::max(peak, v);
        EXPECT_GT(peak, 1000.0f) << "conversion " << k << " must sound";
        EXPECT_TRUE(same_bits(together[k], alone[k])) << "conversion " << k;
    }
}

TEST(EmulatorThreadsTest, TwoTestPlayersAtOnceMatchThemOneAfterTheOther)
{
    expect_threads_match_sequence(
        test_player("song zx stereo", MixMode::Stereo, MachineType::Zx, tp::song::image,
                    static_cast<int>(sizeof(tp::song::image)), tp::song::origin, tp::song::song_init,
                    tp::song::song_play),
        test_player("steps zcpc separated", MixMode::Separated, MachineType::Zcpc, tp::levels::image,
                    static_cast<int>(sizeof(tp::levels::image)), tp::levels::origin, tp::levels::steps_init,
                    tp::levels::steps_play));
}

TEST(EmulatorThreadsTest, TwoRealFilesAtOnceMatchThemOneAfterTheOther)
{
    const std::string dir = TONECAST_AY_DIR;
    if (dir.empty())
        GTEST_SKIP() << "no folder of real .AY files given (TONECAST_AY_DIR)";
    auto zx = std::make_shared<AyFileReader>();
    auto cpc = std::make_shared<AyFileReader>();
    ASSERT_EQ(zx->load_file((dir + "/ABBA_-_Waterloo.ay").c_str()), 0);
    ASSERT_EQ(cpc->load_file((dir + "/Alf_Theme[CPC].ay").c_str()), 0);
    expect_threads_match_sequence(real_file(zx, "Waterloo mono", MixMode::Mono),
                                  real_file(cpc, "Alf Theme separated", MixMode::Separated));
}

} // namespace

}  // namespace tonecast
