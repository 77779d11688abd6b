#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/enums.h"

namespace tonecast {

// The words that name the sound settings on both command lines (mix,
// sample format, machine, speaker), each with its value, in the order
// that the help and the error texts list them. Read in any ASCII case.
template <typename Value>
struct SettingWord {
    const char* word;
    Value value;
};

// The table of one setting; defined for MixMode, SampleFormat,
// MachineType and SpeakerMode.
template <typename Value>
const std::vector<SettingWord<Value>>& setting_words();

template <>
const std::vector<SettingWord<MixMode>>& setting_words<MixMode>();
template <>
const std::vector<SettingWord<SampleFormat>>& setting_words<SampleFormat>();
template <>
const std::vector<SettingWord<MachineType>>& setting_words<MachineType>();
template <>
const std::vector<SettingWord<SpeakerMode>>& setting_words<SpeakerMode>();

// Whether text is the (lower-case) word, with ASCII letters in any case.
bool is_setting_word(const std::string& text, const char* word);

// The value that the text names, or none.
template <typename Value>
std::optional<Value> setting_value(const std::string& text)
{
    for (const SettingWord<Value>& entry : setting_words<Value>())
        if (is_setting_word(text, entry.word))
            return entry.value;
    return std::nullopt;
}

// The word of a value; nullptr for a value without one.
template <typename Value>
const char* setting_word(Value value)
{
    for (const SettingWord<Value>& entry : setting_words<Value>())
        if (entry.value == value)
            return entry.word;
    return nullptr;
}

// Every word of the setting, in the table's order.
template <typename Value>
std::vector<std::string> setting_word_list()
{
    std::vector<std::string> list;
    for (const SettingWord<Value>& entry : setting_words<Value>())
        list.emplace_back(entry.word);
    return list;
}

}  // namespace tonecast
