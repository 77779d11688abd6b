// The core's budget loop and its report switch, below the wrapper.

#include <gtest/gtest.h>

#include <string>

#include "machine/z80_core.h"
#include "z80_test_bus.h"

namespace tonecast {

namespace {

class Z80CoreTest : public ::testing::Test {
protected:
    Z80CoreTest()
    {
        // Reports are on for every test in this fixture; ReportsCanBeSwitchedOff clears the switch
        // itself.
        regs.report_bad_opcodes = 1;
        z80_reset(&regs);
        regs.bus = &bus;
    }

    Z80TestBus bus;
    Z80Registers regs{};
};

TEST_F(Z80CoreTest, ExecuteRunsWhileTheBudgetIsPositive)
{
    bus.load(0x0000, {0x00, 0x00, 0x00, 0x3E, 0x01, 0x00});  // NOP NOP NOP LD A,1 NOP
    // The budget goes 9, 5, 1, -3: the third NOP starts because 1 is still positive, and the
    // overshoot is returned.
    EXPECT_EQ(z80_execute(&regs, 9), -3) << "three NOPs: 9 - 12";
    EXPECT_EQ(regs.pc, 3);
    EXPECT_EQ(z80_execute(&regs, 7), 0) << "LD A,n exactly uses up 7";
    EXPECT_EQ(regs.pc, 5);
    EXPECT_EQ(z80_execute(&regs, 0), -4) << "a budget of 0 still runs one instruction";
}

TEST_F(Z80CoreTest, HaltEndsTheBudgetAtZero)
{
    bus.load(0x0000, {0x00, 0x76, 0x00});  // NOP HALT
    // The NOP leaves 96 and the HALT drops that to 0, not to 92. The second call starts on the
    // HALT and ends the same way.
    EXPECT_EQ(z80_execute(&regs, 100), 0);
    EXPECT_EQ(regs.pc, 1);
    EXPECT_TRUE(regs.iff & kZ80Halted);
    EXPECT_EQ(z80_execute(&regs, 100), 0);
    EXPECT_EQ(regs.pc, 1);
}

TEST_F(Z80CoreTest, EiTakesTheNextInstructionAlongWhateverTheBudget)
{
    bus.load(0x0000, {0xFB, 0x3E, 0x05, 0x00});  // EI; LD A,5; NOP
    // EI alone takes the budget from 1 to -3, yet LD A,5 still runs and brings it to -10.
    EXPECT_EQ(z80_execute(&regs, 1), 1 - 4 - 7);
    EXPECT_EQ(regs.af >> 8, 5);
    EXPECT_EQ(regs.pc, 3);
}

TEST_F(Z80CoreTest, ReportsCanBeSwitchedOff)
{
    bus.load(0x0000, {0xED, 0x00, 0xED, 0xC0});
    regs.report_bad_opcodes = 0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(z80_step(&regs), 8);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    regs.report_bad_opcodes = 1;
    regs.user_value = 0xABC;
    testing::internal::CaptureStdout();
    EXPECT_EQ(z80_step(&regs), 8);
    // The tag shows user_value in hex, and the PC is that of the ED prefix: 2, after the two bytes
    // of the unreported first step.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[Z80 ABC] Unrecognized instruction: ED C0 at PC=0002\n");
}

}  // namespace

}  // namespace tonecast
