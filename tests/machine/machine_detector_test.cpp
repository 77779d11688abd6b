/*
 * Feeds sequences of port writes to a MachineDetector and checks which machine it names and which
 * write settled it. The parameterised test replays a case through note_write on a fresh detector,
 * remembers the index of the call that returned true, and then compares the result, that index and
 * the kept write with the case. A result can exist without a deciding write: speaker toggles give
 * ZxBeeper while is_decided stays false, so a later chip write still takes over. A separate test
 * covers the budget and what reset clears.
 */
#include "machine/machine_detector.h"

#include <gtest/gtest.h>

#include <ostream>

#include <vector>

namespace tonecast {

namespace {

struct DetectionCase {
    const char* name;
    std::vector<PortWrite> writes;
    DetectedMachine expected;
    int deciding; // index of the deciding write, -1 for none
};

// By name: gtest would otherwise print the value's bytes, padding and all.
void PrintTo(const DetectionCase& c, std::ostream* out)
{
    *out << c.name;
}

class MachineDetectorTest : public ::testing::TestWithParam<DetectionCase> {};

TEST_P(MachineDetectorTest, FirstFittingWriteDecides)
{
    const DetectionCase& c = GetParam();
    MachineDetector detector;
    // The same -1 as a case uses for no deciding write, so the two can be compared directly.
    int decided_at = -1;
    for (std::size_t i = 0; i < c.writes.size(); ++i)
        if (detector.note_write(c.writes[i].port, c.writes[i].value)) {
            // The loop carries on after the decision so that a second true is caught: in
            // LaterWritesAreNotLookedAt the 0xF400 write must return false.
            EXPECT_EQ(decided_at, -1) << "decided twice";
            decided_at = static_cast<int>(i);
        }
    EXPECT_EQ(detector.get_result(), c.expected);
    EXPECT_EQ(decided_at, c.deciding);
    EXPECT_EQ(detector.is_decided(), c.deciding >= 0);
    // Guards the indexing below: a deciding index of -1 would turn into a huge std::size_t.
    if (c.deciding >= 0) {
        const PortWrite& kept = detector.get_deciding_write();
        EXPECT_EQ(kept.port, c.writes[static_cast<std::size_t>(c.deciding)].port);
        EXPECT_EQ(kept.value, c.writes[static_cast<std::size_t>(c.deciding)].value);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Writes, MachineDetectorTest,
    ::testing::Values(
        DetectionCase{"Nothing", {}, DetectedMachine::None, -1},
        DetectionCase{"ZxSelect", {{0xFFFD, 7}}, DetectedMachine::Zx, 0},
        DetectionCase{"ZxWriteLooselyDecoded", {{0x8000, 7}}, DetectedMachine::Zx, 0},
        DetectionCase{"CpcPortA", {{0xF400, 7}}, DetectedMachine::Cpc, 0},
        // 0xF6FD fits the Spectrum's select too: the CPC's upper byte wins.
        DetectionCase{"CpcPortCBeforeSpectrum", {{0xF6FD, 0xC0}}, DetectedMachine::Cpc, 0},
        DetectionCase{"OtherPortsAreNoEvidence", {{0x7FFD, 1}, {0xFFFF, 2}, {0x00FE, 0x10}, {0xBFFD, 3}},
                      DetectedMachine::Zx, 3},
        DetectionCase{"LaterWritesAreNotLookedAt", {{0xBFFD, 3}, {0xF400, 4}}, DetectedMachine::Zx, 0},
        DetectionCase{"SpeakerToggledIsABeeperTune", {{0x00FE, 0x00}, {0x01FE, 0x10}},
                      DetectedMachine::ZxBeeper, -1},
        // Bit 4 alone counts; the first write only sets the level.
        DetectionCase{"SpeakerSteadyIsNothing", {{0x00FE, 0x10}, {0x00FE, 0x17}, {0x00FE, 0xFF}},
                      DetectedMachine::None, -1},
        // #F4FE is the speaker's port, not the CPC's port A.
        DetectionCase{"SpeakerPortBeforeCpc", {{0xF4FE, 0x00}, {0xF4FE, 0x10}}, DetectedMachine::ZxBeeper, -1},
        DetectionCase{"ChipWriteAfterTogglesIsTheChip", {{0x00FE, 0x00}, {0x00FE, 0x10}, {0xFFFD, 0}},
                      DetectedMachine::Zx, 2}),
    [](const ::testing::TestParamInfo<DetectionCase>& param_info) { return std::string(param_info.param.name); });

TEST(MachineDetector, ResetForgetsTheVerdictAndTheSpeaker)
{
    MachineDetector detector(1234);
    EXPECT_EQ(detector.get_budget(), 1234);
    EXPECT_EQ(MachineDetector().get_budget(), 4000000);
    detector.note_write(0x00FE, 0x00);
    // By now there is both a speaker level and a Cpc verdict for the reset to clear.
    detector.note_write(0xF400, 1);
    detector.reset();
    EXPECT_EQ(detector.get_result(), DetectedMachine::None);
    // Bit 4 differs from the 0x00 written before the reset. Had that level survived, this would
    // count as a toggle and give ZxBeeper.
    detector.note_write(0x00FE, 0x10);
    EXPECT_EQ(detector.get_result(), DetectedMachine::None) << "the level before the reset is forgotten";
}

}  // namespace

}  // namespace tonecast
