/*
 * Holds the word tables behind the setting lookups, and the comparison that matches a user's text
 * against them. Each table is a function-local static, built on first use and returned by
 * reference, so that reference stays valid between calls. The order of the entries is what users
 * see in lists, and a new enum value needs an entry here to be found by name.
 */
#include "convert/setting_words.h"

#include <cstring>

namespace tonecast {

template <>
const std::vector<SettingWord<MixMode>>& setting_words<MixMode>()
{
    static const std::vector<SettingWord<MixMode>> words{
        {"mono", MixMode::Mono}, {"stereo", MixMode::Stereo}, {"separated", MixMode::Separated}};
    return words;
}

template <>
const std::vector<SettingWord<SampleFormat>>& setting_words<SampleFormat>()
{
    static const std::vector<SettingWord<SampleFormat>> words{{"8", SampleFormat::Int8},
                                                              {"16", SampleFormat::Int16},
                                                              {"24", SampleFormat::Int24},
                                                              {"32f", SampleFormat::Float32}};
    return words;
}

template <>
const std::vector<SettingWord<MachineType>>& setting_words<MachineType>()
{
    static const std::vector<SettingWord<MachineType>> words{
        {"auto", MachineType::Auto}, {"zx", MachineType::Zx}, {"cpc", MachineType::Cpc}, {"zcpc", MachineType::Zcpc},
        {"sam", MachineType::Sam}};
    return words;
}

template <>
const std::vector<SettingWord<SpeakerMode>>& setting_words<SpeakerMode>()
{
    static const std::vector<SettingWord<SpeakerMode>> words{
        {"off", SpeakerMode::Off}, {"1", SpeakerMode::Level1}, {"2", SpeakerMode::Level2}, {"3", SpeakerMode::Level3}};
    return words;
}

// ASCII case folding only: the words are plain ASCII.
bool is_setting_word(const std::string& text, const char* word)
{
    const std::size_t length = std::strlen(word);
    // Equal lengths keep text[i] in range below and rule out prefixes: "32" does not match "32f".
    if (text.size() != length)
        return false;
    for (std::size_t i = 0; i < length; ++i) {
        char c = text[i];
        // Only the text is folded, so a table word with a capital letter would match nothing.
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != word[i])
            return false;
    }
    return true;
}

}  // namespace tonecast
