// The binding's own rules: run's halted rule, interrupt acceptance, the EI
// delay, register access by index and the reports of unrecognised opcodes.

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "machine/z80_wrapper.h"
#include "z80_test_bus.h"

namespace tonecast {

namespace {

// Records the address and PC of every access the core makes.
class WatchedBus : public Z80TestBus {
public:
    // Keeps a reference, so the wrapper must outlive this bus.
    explicit WatchedBus(Z80Wrapper& cpu_) : cpu(cpu_) {}

    std::uint8_t read_memory(std::uint16_t address) override
    {
        // Each override notes the access before passing it on, so the record is in the order the
        // core makes them.
        note(address);
        return Z80TestBus::read_memory(address);
    }

    void write_memory(std::uint16_t address, std::uint8_t value) override
    {
        note(address);
        Z80TestBus::write_memory(address, value);
    }

    std::uint8_t read_port(std::uint16_t port) override
    {
        note(port);
        return Z80TestBus::read_port(port);
    }

    void write_port(std::uint16_t port, std::uint8_t value) override
    {
        note(port);
        Z80TestBus::write_port(port, value);
    }

    // Pairs of (address or port, PC at that moment).
    std::vector<std::pair<unsigned, unsigned>> accesses;

private:
    void note(unsigned address)
    {
        // Looked up afresh each time, so it is the PC in the middle of the instruction that is
        // stored, not the one at its start.
        accesses.emplace_back(address, *cpu.reg_16(PC));
    }

    Z80Wrapper& cpu;
};

class Z80WrapperTest : public ::testing::Test {
protected:
    // The wrapper reaches the bus through the callback, and the bus reads the wrapper's PC through
    // its reference, so both directions are joined here.
    Z80WrapperTest() : bus(cpu) { cpu.set_callback(&bus); }

    // Goes straight to the memory array, so preparing a program adds nothing to the recorded
    // accesses.
    void load(std::uint16_t address, const std::vector<std::uint8_t>& bytes) { bus.load(address, bytes); }
    // Only for valid indices: reg_16 and reg_8 return null for others, and these helpers
    // dereference the result unchecked.
    std::uint16_t& reg(int index) { return *cpu.reg_16(index); }
    std::uint8_t& reg8(int index) { return *cpu.reg_8(index); }
    bool halted() { return (reg8(IFF) & kZ80Halted) != 0; }
    // The Z80 stores words low byte first: with SP at 0xEFFE, the low byte is there and the high
    // byte at 0xEFFF.
    std::uint16_t stack_word() { return static_cast<std::uint16_t>(bus.memory[reg(SP)] | (bus.memory[reg(SP) + 1] << 8)); }

