/*
 * Drives the sound chip through the 8255's ports and checks the registers that result. Port A
 * carries a register number or a value, and the top two bits of port C give the bus state: 0xC0
 * latches the address, 0x80 writes, 0x40 reads and 0x00 is inactive. Selects and writes reach the
 * chip only on the return to inactive. The fixture also reads the same chip directly, so tests
 * must keep last_selected up to date.
 */
#include "machine/intel8255.h"

#include <gtest/gtest.h>

#include "sound/ay38910.h"

namespace tonecast {

namespace {

class Intel8255Test : public ::testing::Test {
protected:
    // Reads a chip register directly, leaving the chip's selection as found.
    int chip_register(int index)
    {
        chip.select_register(index);
        const int value = chip.read_register();
        // The 8255 and the direct reads share the chip's one selection; without this line the next
        // write through the ports would land in the register just read.
        chip.select_register(last_selected);
        return value;
    }

    void select_through_ppi(int index)
    {
        ppi.write_port_a(index);
        ppi.write_port_c(0xC0);
        ppi.write_port_c(0x00);
        last_selected = index & 0x0F;
    }
    void write_through_ppi(int value)
    {
        ppi.write_port_a(value);
        ppi.write_port_c(0x80);
        ppi.write_port_c(0x00);
    }

    Ay38910 chip;
    Intel8255 ppi{chip};
    int last_selected = 0; // what the 8255 has selected, restored after direct reads
};

TEST_F(Intel8255Test, SelectThenWriteReachesTheChipWhenTheBusGoesInactive)
{
    ppi.write_port_a(7);
    ppi.write_port_c(0xC0);
    ppi.write_port_c(0x00);
    last_selected = 7;
    ppi.write_port_a(0x38);
    ppi.write_port_c(0x80);
    EXPECT_EQ(chip_register(7), 0x00) << "a write happens only on the return to inactive";
    ppi.write_port_c(0x00);
    EXPECT_EQ(chip_register(7), 0x38);
}

TEST_F(Intel8255Test, OnlyTheLastStateBeforeInactiveCounts)
{
    select_through_ppi(0);
    write_through_ppi(0x11);
    // Write state, then latch address, then inactive: a select, no write.
    ppi.write_port_a(9);
    ppi.write_port_c(0x80);
    ppi.write_port_c(0xC0);
    ppi.write_port_c(0x00);
    last_selected = 9;
    EXPECT_EQ(chip_register(0), 0x11);
    EXPECT_EQ(chip_register(9), 0x00);
    write_through_ppi(0x0C);
    EXPECT_EQ(chip_register(9), 0x0C) << "register 9 must be the one selected";
    EXPECT_EQ(chip_register(0), 0x11);
}

TEST_F(Intel8255Test, ReadStateLatchesTheSelectedRegisterUntilTheNextRead)
{
    select_through_ppi(2);
    write_through_ppi(0x5A);
    EXPECT_EQ(ppi.read_port_a(), 0x00);
    ppi.write_port_c(0x40);
    EXPECT_EQ(ppi.read_port_a(), 0x5A);
    ppi.write_port_c(0x00);
    ppi.write_port_c(0xC0);
    chip.select_register(2);
    chip.write_register(0x77);
    EXPECT_EQ(ppi.read_port_a(), 0x5A) << "only a read state refreshes the input latch";
    ppi.write_port_c(0x40);
    EXPECT_EQ(ppi.read_port_a(), 0x77);
}

TEST_F(Intel8255Test, SecondInactiveWriteDoesNothing)
{
    select_through_ppi(7);
    write_through_ppi(0x38);
    // A replay of the last write would put this 0x11 into register 7.
    ppi.write_port_a(0x11);
    ppi.write_port_c(0x00);
    EXPECT_EQ(chip_register(7), 0x38);
}

TEST_F(Intel8255Test, LowSixBitsOfPortCAreIgnored)
{
    ppi.write_port_a(4);
    ppi.write_port_c(0xFF); // latch address
    ppi.write_port_c(0x3F); // inactive
    last_selected = 4;
    ppi.write_port_a(0x99);
    ppi.write_port_c(0xBF); // write
    ppi.write_port_c(0x01); // inactive
    EXPECT_EQ(chip_register(4), 0x99);
    ppi.write_port_c(0x7F); // read
    EXPECT_EQ(ppi.read_port_a(), 0x99);
}

TEST_F(Intel8255Test, ResetClearsBusAndOutputLatchButKeepsInputLatch)
{
    select_through_ppi(5);
    write_through_ppi(0x0A);
    ppi.write_port_c(0x40);
    // Port A now holds 3 for a write that is left pending: if reset kept the state, the next
    // inactive would put 3 into register 5.
    ppi.write_port_a(0x03);
    ppi.write_port_c(0x80);
    ppi.reset();
    ppi.write_port_c(0x00);
    EXPECT_EQ(chip_register(5), 0x0A) << "the write state was dropped by the reset";
    EXPECT_EQ(ppi.read_port_a(), 0x0A);
    // Port A is not written again, so the select takes what reset left in the output latch; a
    // leftover 3 would send 0x42 to register 3.
    ppi.write_port_c(0xC0);
    ppi.write_port_c(0x00);
    last_selected = 0;
    chip.write_register(0x42);
    EXPECT_EQ(chip_register(0), 0x42) << "the reset output latch selects register 0";
}

} // namespace

}  // namespace tonecast
