/*
 * Checks which port accesses reach the sound chip, what reads return and what the debug lists
 * record. Many tests call write_port and read_port on the Emulator directly; others load a short
 * Z80 routine or the assembled debug player and let start and render run it. EmulatorProbe shows
 * inner state such as chip registers, the port mapping and the current time. The list helpers
 * gather a whole debug list, so an entry too many fails a comparison just as a missing one does.
 */
#include <gtest/gtest.h>

#include <vector>

#include "machine/asm/test_players.h"
#include "machine/emulator.h"
#include "machine/emulator_probe.h"

namespace tonecast {

namespace tp = test_players;

namespace {

constexpr uint16_t stack = 0xF000;

// Every entry of one debug list, as (index, PC) pairs.
using Entries = std::vector<std::pair<int, int>>;

// Scans all 64K addresses, so the entries come out in address order and not in the order the
// accesses happened. Expected lists must be written in ascending order.
Entries uninit_reads(const DebugInfo& param_info)
{
    Entries found;
    for (int a = 0; a < 0x10000; ++a)
        if (param_info.is_uninit_read(a))
            found.emplace_back(a, param_info.get_uninit_read_pc(a));
    return found;
}

Entries written_ports(const DebugInfo& param_info)
{
    Entries found;
    // Ports are listed by their upper byte alone, so 256 entries cover them: a write to 0x7FFD
    // appears as 0x7F.
    for (int p = 0; p < 0x100; ++p)
        if (param_info.is_port_written(p))
            found.emplace_back(p, param_info.get_port_write_pc(p));
    return found;
}

Entries read_ports(const DebugInfo& param_info)
{
    Entries found;
    for (int p = 0; p < 0x100; ++p)
        if (param_info.is_port_read(p))
            found.emplace_back(p, param_info.get_port_read_pc(p));
    return found;
}

// Starts a machine with no player loaded. The forced types used here have their port mapping
// without a detecting write. EXPECT is used inside because the ASSERT macros return no value and
// cannot stand in a function that returns one.
std::unique_ptr<Emulator> started(MachineType machine, bool debug = true)
{
    auto emu = make_emulator();
    emu->set_debug_enabled(debug);
    // Any init address will do: these tests drive the ports directly.
    EXPECT_EQ(emu->start(44100.0, MixMode::Mono, 0x8000, 0x8000, stack, 0, machine), 0);
    return emu;
}

TEST(EmulatorPortsTest, SpectrumDecodesA15A14AndA1)
{
    auto emu = started(MachineType::Zx);
    EmulatorProbe probe(*emu);
    emu->write_port(0xFFFD, 0x17); // register 7: the value is taken to 4 bits
    emu->write_port(0xBFFD, 0x3F);
    EXPECT_EQ(probe.chip_register(7), 0x3F);
    // 0xC000 has A15 and A14 set and A1 clear, which selects a register like 0xFFFD. 0x8000 has
    // A14 clear as well, which writes data like 0xBFFD.
    emu->write_port(0xC000, 8); // only A15, A14 and A1 matter
    emu->write_port(0x8000, 0x0C);
    EXPECT_EQ(emu->read_port(0xC0FD), 0x0C);
    EXPECT_EQ(probe.chip_register(8), 0x0C);

    // The chip's own I/O ports lead nowhere: register 14 reads the port's 0.
    emu->write_port(0xFFFD, 14);
    emu->write_port(0xBFFD, 0x55);
    EXPECT_EQ(emu->read_port(0xFFFD), 0x00);
    // Selects register 8 again, so that a stray write taken as data would change the value checked
    // below.
    emu->write_port(0xFFFD, 8);

    // 0xFFFF has A1 set and 0x7FFD has A15 clear, so neither is a chip port.
    emu->write_port(0xFFFF, 0x01);
    emu->write_port(0x7FFD, 0x02);
    EXPECT_EQ(probe.chip_register(8), 0x0C) << "unexpected ports are ignored";
    // No device answers here, so the read gives 0xFF and is listed under upper byte 0x00. The chip
    // reads above are not listed, which is why the list holds one entry.
    EXPECT_EQ(emu->read_port(0x00FE), 0xFF);
    EXPECT_EQ(written_ports(emu->get_debug_info()).size(), 2u);
    EXPECT_TRUE(emu->get_debug_info().is_port_written(0xFF));
    EXPECT_TRUE(emu->get_debug_info().is_port_written(0x7F));
    const Entries reads = read_ports(emu->get_debug_info());
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].first, 0x00);
}