    // Must stay declared before bus, which is constructed with a reference to it; members are
    // initialised in declaration order.
    Z80Wrapper cpu;
    WatchedBus bus;
};

TEST_F(Z80WrapperTest, ConstructorAndResetGivePowerOnState)
{
    EXPECT_EQ(reg8(R), 0);
    EXPECT_EQ(reg(SP), 0xF000);
    EXPECT_EQ(reg(PC), 0);
    EXPECT_EQ(reg8(IFF), 0);

    load(0, {0x00, 0x00, 0x00});  // NOP NOP NOP
    for (int k = 0; k < 3; ++k) {
        // A running CPU executes one instruction per call: 4 T-states are returned although 100
        // were asked for.
        EXPECT_EQ(cpu.run(100), 4);
    }
    EXPECT_EQ(reg8(R), 3);
    for (int index = AF; index <= HL_ALT; ++index) {
        reg(index) = 0x1234;
    }
    reg8(I) = 7;
    reg8(IFF) = kZ80Iff1 | kZ80Im2;
    cpu.reset();
    for (int index = AF; index <= HL_ALT; ++index) {
        EXPECT_EQ(reg(index), index == SP ? 0xF000 : 0) << "pair " << index;
    }
    EXPECT_EQ(reg8(I), 0);
    EXPECT_EQ(reg8(IFF), 0);
    EXPECT_EQ(reg8(R), 3) << "R runs on across resets";
    // The three are the opcode fetches of the NOPs.
    EXPECT_EQ(bus.accesses.size(), 3u) << "reset makes no access";
}

TEST_F(Z80WrapperTest, RegisterIndicesAliasThePairs)
{
    EXPECT_EQ(cpu.reg_8(19), nullptr);
    EXPECT_EQ(cpu.reg_8(-1), nullptr);
    EXPECT_EQ(cpu.reg_16(12), nullptr);
    EXPECT_EQ(cpu.reg_16(-1), nullptr);
    // Listed in the order of the 8-bit indices, so pair k has its high byte at 2k and its low byte
    // at 2k + 1. For k = 1, BC is set to 0x220F, and indices 2 and 3 must give 0x22 and 0x0F.
    const int pair_of_high[8] = {AF, BC, DE, HL, AF_ALT, BC_ALT, DE_ALT, HL_ALT};
    for (int k = 0; k < 8; ++k) {
        reg(pair_of_high[k]) = static_cast<std::uint16_t>(0x1100 * (k + 1) + 0x0F);
        EXPECT_EQ(reg8(2 * k), 0x11 * (k + 1)) << "high byte, index " << 2 * k;
        EXPECT_EQ(reg8(2 * k + 1), 0x0F) << "low byte, index " << 2 * k + 1;
    }
    reg8(H) = 0xAB;
    reg8(L) = 0xCD;
    EXPECT_EQ(reg(HL), 0xABCD);
    reg(IX) = 1;
    reg(IY) = 2;
    reg(PC) = 3;
    reg(SP) = 4;
    // Shared storage would change the sum: if IX and IY were one register, both would read 2 and
    // the total would be 11.
    EXPECT_EQ(reg(IX) + reg(IY) + reg(PC) + reg(SP), 10) << "distinct storage";
    EXPECT_EQ(reg(HL), 0xABCD);
}

TEST_F(Z80WrapperTest, HaltedRunConsumesTheCyclesAsked)
{
    load(0x0000, {0x76});  // HALT
    EXPECT_EQ(cpu.run(7), 7) << "the HALT step itself";
    EXPECT_TRUE(halted());
    EXPECT_EQ(reg(PC), 0x0000) << "PC stays on the HALT";
    EXPECT_EQ(cpu.run(1000), 1000);
    EXPECT_EQ(cpu.run(1), 1);
    // A halted step reports at least 1, so a caller that counts down by the returned value always
    // makes progress.
    EXPECT_EQ(cpu.run(0), 1);
    EXPECT_EQ(cpu.run(-5), 1);
    EXPECT_EQ(reg(PC), 0x0000);
    // There were five calls to run, and R counts one per call however many cycles were asked for.
    EXPECT_EQ(reg8(R), 5) << "every step executes the HALT again";
}

TEST_F(Z80WrapperTest, RunningStepReturnsItsOwnTStates)
{
    // The JR sits at 3 and is two bytes long, so -2 leads from 5 back to 3. That is why PC is
    // still 3 after it has run.
    load(0x0000, {0x01, 0x34, 0x12, 0x18, 0xFE});  // LD BC,0x1234; JR -2
    EXPECT_EQ(cpu.run(1000), 10);
    EXPECT_EQ(cpu.run(-3), 12);
    EXPECT_EQ(reg(BC), 0x1234);
    EXPECT_EQ(reg(PC), 0x0003);
}

TEST_F(Z80WrapperTest, InterruptWithIff1ClearChangesNothing)
{
    load(0x0200, {0x76});
    reg(PC) = 0x0200;
    reg8(IFF) = kZ80Iff2 | kZ80Im1;  // IFF2 alone does not allow it
    cpu.run(10);
    // Taken after the HALT's own fetch, so that any growth can only come from interrupt.
    const auto before = bus.accesses.size();
    cpu.interrupt(0x38);
    EXPECT_EQ(bus.accesses.size(), before) << "no push";
    EXPECT_EQ(reg(PC), 0x0200);
    EXPECT_EQ(reg(SP), 0xF000);
    EXPECT_TRUE(halted());
}

// One interrupt taken out of HALT. The vector is the low byte of the table address in IM 2 and the
// opcode on the bus in IM 0.
struct AcceptCase {
    const char* what;
    std::uint8_t mode_bits;
    std::uint8_t vector;
    std::uint16_t expected_pc;  // 0xFFFF: PC unchanged
};

void PrintTo(const AcceptCase& c, std::ostream* os)
{
    *os << c.what;
}

class Z80AcceptTest : public Z80WrapperTest, public ::testing::WithParamInterface<AcceptCase> {
};

TEST_P(Z80AcceptTest, AcceptsFromHalt)
{
    const AcceptCase& c = GetParam();
    const std::uint16_t h = 0x4321;
    load(h, {0x76});
    // The IM 2 table entry. I = 3 and vector 0x38 form the address 0x0338, and the bytes EF BE
    // found there make 0xBEEF.
    load(0x0338, {0xEF, 0xBE});
    reg(PC) = h;
    reg8(I) = 3;
    reg8(IFF) = static_cast<std::uint8_t>(kZ80Iff1 | kZ80Iff2 | c.mode_bits);
    EXPECT_EQ(cpu.run(50), 50);
    ASSERT_TRUE(halted());
    cpu.interrupt(c.vector);
    EXPECT_FALSE(halted());
    // Checked for each mode, so the return address is pushed even when the IM 0 byte is not an RST
    // and no jump follows.
    EXPECT_EQ(reg(SP), 0xF000 - 2);
    EXPECT_EQ(stack_word(), h + 1) << "return address is past the HALT";
    // The sentinel case still moves on by one, from the HALT at 0x4321 to 0x4322, as the return
    // address does.
    EXPECT_EQ(reg(PC), c.expected_pc == 0xFFFF ? h + 1 : c.expected_pc);
    EXPECT_EQ(reg8(IFF) & (kZ80Iff1 | kZ80Iff2 | kZ80EiSeen), 0);
    EXPECT_EQ(reg8(IFF) & (kZ80Im1 | kZ80Im2), c.mode_bits) << "the mode stays";
}

// An RST opcode carries its target in bits 3 to 5: 0xCF & 0x38 is 0x08, and 0xFF & 0x38 is 0x38.
// The byte 0x38 itself is not an RST, so the last case jumps nowhere.
INSTANTIATE_TEST_SUITE_P(Modes, Z80AcceptTest,
                         ::testing::Values(AcceptCase{"im1", kZ80Im1, 0x38, 0x0038},
                                           AcceptCase{"im2_table_at_0338", kZ80Im2, 0x38, 0xBEEF},
                                           AcceptCase{"im0_rst_08", 0, 0xCF, 0x0008},
                                           AcceptCase{"im0_rst_38", 0, 0xFF, 0x0038},
                                           AcceptCase{"im0_not_rst", 0, 0x38, 0xFFFF}),
                         [](const ::testing::TestParamInfo<AcceptCase>& param_info) { return std::string(param_info.param.what); });

TEST_F(Z80WrapperTest, InterruptModesAreSetByIm)
{
    load(0x0000, {0xED, 0x5E, 0xED, 0x56, 0xED, 0x46});  // IM 2; IM 1; IM 0
    // IM 0 comes last so that it has to clear a mode bit that is already set.
    const std::uint8_t expected[3] = {kZ80Im2, kZ80Im1, 0};
    for (std::uint8_t mode : expected) {
        EXPECT_EQ(cpu.run(1), 8);
        EXPECT_EQ(reg8(IFF) & (kZ80Im1 | kZ80Im2), mode);
    }
}

TEST_F(Z80WrapperTest, EiRunsTheNextInstructionInTheSameStep)
{
    load(0x0000, {0xFB, 0x00, 0xFB, 0x00, 0xF3, 0xFB, 0x76});  // EI NOP EI NOP DI EI HALT
    // 4 T-states for EI and 4 for the NOP, returned as one step, so no interrupt can be requested
    // between the two.
    EXPECT_EQ(cpu.run(1), 8) << "EI with interrupts off takes the NOP along";
    EXPECT_EQ(reg(PC), 2);
    EXPECT_EQ(reg8(IFF) & (kZ80Iff1 | kZ80Iff2 | kZ80EiSeen), kZ80Iff1 | kZ80Iff2 | kZ80EiSeen);
    // Nothing is taken along this time: only EI's own 4 are returned, and the NOP after it needs a
    // step of its own.
    EXPECT_EQ(cpu.run(1), 4) << "EI with interrupts already on";
    EXPECT_EQ(cpu.run(1), 4);
    EXPECT_EQ(cpu.run(1), 4);  // DI
    EXPECT_EQ(reg8(IFF) & (kZ80Iff1 | kZ80Iff2 | kZ80EiSeen), 0);
    // The DI before it turned interrupts off, so this EI takes the HALT along. The step then
    // follows the halted rule and uses up all 20, with PC left on the HALT at 6.
    EXPECT_EQ(cpu.run(20), 20) << "EI then HALT: the step ends halted";
    EXPECT_TRUE(halted());
    EXPECT_EQ(reg(PC), 6);
}

TEST_F(Z80WrapperTest, EndlessPrefixesAndEisStillEndEachStep)
{
    std::fill(std::begin(bus.memory), std::end(bus.memory), std::uint8_t{0xDD});
    // Each DD prefix followed by another ends a step of its own, so memory full of prefixes cannot
    // trap run in a loop.
    EXPECT_EQ(cpu.run(1), 4);
    EXPECT_EQ(reg(PC), 1);
    std::fill(std::begin(bus.memory), std::end(bus.memory), std::uint8_t{0xFB});
    // The first EI takes just one more EI along. With interrupts on, the next step is a single EI,
    // so PC goes from 1 to 3 and then to 4.
    EXPECT_EQ(cpu.run(1), 8);
    EXPECT_EQ(cpu.run(1), 4);
    EXPECT_EQ(reg(PC), 4);
}

TEST_F(Z80WrapperTest, ClientSeesPcAdvancedAtEachAccess)
{
    // LD A,(0x4000); OUT (0xFE),A; PUSH BC
    load(0x0100, {0x3A, 0x00, 0x40, 0xD3, 0xFE, 0xC5});
    reg(PC) = 0x0100;
    bus.memory[0x4000] = 0x5A;
    cpu.run(1);
    cpu.run(1);
    cpu.run(1);
    // Each fetch sees the PC already past the byte being read, while data accesses see it past the
    // whole instruction. OUT puts A in the upper half of the port, hence 0x5AFE, and PUSH writes
    // the high byte first, at 0xEFFF.
    const std::vector<std::pair<unsigned, unsigned>> expected = {
        {0x0100, 0x0101}, {0x0101, 0x0102}, {0x0102, 0x0103}, {0x4000, 0x0103},
        {0x0103, 0x0104}, {0x0104, 0x0105}, {0x5AFE, 0x0105},
        {0x0105, 0x0106}, {0xEFFF, 0x0106}, {0xEFFE, 0x0106},
    };
    EXPECT_EQ(bus.accesses, expected);
    ASSERT_EQ(bus.ports.size(), 1u);
    EXPECT_TRUE(bus.ports[0].write);
    EXPECT_EQ(bus.ports[0].value, 0x5A);
}

TEST_F(Z80WrapperTest, EachWrapperReachesOnlyItsOwnClient)
{
    // Two Z80s stepped in turn, as two threads may: LD A,(n); OUT (0xFE),A.
    Z80Wrapper other;
    WatchedBus other_bus(other);
    other.set_callback(&other_bus);
    load(0x0100, {0x3A, 0x00, 0x40, 0xD3, 0xFE});
    other_bus.load(0x0200, {0x3A, 0x00, 0x50, 0xD3, 0xFD});
    reg(PC) = 0x0100;
    *other.reg_16(PC) = 0x0200;
    bus.memory[0x4000] = 0x11;
    other_bus.memory[0x5000] = 0x22;
    // Stepping in turn would expose state shared between the wrappers: an access by one CPU would
    // land in the other's list or carry the other's PC.
    for (int k = 0; k < 2; ++k) {
        cpu.run(1);
        other.run(1);
    }
    // The programs differ in address, data and port, so no entry here could be mistaken for one of
    // the other CPU's.
    const std::vector<std::pair<unsigned, unsigned>> mine = {
        {0x0100, 0x0101}, {0x0101, 0x0102}, {0x0102, 0x0103}, {0x4000, 0x0103},
        {0x0103, 0x0104}, {0x0104, 0x0105}, {0x11FE, 0x0105},
    };
    const std::vector<std::pair<unsigned, unsigned>> theirs = {
        {0x0200, 0x0201}, {0x0201, 0x0202}, {0x0202, 0x0203}, {0x5000, 0x0203},
        {0x0203, 0x0204}, {0x0204, 0x0205}, {0x22FD, 0x0205},
    };
    EXPECT_EQ(bus.accesses, mine);
    EXPECT_EQ(other_bus.accesses, theirs);
}

TEST_F(Z80WrapperTest, UnrecognisedEdIsReportedOncePerAddress)
{
    // 0000: ED 00 (no function); 0002: ED FE (hook); 0004: ED 77 (no function); 0006: JR 0000
    load(0x0000, {0xED, 0x00, 0xED, 0xFE, 0xED, 0x77, 0x18, 0xF8});
    char tag[64];
    // The tag holds the wrapper's own address in hex, so the expected text has to be built at run
    // time.
    std::snprintf(tag, sizeof(tag), "[Z80 %lX] ", static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(&cpu)));
    const std::string once = std::string(tag) + "Unrecognized instruction: ED 00 at PC=0000\n" + tag
                             + "Unrecognized instruction: ED 77 at PC=0004\n";
    testing::internal::CaptureStdout();
    // Twelve steps are three rounds of the loop. Both reports must appear in the first round only,
    // and the hook ED FE in none.
    for (int k = 0; k < 12; ++k) {
        EXPECT_EQ(cpu.run(1), k % 4 == 3 ? 12 : 8);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), once);
    EXPECT_EQ(reg(PC), 0x0000);

    // Clears the memory of reported addresses and puts PC back to 0, so one more round must print
    // the same two lines again.
    cpu.reset();
    testing::internal::CaptureStdout();
    for (int k = 0; k < 4; ++k) {
        cpu.run(1);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), once) << "a reset starts a new run";
}

}  // namespace

}  // namespace tonecast
