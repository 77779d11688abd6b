#include "batch/song_selection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tonecast {

namespace {

struct PickCase {
    const char* text;
    int song_count;
    int main_song;  // 0-based, as the file states it
    std::vector<int> songs;  // 0-based
};

TEST(SongSelection, PicksSongsOfAFile)
{
    const PickCase cases[] = {
        {"all", 3, 1, {0, 1, 2}},
        {"ALL", 1, 0, {0}},
        {" all ", 2, 0, {0, 1}},
        {"main", 5, 3, {3}},
        {"Main", 2, 7, {7}},  // out of range as the file states it: the plan reports it
        {"1", 4, 0, {0}},
        {"1,3-5", 9, 0, {0, 2, 3, 4}},
        {"1,3-5", 4, 0, {0, 2, 3}},      // the range cut at the file's last song
        {"5-7", 4, 0, {}},               // nothing of this file
        {"3,1,2", 3, 0, {0, 1, 2}},      // ascending whatever the order given
        {"2-4,3,1-2", 5, 0, {0, 1, 2, 3}},  // overlaps give each song once
        {" 2 , 4 - 5 ", 5, 0, {1, 3, 4}},
        {"256", 256, 0, {255}},
        {"1-65535", 2, 0, {0, 1}},
    };
    for (const PickCase& c : cases) {
        SCOPED_TRACE(c.text);
        SongSelection selection;
        std::string error;
        ASSERT_TRUE(SongSelection::parse(c.text, selection, error)) << error;
        EXPECT_EQ(selection.pick(c.song_count, c.main_song), c.songs);
        EXPECT_EQ(selection.is_main(), std::string(c.text).find_first_of("mM") != std::string::npos);
    }
}

TEST(SongSelection, RefusesWhatIsNoList)
{
    for (const char* text : {"", " ", "0", "-1", "1-", "-3", "3-1", "1,,2", "1,", ",1", "a", "1-2-3", "1.5", "+2",
                             "65536", "99999999999", "first", "1 2", "main,1", "0x10"}) {
        SCOPED_TRACE(text);
        SongSelection selection;
        std::string error;
        EXPECT_FALSE(SongSelection::parse(text, selection, error));
        EXPECT_NE(error.find(text), std::string::npos) << error;
    }
}

TEST(SongSelection, DefaultIsEverySong)
{
    EXPECT_EQ(SongSelection().pick(3, 2), (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(SongSelection().pick(0, 0).empty());
}

}  // namespace

}  // namespace tonecast
