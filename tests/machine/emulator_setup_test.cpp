/*
 * Checks the state the emulator is in before it renders sound: the memory fill, the written marks,
 * the clocks and the registers. Each test that needs an emulator makes its own, changes it through
 * load_block, setup_player or start, then reads private state back through an EmulatorProbe and
 * the marks through get_debug_info. Order matters where calls share low memory: reset fills it, a
 * loaded block replaces the fill, and setup_player patches its stub over both.
 */
#include <gtest/gtest.h>

#include <vector>

#include "machine/emulator.h"
#include "machine/emulator_probe.h"

namespace tonecast {

namespace {

TEST(EmulatorSetupTest, ResetFillsMemoryAndMarksOnlyTheInterruptRoutine)
{
    auto emu = make_emulator();
    EmulatorProbe probe(*emu);
    // Addresses sit on both sides of each boundary: the fill is 0xC9 up to 0x00FF, 0xFF up to
    // 0x3FFF and 0x00 above. The two bytes at 0x0038 count as written while their neighbours
    // 0x0037 and 0x003A do not, so the fill itself must leave no marks.
    const struct {
        int address;
        int value;
        bool written;
    } cases[] = {
        {0x0000, 0xC9, false}, {0x00FF, 0xC9, false}, {0x0100, 0xFF, false}, {0x3FFF, 0xFF, false},
        {0x4000, 0x00, false}, {0xFFFF, 0x00, false}, {0x0038, 0xFB, true},  {0x0039, 0xC9, true},
        {0x0037, 0xC9, false}, {0x003A, 0xC9, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(probe.peek(c.address), c.value) << std::hex << c.address;
        EXPECT_EQ(emu->get_debug_info().is_written(c.address), c.written) << std::hex << c.address;
    }
    EXPECT_EQ(probe.int_period(), 80000);
    EXPECT_EQ(probe.port_mapping(), PortMapping::Undetected);
    EXPECT_EQ(probe.chip_clock(), 0.0);
}

TEST(EmulatorSetupTest, ResetUndoesAnEarlierRun)
{
    auto emu = make_emulator();
    EmulatorProbe probe(*emu);
    const std::vector<uint8_t> block(16, 0xAA);
    // Sixteen bytes from 0x0030 reach 0x003F, so the block destroys both plain fill and the
    // routine at 0x0038; reset has to restore the two.
    emu->load_block(block.data(), 0x0030, 16);
    emu->set_debug_enabled(true);
    emu->set_interrupt_freq(100.0);
    ASSERT_EQ(emu->start(44100.0, MixMode::Stereo, 0x0030, 0, 0xF000, 0, MachineType::Zx), 0);
    emu->reset();
    EXPECT_EQ(probe.peek(0x0038), 0xFB);
    EXPECT_EQ(probe.peek(0x0030), 0xC9);
    EXPECT_FALSE(emu->get_debug_info().is_written(0x0030));
    EXPECT_TRUE(emu->get_debug_info().is_enabled()) << "the mode flags survive a reset";
    // With the CPU clock of 4000000 checked below, a period of 80000 gives 50 interrupts a second,
    // so the 100 Hz set earlier has not survived.
    EXPECT_EQ(probe.int_period(), 80000);
    EXPECT_EQ(probe.port_mapping(), PortMapping::Undetected);
    EXPECT_EQ(probe.cpu_clock(), 4000000.0);
    EXPECT_EQ(probe.chip_clock(), 0.0);
    EXPECT_EQ(probe.cur_time(), 0);
    EXPECT_EQ(probe.reg_16(Z80Reg16::SP), 0xF000);
}

TEST(EmulatorSetupTest, LoadBlockIsCutAtTheTopOfMemory)
{
    auto emu = make_emulator();
    EmulatorProbe probe(*emu);
    std::vector<uint8_t> block(32);
    for (int i = 0; i < 32; ++i)
        block[i] = static_cast<uint8_t>(0x40 + i);
    // Only 16 bytes fit between 0xFFF0 and 0xFFFF, so the last one stored is 0x40 + 15 = 0x4F.
    emu->load_block(block.data(), 0xFFF0, 32);
    EXPECT_EQ(probe.peek(0xFFF0), 0x40);
    EXPECT_EQ(probe.peek(0xFFFF), 0x4F);
    // The other 16 bytes must be dropped, not wrapped round to address 0, where they would
    // overwrite the fill and set marks.
    for (int a = 0x0000; a < 0x0010; ++a) {
        EXPECT_EQ(probe.peek(a), 0xC9);
        EXPECT_FALSE(emu->get_debug_info().is_written(a));
    }
    EXPECT_TRUE(emu->get_debug_info().is_written(0xFFFF));

    emu->load_block(block.data(), 0x1FFFE, 2); // address taken modulo 65536
    EXPECT_EQ(probe.peek(0xFFFE), 0x40);
    EXPECT_EQ(probe.peek(0xFFFF), 0x41);
}

TEST(EmulatorSetupTest, EmptyBlockChangesAndMarksNothing)
{
    auto emu = make_emulator();
    EmulatorProbe probe(*emu);
    const uint8_t byte = 0x55;
    emu->load_block(&byte, 0x5000, 0);
    // A negative length counts as empty, just like zero.
    emu->load_block(&byte, 0x5000, -3);
    EXPECT_EQ(probe.peek(0x5000), 0x00);
    EXPECT_FALSE(emu->get_debug_info().is_written(0x5000));
}

TEST(EmulatorSetupTest, BlockOverwritesTheInterruptRoutine)
{
    auto emu = make_emulator();
    EmulatorProbe probe(*emu);
    const std::vector<uint8_t> block(16, 0x00);
    emu->load_block(block.data(), 0x0030, 16);
    EXPECT_EQ(probe.peek(0x0038), 0x00);
    EXPECT_EQ(probe.peek(0x0039), 0x00);
    // First address past the block, which ends at 0x003F, so the fill is still there.
    EXPECT_EQ(probe.peek(0x0040), 0xC9);
}

TEST(EmulatorSetupTest, PlayerStubsArePatchedOverTheLoadedBlocks)
{
    // Addresses appear low byte first: 0x8000 as 0x00, 0x80 and 0x1234 as 0x34, 0x12. Without an
    // interrupt address the stub is 10 bytes long instead of 13, and the block shows through from
    // offset 10.
    const struct {
        uint16_t interrupt;
        std::vector<int> expected; // -1: the block's byte stays
    } cases[] = {
        {0x1234, {0xF3, 0xCD, 0x00, 0x80, 0xED, 0x56, 0xFB, 0x76, 0xCD, 0x34, 0x12, 0x18, 0xF7, -1}},
        {0x0000, {0xF3, 0xCD, 0x00, 0x80, 0xED, 0x5E, 0xFB, 0x76, 0x18, 0xFA, -1, -1, -1, -1}},
    };
    for (const auto& c : cases) {
        auto emu = make_emulator();
        EmulatorProbe probe(*emu);
        const std::vector<uint8_t> block(0x20, 0xAA);
        emu->load_block(block.data(), 0x0000, 0x20);
        // Must follow load_block, since a block loaded later at address 0 would replace the stub.
        probe.setup_player(0x8000, c.interrupt, 0xF000, 0);
        for (int a = 0; a < static_cast<int>(c.expected.size()); ++a) {
            const int want = c.expected[a] < 0 ? 0xAA : c.expected[a];
            EXPECT_EQ(probe.peek(a), want) << "interrupt " << c.interrupt << " address " << a;
        }
    }
}

TEST(EmulatorSetupTest, StubBytesCountAsWritten)
{
    for (uint16_t interrupt : {0x0000, 0x1234}) {
        auto emu = make_emulator();
        EmulatorProbe probe(*emu);
        probe.setup_player(0x8000, interrupt, 0xF000, 0);
        const int length = interrupt == 0 ? 10 : 13;
        for (int a = 0; a < length; ++a)
            EXPECT_TRUE(emu->get_debug_info().is_written(a)) << a;
        // The first byte after the stub stays unmarked, so the marks match the stub's exact
        // length.
        EXPECT_FALSE(emu->get_debug_info().is_written(length));
    }
}

TEST(EmulatorSetupTest, RegistersTakeTheSongValues)
{
    auto emu = make_emulator();
    EmulatorProbe probe(*emu);
    probe.setup_player(0x8000, 0x8003, 0xE000, 0x1234);
    EXPECT_EQ(probe.reg_8(Z80Reg8::A), 0x12);
    EXPECT_EQ(probe.reg_8(Z80Reg8::F), 0x34);
    for (int pair : {Z80Reg16::AF, Z80Reg16::BC, Z80Reg16::DE, Z80Reg16::HL, Z80Reg16::IX, Z80Reg16::IY,
                     Z80Reg16::AF_ALT, Z80Reg16::BC_ALT, Z80Reg16::DE_ALT, Z80Reg16::HL_ALT})
        EXPECT_EQ(probe.reg_16(pair), 0x1234) << pair;
    // Stays 3 although the other registers take the song's value.
    EXPECT_EQ(probe.reg_8(Z80Reg8::I), 3);
    EXPECT_EQ(probe.reg_16(Z80Reg16::SP), 0xE000);
    // Execution begins at the stub at address 0, not at the init address 0x8000.
    EXPECT_EQ(probe.reg_16(Z80Reg16::PC), 0x0000);
    EXPECT_EQ(probe.reg_8(Z80Reg8::IFF), 0);
}

TEST(EmulatorSetupTest, ChannelCountFollowsTheMix)
{
    EXPECT_EQ(Emulator::get_channel_count(MixMode::Mono), 1);
    EXPECT_EQ(Emulator::get_channel_count(MixMode::Stereo), 2);
    EXPECT_EQ(Emulator::get_channel_count(MixMode::Separated), 3);
    // A value outside the enumeration yields no channels.
    EXPECT_EQ(Emulator::get_channel_count(static_cast<MixMode>(7)), 0);
}

} // namespace

}  // namespace tonecast