// Writes one chip register the way a CPC program does. Port A of the 8255 holds the byte, and the
// top two bits of port C tell the chip what to do with it: 0xC0 takes it as a register number,
// 0x80 as data, and 0x00 ends the operation. The byte must be on port A before the command. The
// low address bytes 0x12 and 0x34 vary to show that they play no part in the decoding.
void cpc_write_register(Emulator& emu, int high_a, int high_c, int reg, int value)
{
    emu.write_port(static_cast<uint16_t>(high_a << 8), static_cast<uint8_t>(reg));
    emu.write_port(static_cast<uint16_t>(high_c << 8 | 0x12), 0xC0);
    emu.write_port(static_cast<uint16_t>(high_c << 8), 0x00);
    emu.write_port(static_cast<uint16_t>(high_a << 8 | 0x34), static_cast<uint8_t>(value));
    emu.write_port(static_cast<uint16_t>(high_c << 8), 0x80);
    emu.write_port(static_cast<uint16_t>(high_c << 8), 0x00);
}

TEST(EmulatorPortsTest, CpcReachesTheChipThroughThe8255)
{
    auto emu = started(MachineType::Cpc);
    EmulatorProbe probe(*emu);
    cpc_write_register(*emu, 0xF4, 0xF6, 7, 0x38);
    EXPECT_EQ(probe.chip_register(7), 0x38);
    // 0x40 asks the chip to put the selected register, still 7, on port A.
    emu->write_port(0xF600, 0x40);
    EXPECT_EQ(emu->read_port(0xF4AB), 0x38) << "any port with upper byte 0xF4 reads port A";
    // Reading 0xF5 has no chip data behind it, so it returns 0xFF and makes the only entry in the
    // read list.
    EXPECT_EQ(emu->read_port(0xF500), 0xFF);
    EXPECT_FALSE(emu->get_debug_info().has_port_writes());
    EXPECT_EQ(read_ports(emu->get_debug_info()).size(), 1u);
    EXPECT_TRUE(emu->get_debug_info().is_port_read(0xF5));

    // The same sequence through ports the CPC does not decode reaches nothing.
    cpc_write_register(*emu, 0xF5, 0xF7, 8, 0x0F);
    EXPECT_EQ(probe.chip_register(8), 0x00);
    // The sequence makes six writes but only two entries, one for each upper byte.
    EXPECT_EQ(written_ports(emu->get_debug_info()).size(), 2u);
    EXPECT_TRUE(emu->get_debug_info().is_port_written(0xF5));
    EXPECT_TRUE(emu->get_debug_info().is_port_written(0xF7));
    // Spectrum ports mean nothing on the CPC.
    emu->write_port(0xFFFD, 9);
    EXPECT_TRUE(emu->get_debug_info().is_port_written(0xFF));
}

TEST(EmulatorPortsTest, UndetectedMachineReadsTheChipAndIgnoresOtherWrites)
{
    // start is not called, so the port mapping is still undetected.
    auto emu = make_emulator();
    EmulatorProbe probe(*emu);
    emu->set_debug_enabled(true);
    emu->write_port(0x00FE, 0x07);
    EXPECT_EQ(probe.port_mapping(), PortMapping::Undetected);
    // Before a machine is known, a write outside the chip's ports is not listed, while the read of
    // the same port below is.
    EXPECT_FALSE(emu->get_debug_info().has_port_writes());
    EXPECT_EQ(emu->read_port(0xFFFD), 0x00) << "the chip's register, not an empty bus";
    EXPECT_FALSE(emu->get_debug_info().has_port_reads());
    EXPECT_EQ(emu->read_port(0x00FE), 0xFF);
    EXPECT_TRUE(emu->get_debug_info().is_port_read(0x00));
}

