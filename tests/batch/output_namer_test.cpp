/*
 * Checks that the names handed out for output files never collide with one another or with an
 * input. The namer remembers what it has assigned, so the order of calls within a test decides the
 * numbers expected. No output is created between calls: a name is taken because it was given out
 * or registered as an input.
 */
#include "batch/output_namer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/native_files.h"
#include "support/temp_dir.h"

namespace tonecast {

namespace {

namespace fs = std::filesystem;

using Names = std::vector<std::string>;

// A name in a folder, joined as the system's paths join it.
std::string in(const std::string& folder, const std::string& name)
{
    return native::name_of(native::path_of(folder) / native::path_of(name));
}

TEST(OutputNamer, TwoSongsNeverShareAFile)
{
    // The number is the first one free, compared without regard to case: Song and Song (2) are
    // taken when SONG arrives, so it gets 3. A title that already reads Song (2) meets the name
    // given out before and gains a suffix of its own.
    TempDir dir;
    OutputNamer namer(1);
    const std::string folder = dir.path();
    EXPECT_EQ(namer.assign(folder, "Song"), Names{in(folder, "Song.wav")});
    EXPECT_EQ(namer.assign(folder, "Song"), Names{in(folder, "Song (2).wav")});
    EXPECT_EQ(namer.assign(folder, "SONG"), Names{in(folder, "SONG (3).wav")});  // one file where case is folded
    EXPECT_EQ(namer.assign(folder, "Song (2)"), Names{in(folder, "Song (2) (2).wav")});
    EXPECT_EQ(namer.assign(folder + "/./", "Song"), Names{in(folder + "/./", "Song (4).wav")});  // whatever the spelling
    fs::create_directory(dir.file("sub"));
    EXPECT_EQ(namer.assign(dir.file("sub"), "Song"), Names{in(dir.file("sub"), "Song.wav")});  // another folder
    EXPECT_EQ(namer.assign("", "Here"), Names{"Here.wav"});
}

TEST(OutputNamer, SeparatedSongsKeepOneStemForTheirThreeFiles)
{
    TempDir dir;
    OutputNamer namer(3);
    const std::string folder = dir.path();
    EXPECT_EQ(namer.assign(folder, "S"), (Names{in(folder, "S.1.wav"), in(folder, "S.2.wav"), in(folder, "S.3.wav")}));
    EXPECT_EQ(namer.assign(folder, "S"),
              (Names{in(folder, "S (2).1.wav"), in(folder, "S (2).2.wav"), in(folder, "S (2).3.wav")}));
    // The longer ending .1.wav comes out of the stem's share, so the three names still measure 240
    // bytes.
    const Names long_names = namer.assign(folder, std::string(300, 'x'));
    for (const std::string& name : long_names)
        EXPECT_EQ(fs::path(name).filename().string().size(), 240u);
}

TEST(OutputNamer, NoOutputIsAnInput)
{
    TempDir dir;
    write_file(dir.file("tune.wav"), {1});  // an .AY file with an odd name
    OutputNamer namer(1);
    // Inputs must be registered before names are assigned, or the first song would be given the
    // input's own path.
    namer.add_input(dir.file("tune.wav"));
    EXPECT_EQ(namer.assign(dir.path(), "tune"), Names{in(dir.path(), "tune (2).wav")});
    EXPECT_EQ(namer.assign(dir.path(), "TUNE"), Names{in(dir.path(), "TUNE (3).wav")});
#ifndef _WIN32  // links need a privilege there
    // A link to the input is the input.
    fs::create_directory(dir.file("other"));
    // The link's name differs from the input's, so only resolving it reveals the clash.
    fs::create_symlink(dir.file("tune.wav"), dir.file("other/link.wav"));
    EXPECT_EQ(namer.assign(dir.file("other"), "link"), Names{in(dir.file("other"), "link (2).wav")});
#endif
}

TEST(OutputNamer, LongNamesCollideAfterTheCut)
{
    TempDir dir;
    OutputNamer namer(1);
    // Both stems shrink to 236 x's, losing the letter that told them apart. The second then gives
    // up four more bytes to make room for " (2)", leaving 232.
    const std::string a = std::string(250, 'x') + "a";
    const std::string b = std::string(250, 'x') + "b";  // the same once cut to fit
    const Names first = namer.assign(dir.path(), a);
    const Names second = namer.assign(dir.path(), b);
    ASSERT_NE(first, second);
    EXPECT_EQ(fs::path(first[0]).filename().string(), std::string(236, 'x') + ".wav");
    EXPECT_EQ(fs::path(second[0]).filename().string(), std::string(232, 'x') + " (2).wav");
}

}  // namespace

}  // namespace tonecast
