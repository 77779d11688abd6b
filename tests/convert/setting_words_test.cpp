/*
 * Checks the tables that tie the words of a setting to its values, for MixMode, SampleFormat,
 * MachineType and SpeakerMode. A template walks each table in both directions, and the tests after
 * it pin the literal words, their order and the near misses that must give no value.
 */
#include "convert/setting_words.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace tonecast {

namespace {

// Every word names its value and every value gives back its word; no two
// entries share either.
template <typename Value>
void expect_round_trip()
{
    std::set<std::string> words;
    std::set<int> values;
    for (const SettingWord<Value>& entry : setting_words<Value>()) {
        EXPECT_EQ(setting_value<Value>(entry.word), entry.value) << entry.word;
        EXPECT_STREQ(setting_word(entry.value), entry.word);
        words.insert(entry.word);
        values.insert(static_cast<int>(entry.value));
    }
    // A set drops duplicates, so a word or value listed twice leaves it smaller than the table.
    EXPECT_EQ(words.size(), setting_words<Value>().size());
    EXPECT_EQ(values.size(), setting_words<Value>().size());
}

TEST(SettingWords, RoundTrip)
{
    expect_round_trip<MixMode>();
    expect_round_trip<SampleFormat>();
    expect_round_trip<MachineType>();
    expect_round_trip<SpeakerMode>();
}

// The order is the one the help and the error texts list.
TEST(SettingWords, ListsInTheTextsOrder)
{
    // Spelled out here because the round trip takes its words from the table itself and would
    // still pass if one were renamed.
    EXPECT_EQ(setting_word_list<MixMode>(), (std::vector<std::string>{"mono", "stereo", "separated"}));
    EXPECT_EQ(setting_word_list<SampleFormat>(), (std::vector<std::string>{"8", "16", "24", "32f"}));
    EXPECT_EQ(setting_word_list<MachineType>(), (std::vector<std::string>{"auto", "zx", "cpc", "zcpc", "sam"}));
    EXPECT_EQ(setting_word_list<SpeakerMode>(), (std::vector<std::string>{"off", "1", "2", "3"}));
}

TEST(SettingWords, AnyAsciiCaseButNothingElse)
{
    EXPECT_EQ(setting_value<MixMode>("SePaRaTeD"), MixMode::Separated);
    EXPECT_EQ(setting_value<SampleFormat>("32F"), SampleFormat::Float32);
    EXPECT_EQ(setting_value<MachineType>("ZCPC"), MachineType::Zcpc);
    EXPECT_EQ(setting_value<SpeakerMode>("OFF"), SpeakerMode::Off);
    // A shortened word, an extra letter or a space at either end gives no value, so nothing is
    // matched by prefix or trimmed.
    for (const char* text : {"", "mon", "monoo", " mono", "mono ", "st\xC3\xA9reo"})
        EXPECT_FALSE(setting_value<MixMode>(text).has_value()) << text;
    for (const char* text : {"32", "016", "4", "f32"})
        EXPECT_FALSE(setting_value<SampleFormat>(text).has_value()) << text;
    EXPECT_FALSE(setting_value<SpeakerMode>("0").has_value());
    EXPECT_FALSE(setting_value<SpeakerMode>("4").has_value());
}

}  // namespace

}  // namespace tonecast