// Detection stops at the player's first sound-chip write; the machine it
// found takes that write too.
std::unique_ptr<Emulator> detected_after_one_write(uint16_t port, uint8_t value)
{
    auto emu = make_emulator();
    // LD BC,port; LD A,value; OUT (C),A; RET
    const uint8_t init[] = {0x01, static_cast<uint8_t>(port & 0xFF), static_cast<uint8_t>(port >> 8),
                            0x3E, value, 0xED, 0x79, 0xC9};
    // LD BC takes its low byte first, so port 0xF400 with value 7 loads 01 00 F4 3E 07 ED 79 C9.
    emu->load_block(init, 0x8000, sizeof init);
    EXPECT_EQ(emu->start(44100.0, MixMode::Mono, 0x8000, 0, stack, 0, MachineType::Auto), 0);
    return emu;
}

TEST(EmulatorPortsTest, DetectingWriteIsDecodedToo)
{
    {
        auto emu = detected_after_one_write(0xF400, 7); // the CPC's port A latch keeps the 7
        EmulatorProbe probe(*emu);
        EXPECT_EQ(probe.port_mapping(), PortMapping::Cpc);
        EXPECT_EQ(emu->get_detected_machine(), DetectedMachine::Cpc);
        EXPECT_EQ(probe.chip_clock(), 1000000.0);
        // Selects a register without writing port A again, so the number can only be the 7 of the
        // detecting write. If that write had been lost, 0x2A would not land in register 7.
        emu->write_port(0xF600, 0xC0);
        emu->write_port(0xF600, 0x00);
        emu->write_port(0xF400, 0x2A);
        emu->write_port(0xF600, 0x80);
        emu->write_port(0xF600, 0x00);
        EXPECT_EQ(probe.chip_register(7), 0x2A);
    }
    {
        auto emu = detected_after_one_write(0xFFFD, 9);
        EmulatorProbe probe(*emu);
        // Only data is written here; register 9 was selected by the detecting write itself.
        emu->write_port(0xBFFD, 0x0E);
        EXPECT_EQ(probe.port_mapping(), PortMapping::Zx);
        EXPECT_EQ(emu->get_detected_machine(), DetectedMachine::Zx);
        EXPECT_EQ(probe.chip_clock(), 1773400.0);
        EXPECT_EQ(probe.chip_register(9), 0x0E);
    }
}

// A speaker that toggles with no chip write makes a beeper tune, started
// over from time 0 as a Spectrum; a player with neither finds nothing.
TEST(EmulatorPortsTest, DetectionFindsBeeperTunesAndNothing)
{
    {
        auto emu = make_emulator();
        // XOR A; OUT (#FE),A; LD A,#10; OUT (#FE),A; RET
        const uint8_t init[] = {0xAF, 0xD3, 0xFE, 0x3E, 0x10, 0xD3, 0xFE, 0xC9};
        // The two writes to port 0xFE change bit 4, the speaker, from 0 to 1, and no chip port is
        // touched.
        emu->load_block(init, 0x8000, sizeof init);
        EmulatorProbe probe(*emu);
        EXPECT_EQ(emu->start(44100.0, MixMode::Mono, 0x8000, 0, stack, 0, MachineType::Auto), 0);
        EXPECT_EQ(emu->get_detected_machine(), DetectedMachine::ZxBeeper);
        EXPECT_EQ(probe.port_mapping(), PortMapping::Zx);
        EXPECT_EQ(probe.cur_time(), 0) << "started over";
        EXPECT_EQ(probe.peek(0x8000), 0xAF) << "the song's memory is back";
    }
    {
        // This player returns at once without touching a port, so start fails with -1 and the
        // mapping stays undetected.
        auto emu = make_emulator();
        const uint8_t init[] = {0xC9}; // RET
        emu->load_block(init, 0x8000, sizeof init);
        EmulatorProbe probe(*emu);
        EXPECT_EQ(emu->start(44100.0, MixMode::Mono, 0x8000, 0, stack, 0, MachineType::Auto), -1);
        EXPECT_EQ(emu->get_detected_machine(), DetectedMachine::None);
        EXPECT_EQ(probe.port_mapping(), PortMapping::Undetected);
        EXPECT_GE(probe.cur_time(), 4000000) << "the whole budget ran";
    }
    {
        auto emu = started(MachineType::Zx);
        EXPECT_EQ(emu->get_detected_machine(), DetectedMachine::None) << "a forced machine is not detected";
    }
}

