#include "endings/end_plan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>

namespace tonecast {

namespace {

using tonecast::EndOptions;
using tonecast::EndPlan;
using tonecast::EndSource;
using tonecast::Loop;
using tonecast::SilenceResult;
using tonecast::StatedTimes;

const std::optional<int64_t> none;

// What the tracker heard, in samples at 1000 a second.
SilenceResult heard(std::optional<int64_t> first, std::optional<int64_t> last, std::optional<int64_t> end)
{
    SilenceResult r;
    r.sample_rate = 1000.0;
    r.first_sound = first;
    r.last_sound = last;
    r.end = end;
    r.rendered = end ? *end : (last ? *last + 1 : 0);
    return r;
}

EndOptions options_with(void (*change)(EndOptions&))
{
    EndOptions o;
    change(o);
    return o;
}

const EndOptions defaults;
const EndOptions three_loops = options_with([](EndOptions& o) { o.loops = 3; });
const EndOptions fade_4 = options_with([](EndOptions& o) { o.fade_seconds = 4.0; });
const EndOptions no_end_fade = options_with([](EndOptions& o) { o.end_fade_seconds = 0.0; });
const EndOptions silence_off = options_with([](EndOptions& o) { o.silence_seconds = 0.0; });

struct Case {
    const char* name;
    StatedTimes stated;  // frames at 50 Hz unless given
    std::optional<Loop> loop;
    SilenceResult sound;
    EndOptions options;
    EndSource source;
    double play, fade;
};

// Failures name the case.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

const Case cases[] = {
    {"no length, no loop: the default length and fade", {0, 0}, std::nullopt, heard(0, 189999, none), defaults,
     EndSource::Default, 180.0, 10.0},
    {"a stated fade without a length is not used", {0, 250}, std::nullopt, heard(0, 189999, none), defaults,
     EndSource::Default, 180.0, 10.0},
    {"no length: the intro and the loop twice, then the fade", {0, 0}, Loop{100, 500}, heard(0, 31999, none),
     defaults, EndSource::Loop, 22.0, 10.0},
    {"three loops", {0, 0}, Loop{100, 500}, heard(0, 41999, none), three_loops, EndSource::Loop, 32.0, 10.0},
    {"a loop fades over --fade", {0, 0}, Loop{100, 500}, heard(0, 25999, none), fade_4, EndSource::Loop, 22.0, 4.0},
    {"a stated length wins over a loop", {6000, 0}, Loop{100, 500}, heard(0, 130000, none), defaults,
     EndSource::File, 120.0, 5.0},
    {"a stated length and fade", {6000, 500}, std::nullopt, heard(0, 129999, none), defaults, EndSource::File, 120.0,
     10.0},
    {"a stated fade is kept when the music has stopped", {6000, 500}, std::nullopt, heard(0, 100000, none),
     silence_off, EndSource::File, 120.0, 10.0},
    {"no stated fade, music within a second of the length: the end fade", {6000, 0}, std::nullopt,
     heard(0, 119000, none), defaults, EndSource::File, 120.0, 5.0},
    {"no stated fade, music over a second before the length: a hard cut", {6000, 0}, std::nullopt,
     heard(0, 118999, none), defaults, EndSource::File, 120.0, 0.0},
    {"--end-fade 0 keeps the hard cut", {6000, 0}, std::nullopt, heard(0, 130000, none), no_end_fade,
     EndSource::File, 120.0, 0.0},
    {"the length at another interrupt rate", {6000, 0, 300.0}, std::nullopt, heard(0, 30000, none), defaults,
     EndSource::File, 20.0, 5.0},
    {"silence ends a song before its stated length", {6000, 0}, std::nullopt, heard(0, 60000, 61001), defaults,
     EndSource::Silence, 61.001, 0.0},
    {"silence after the planned end changes nothing", {6000, 500}, std::nullopt, heard(0, 140000, 141001),
     defaults, EndSource::File, 120.0, 10.0},
    {"silence within the fade ends the song", {0, 0}, std::nullopt, heard(0, 184000, 185001), defaults,
     EndSource::Silence, 185.001, 0.0},
    {"silence ending just at the planned end does not", {0, 0}, std::nullopt, heard(0, 188999, 190000), defaults,
     EndSource::Default, 180.0, 10.0},
    {"silence ends a looped song", {0, 0}, Loop{100, 500}, heard(0, 15000, 16001), defaults, EndSource::Silence,
     16.001, 0.0},
    {"silence off: a silence end is not used", {0, 0}, std::nullopt, heard(0, 60000, 61001), silence_off,
     EndSource::Default, 180.0, 10.0},
    {"never sounding", {0, 0}, std::nullopt, heard(none, none, none), defaults, EndSource::Silent, 180.0, 10.0},
    {"never sounding within a stated length", {6000, 0}, std::nullopt, heard(none, none, none), defaults,
     EndSource::Silent, 120.0, 0.0},
    {"the first sound after the planned end", {0, 0}, std::nullopt, heard(190000, 195000, none), defaults,
     EndSource::Silent, 180.0, 10.0},
    {"the first sound within the fade", {0, 0}, std::nullopt, heard(189999, 189999, none), defaults,
     EndSource::Default, 180.0, 10.0},
};

class EndPlanCases : public ::testing::TestWithParam<Case> {};

TEST_P(EndPlanCases, PlansTheEnd)
{
    const Case& c = GetParam();
    const EndPlan plan = tonecast::plan_end(c.stated, c.loop, c.sound, c.options);
    EXPECT_STREQ(tonecast::end_source_name(plan.source), tonecast::end_source_name(c.source));
    EXPECT_DOUBLE_EQ(plan.play_seconds, c.play);
    EXPECT_DOUBLE_EQ(plan.fade_seconds, c.fade);
    EXPECT_DOUBLE_EQ(plan.total_seconds(), c.play + c.fade);
}

INSTANTIATE_TEST_SUITE_P(EndPlan, EndPlanCases, ::testing::ValuesIn(cases));

TEST(EndPlan, NamesItsSources)
{
    EXPECT_STREQ(tonecast::end_source_name(EndSource::File), "file");
    EXPECT_STREQ(tonecast::end_source_name(EndSource::Loop), "loop");
    EXPECT_STREQ(tonecast::end_source_name(EndSource::Silence), "silence");
    EXPECT_STREQ(tonecast::end_source_name(EndSource::Default), "default");
    EXPECT_STREQ(tonecast::end_source_name(EndSource::Silent), "silent");
}

TEST(EndPlan, RefusesImpossibleInputs)
{
    const SilenceResult sound = heard(0, 1000, none);
    const auto plan = [&](StatedTimes stated, std::optional<Loop> loop, void (*change)(EndOptions&)) {
        return tonecast::plan_end(stated, loop, sound, options_with(change));
    };
    const auto keep = [](EndOptions&) {};
    EXPECT_NO_THROW(plan({0, 0}, std::nullopt, keep));
    EXPECT_THROW(plan({0, 0}, std::nullopt, [](EndOptions& o) { o.loops = 0; }), std::invalid_argument);
    EXPECT_THROW(plan({0, 0}, std::nullopt, [](EndOptions& o) { o.fade_seconds = -1.0; }), std::invalid_argument);
    EXPECT_THROW(plan({0, 0}, std::nullopt, [](EndOptions& o) { o.silence_seconds = -1.0; }), std::invalid_argument);
    EXPECT_THROW(plan({-1, 0}, std::nullopt, keep), std::invalid_argument);
    EXPECT_THROW(plan({0, 0, 0.0}, std::nullopt, keep), std::invalid_argument);
    EXPECT_THROW(plan({0, 0}, Loop{0, 0}, keep), std::invalid_argument);
    SilenceResult no_rate = sound;
    no_rate.sample_rate = 0.0;
    EXPECT_THROW(tonecast::plan_end({0, 0}, std::nullopt, no_rate, EndOptions()), std::invalid_argument);
}

}  // namespace

}  // namespace tonecast
