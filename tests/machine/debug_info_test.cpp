/*
 * Checks the lists DebugInfo keeps of uninitialised reads, port writes and port reads, each entry
 * with the program counter of the access. The note functions make entries, and the is, get and has
 * queries read them back. Each test makes its own object, so no records pass from one to another.
 */
#include "machine/debug_info.h"

#include <gtest/gtest.h>

#include <memory>

namespace tonecast {

namespace {

TEST(DebugInfoTest, StartsDisabledWithPortReadsAllowedAndNothingRecorded)
{
    auto info = std::make_unique<DebugInfo>();
    EXPECT_FALSE(info->is_enabled());
    EXPECT_TRUE(info->is_port_read_allowed());
    EXPECT_FALSE(info->has_uninit_reads());
    EXPECT_FALSE(info->has_port_writes());
    EXPECT_FALSE(info->has_port_reads());
    // Both ends of the address space, and the Z80's mode 1 interrupt address between them.
    for (int a : {0, 0x38, 0xFFFF}) {
        EXPECT_FALSE(info->is_written(a));
        EXPECT_FALSE(info->is_uninit_read(a));
    }
}

TEST(DebugInfoTest, FirstOccurrenceWinsInEveryList)
{
    auto info = std::make_unique<DebugInfo>();
    info->note_uninit_read(0x4000, 0x8003);
    // The second note for an index carries another PC, which must not replace the first: 0x4000
    // keeps 0x8003.
    info->note_uninit_read(0x4000, 0x8010);
    info->note_port_write(0x7F, 0x9000);
    info->note_port_write(0x7F, 0x9100);
    // Index 0 is used here to show that it counts as an entry like the others.
    info->note_port_read(0x00, 0xA000);
    info->note_port_read(0x00, 0xA100);
    EXPECT_TRUE(info->has_uninit_reads());
    EXPECT_TRUE(info->has_port_writes());
    EXPECT_TRUE(info->has_port_reads());
    EXPECT_EQ(info->get_uninit_read_pc(0x4000), 0x8003);
    EXPECT_EQ(info->get_port_write_pc(0x7F), 0x9000);
    EXPECT_EQ(info->get_port_read_pc(0x00), 0xA000);
    EXPECT_FALSE(info->is_uninit_read(0x4001));
    EXPECT_FALSE(info->is_port_written(0x7E));
    EXPECT_FALSE(info->is_port_read(0x01));
}

TEST(DebugInfoTest, IndicesAndPcsAreReducedSoNothingIndexesOutside)
{
    auto info = std::make_unique<DebugInfo>();
    // Addresses and PCs keep their low 16 bits, so 0x1FFFF marks 0xFFFF.
    info->mark_written(0x1FFFF);
    EXPECT_TRUE(info->is_written(0xFFFF));
    info->note_uninit_read(0x12345, 0x1ABCD);
    EXPECT_TRUE(info->is_uninit_read(0x2345));
    EXPECT_EQ(info->get_uninit_read_pc(0x2345), 0xABCD);
    // Ports keep their low 8 bits, so 0x1F4 becomes 0xF4, while the PC 0x10002 becomes 0x0002.
    info->note_port_write(0x1F4, 0x10002);
    EXPECT_TRUE(info->is_port_written(0xF4));
    EXPECT_EQ(info->get_port_write_pc(0xF4), 0x0002);
    // The low 8 bits of -1 are all set, which makes it port 0xFF.
    info->note_port_read(-1, 0);
    EXPECT_TRUE(info->is_port_read(0xFF));
    EXPECT_EQ(info->get_port_read_pc(0xFF), 0x0000) << "PC 0 is a record, not 'none'";
}

TEST(DebugInfoTest, ResetClearsRecordsButKeepsTheModeFlags)
{
    auto info = std::make_unique<DebugInfo>();
    // Both flags are moved away from their starting values, so a reset that restored the defaults
    // would fail below.
    info->set_enabled(true);
    info->set_port_read_allowed(false);
    info->mark_written(0x100);
    info->note_uninit_read(0x200, 1);
    info->note_port_write(3, 2);
    info->note_port_read(4, 3);
    info->reset();
    EXPECT_TRUE(info->is_enabled());
    EXPECT_FALSE(info->is_port_read_allowed());
    EXPECT_FALSE(info->is_written(0x100));
    EXPECT_FALSE(info->is_uninit_read(0x200));
    EXPECT_FALSE(info->is_port_written(3));
    EXPECT_FALSE(info->is_port_read(4));
    EXPECT_FALSE(info->has_uninit_reads() || info->has_port_writes() || info->has_port_reads());
    // The PC differs from the 1 noted before the reset, so a leftover record would show.
    info->note_uninit_read(0x200, 0x1234);
    EXPECT_EQ(info->get_uninit_read_pc(0x200), 0x1234) << "a reset entry records afresh";
}

} // namespace

}  // namespace tonecast