TEST(EmulatorPortsTest, NoinListsDeviceReadsButStillReturnsTheirValue)
{
    for (MachineType machine : {MachineType::Zx, MachineType::Cpc}) {
        auto emu = started(machine);
        EmulatorProbe probe(*emu);
        // With reads disallowed, a read from the chip is listed as well, but it must still return
        // 0x0B. The register was written beforehand, so a wrong value cannot pass by being the
        // default.
        emu->set_port_read_allowed(false);
        if (machine == MachineType::Zx) {
            emu->write_port(0xFFFD, 3);
            emu->write_port(0xBFFD, 0x0B);
            EXPECT_EQ(emu->read_port(0xFFFD), 0x0B);
            EXPECT_TRUE(emu->get_debug_info().is_port_read(0xFF));
        } else {
            cpc_write_register(*emu, 0xF4, 0xF6, 3, 0x0B);
            emu->write_port(0xF600, 0x40);
            EXPECT_EQ(emu->read_port(0xF400), 0x0B);
            EXPECT_TRUE(emu->get_debug_info().is_port_read(0xF4));
        }
        // Only the register read is listed; the writes that led up to it add nothing to this list.
        EXPECT_EQ(read_ports(emu->get_debug_info()).size(), 1u);
    }
}

struct DebugCase {
    bool enabled;
    // Matters only while enabled is set: with recording off, the test expects empty lists whatever
    // this says. That is why three cases are run and not four.
    bool port_read_allowed;
};

class EmulatorDebugPlayerTest : public ::testing::TestWithParam<DebugCase> {};

// The debug player (debug.asm) does one of everything the report lists.
TEST_P(EmulatorDebugPlayerTest, ListsEveryAccessWithThePcOfItsFirstOccurrence)
{
    namespace d = tp::debug;
    const DebugCase mode = GetParam();
    auto emu = make_emulator();
    EmulatorProbe probe(*emu);
    // Both modes are set before start, because start runs the player's init and its accesses must
    // be recorded under them.
    emu->set_debug_enabled(mode.enabled);
    emu->set_port_read_allowed(mode.port_read_allowed);
    load_player(*emu, d::image, d::origin);
    ASSERT_EQ(emu->start(44100.0, MixMode::Mono, d::dbg_init, d::dbg_play, stack, 0, MachineType::Zx), 0);
    std::vector<float> out(4410);
    float* outputs[] = {out.data()};
    // Rendering 0.1 s runs the interrupt routine repeatedly, and the PCs checked below must still
    // be those of the first accesses.
    emu->render(outputs, 4410); // a few interrupts too

    EXPECT_EQ(probe.peek(d::dbg_in_value), 0xFF) << "a port without a device reads 0xFF";
    EXPECT_EQ(probe.peek(d::dbg_chip_value), 0x2A) << "the chip's register reads back in every mode";

    const DebugInfo& info = emu->get_debug_info();
    if (!mode.enabled) {
        EXPECT_FALSE(info.has_uninit_reads() || info.has_port_writes() || info.has_port_reads());
        return;
    }
    EXPECT_EQ(uninit_reads(info), (Entries{{0x0040, d::dbg_pc_0040}, {0x4000, d::dbg_pc_4000}, {0x5000, d::dbg_pc_5000}}));
    EXPECT_EQ(written_ports(info), (Entries{{0x7F, d::dbg_pc_7f}, {0xFF, d::dbg_pc_ff}}));
    Entries reads{{0x00, d::dbg_pc_in00}};
    // The read at 0xC0 reaches the chip, so it is listed only when reads are disallowed. It goes
    // after 0x00 to keep the ascending order that read_ports gives.
    if (!mode.port_read_allowed)
        reads.emplace_back(0xC0, d::dbg_pc_inc0);
    EXPECT_EQ(read_ports(info), reads);
    EXPECT_TRUE(info.has_uninit_reads() && info.has_port_writes() && info.has_port_reads());
}

INSTANTIATE_TEST_SUITE_P(Modes, EmulatorDebugPlayerTest,
                         ::testing::Values(DebugCase{false, true}, DebugCase{true, true}, DebugCase{true, false}),
                         [](const auto& param_info) {
                             // Test names must be unique and made of letters and digits, so each
                             // case gets a plain word. Off is decided first, since the second flag
                             // means nothing there.
                             return std::string(!param_info.param.enabled ? "Off"
                                                : param_info.param.port_read_allowed ? "On"
                                                                               : "NoIn");
                         });

} // namespace

}  // namespace tonecast
