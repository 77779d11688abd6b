/*
 * Checks the extended M3U text made from a list of songs, the paths in it and the file that holds
 * it. The text and the references are tested as plain strings without touching the disk; the last
 * tests write real files and provoke failures. References are expected relative to the playlist's
 * own folder, so the list and its songs can be moved together.
 */
#include "collection/playlist_writer.h"

#include <gtest/gtest.h>

#include <ostream>

#include <filesystem>
#include <string>
#include <vector>

#include "collection/test_signals.h"
#include "support/temp_dir.h"

namespace tonecast {

namespace {

TEST(PlaylistWriter, ExactTextInSongOrder)
{
    // Times are rounded to whole seconds: 185.4 gives 185 and the half in 60.5 goes up to 61,
    // while -1 passes through unchanged. An empty author drops the " - " as well, and the shared
    // folder "out" disappears from the paths.
    const std::vector<PlaylistEntry> entries = {
        {"out/Tim Follin/Agent X.ay - 01 Title.flac", 185.4, "Tim Follin", "Agent X"},
        {"out/Tim Follin/Agent X.ay - 02.flac", 60.5, "", "Level 1"},
        {"out/Öl/Mélodie – 1.opus", -1.0, "Jörg", "Grüße, Welt"},
    };
    EXPECT_EQ(PlaylistWriter::text("out/all.m3u8", entries),
              "#EXTM3U\n"
              "#EXTINF:185,Tim Follin - Agent X\n"
              "Tim Follin/Agent X.ay - 01 Title.flac\n"
              "#EXTINF:61,Level 1\n"
              "Tim Follin/Agent X.ay - 02.flac\n"
              "#EXTINF:-1,Jörg - Grüße, Welt\n"
              "Öl/Mélodie – 1.opus\n");
    EXPECT_EQ(PlaylistWriter::text("out/none.m3u8", {}), "#EXTM3U\n");
}

TEST(PlaylistWriter, NamesStayOnTheirLine)
{
    // A raw line break would end the #EXTINF line early and leave the rest to be read as a file
    // name, so "\n" and "\r" each become a space. With an empty title the author stands alone,
    // without a separator.
    const std::vector<PlaylistEntry> entries = {{"a.wav", 3.0, "Line\nBreak", "Car\rriage"}, {"b.wav", 1.0, "Only author", ""}};
    EXPECT_EQ(PlaylistWriter::text("list.m3u8", entries),
              "#EXTM3U\n#EXTINF:3,Line Break - Car riage\na.wav\n#EXTINF:1,Only author\nb.wav\n");
}

struct ReferenceCase {
    const char* playlist;
    const char* file;
    const char* reference;
};

// By name: gtest would otherwise print the value's bytes, padding and all.
void PrintTo(const ReferenceCase& c, std::ostream* out)
{
    *out << c.file;
}

class PlaylistReference : public testing::TestWithParam<ReferenceCase> {};

TEST_P(PlaylistReference, RelativeToThePlaylistsFolder)
{
    // Paths are reduced before they are compared: "out/./x/../list.m3u8" lies in "out", which
    // leaves "sub/a.flac" for the song. A playlist in a sibling folder climbs first, as in
    // "../out/a.opus".
    EXPECT_EQ(PlaylistWriter::reference(GetParam().playlist, GetParam().file), GetParam().reference);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlaylistReference,
                         testing::Values(ReferenceCase{"out/list.m3u8", "out/a.flac", "a.flac"},
                                         ReferenceCase{"list.m3u8", "a.flac", "a.flac"},
                                         ReferenceCase{"list.m3u8", "./sub/a.flac", "sub/a.flac"},
                                         ReferenceCase{"out/lists/all.m3u8", "out/a.flac", "../a.flac"},
                                         ReferenceCase{"out/./x/../list.m3u8", "out/sub/a.flac", "sub/a.flac"},
                                         ReferenceCase{"/music/out/list.m3u8", "/music/out/A B/a.opus", "A B/a.opus"},
                                         ReferenceCase{"/music/lists/list.m3u8", "/music/out/a.opus", "../out/a.opus"},
                                         // A line starting with '#' would be read as a comment.
                                         ReferenceCase{"out/list.m3u8", "out/#1 hit.flac", "./#1 hit.flac"},
                                         ReferenceCase{"out/list.m3u8", "out/sub/#1.flac", "sub/#1.flac"}));

TEST(PlaylistReference, MixedFormsMeetAsAbsolutePaths)
{
    // A playlist named relative to the working folder, a file named by its
    // absolute path: the reference still leads from one to the other.
    namespace fs = std::filesystem;
    TempDir dir;
    const std::string reference = PlaylistWriter::reference("list.m3u8", dir.file("a.flac"));
    // The number of "../" steps depends on where the working and temporary folders lie, so no
    // fixed text can be expected. The reference is instead joined to the playlist's folder, and
    // the normalised result must name the song.
    EXPECT_EQ((fs::current_path() / fs::u8path(reference)).lexically_normal(), fs::u8path(dir.file("a.flac")).lexically_normal())
        << reference;
    const std::string back = PlaylistWriter::reference(dir.file("list.m3u8"), "a.flac");
    EXPECT_EQ((fs::u8path(dir.path()) / fs::u8path(back)).lexically_normal(), (fs::current_path() / "a.flac").lexically_normal())
        << back;
}

TEST(PlaylistWriter, WritesTheTextToTheFile)
{
    TempDir dir;
    const std::string path = dir.file("Sammlung – ä.m3u8");
    PlaylistWriter writer;
    const std::vector<PlaylistEntry> entries = {{dir.file("x/song.flac"), 12.0, "A", "B"}};
    ASSERT_EQ(writer.write(path, entries), 0);
    const std::vector<uint8_t> bytes = read_file(path);
    // Comparing the exact bytes rules out a byte order mark and carriage returns.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "#EXTM3U\n#EXTINF:12,A - B\nx/song.flac\n");
}

TEST(PlaylistWriter, FailureIsReported)
{
    TempDir dir;
    RecordedMessages messages;
    PlaylistWriter writer;
    writer.set_message_sink(&messages);
    // The writer is expected to report the absent folder, not to create it, even when there are no
    // songs to list.
    EXPECT_EQ(writer.write(dir.file("missing folder/list.m3u8"), {}), -1);
    EXPECT_NE(messages.all.find("Error: cannot write playlist"), std::string::npos) << messages.all;
#ifndef _WIN32
    // The device takes the open but refuses the bytes when they go out.
    messages.all.clear();
    // So short a text can sit in a buffer until it is flushed or closed, so an error at that late
    // point must count too.
    EXPECT_EQ(writer.write("/dev/full", {{"a.flac", 1.0, "", "x"}}), -1);
    EXPECT_NE(messages.all.find("Error: cannot write playlist /dev/full"), std::string::npos) << messages.all;
#endif
}

}  // namespace

}  // namespace tonecast
