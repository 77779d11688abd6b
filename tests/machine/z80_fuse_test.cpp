// Runs the fuse Z80 test cases (tests.in / tests.expected) against the core:
// final registers with MEMPTR, I, R, IFF1/2, IM, halted, T-states and memory.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "machine/z80_core.h"
#include "z80_test_bus.h"

namespace tonecast {

namespace {

// One side of a case. As input, tstates is the least time to run; as expected output, it is the
// exact time taken.
struct FuseState {
    // set_state and compare walk arrays of their own in this same order, so a change here must be
    // made in both.
    unsigned words[13] = {};  // AF BC DE HL AF' BC' DE' HL' IX IY SP PC MEMPTR
    unsigned i = 0, r = 0, iff1 = 0, iff2 = 0, im = 0, halted = 0, tstates = 0;
    // Each block is a start address and the bytes that follow from there.
    std::vector<std::pair<unsigned, std::vector<std::uint8_t>>> memory;
};

struct FuseCase {
    std::string name;
    FuseState in;
    FuseState out;
};

// Cases where the two data sets disagree; the SingleStep data is followed.
const std::map<std::string, std::string>& fuse_exceptions()
{
    static const std::map<std::string, std::string> list = {
        {"edb2_1", "INIR repeating: this data keeps INI's MEMPTR and flags; SingleStep sets MEMPTR to PC + 1 "
                   "and H, P/V and bits 5/3 as the repeat cycles leave them"},
        {"edb3_1", "OTIR repeating: MEMPTR and flags of the repeat cycles, as for edb2_1"},
        {"edba_1", "INDR repeating: MEMPTR and flags of the repeat cycles, as for edb2_1"},
        {"edbb_1", "OTDR repeating: MEMPTR and flags of the repeat cycles, as for edb2_1"},
        {"edb9_2", "CPDR repeating: SingleStep takes bits 5/3 from the high byte of PC during the repeat"},
    };
    return list;
}

// Returns false when the numbers run out or do not parse, which load_cases takes as the end of
// tests.in.
bool read_state_lines(std::istream& is, FuseState& s)
{
    for (unsigned& w : s.words) {
        // std::hex is set again for each word because the previous call left the stream in
        // decimal.
        if (!(is >> std::hex >> w)) {
            return false;
        }
    }
    is >> std::hex >> s.i >> s.r >> std::dec >> s.iff1 >> s.iff2 >> s.im >> s.halted >> s.tstates;
    return static_cast<bool>(is);
}

// Memory blocks: "addr byte byte ... -1" lines; a lone -1 (tests.in) or a blank line (tests.expected) ends them.
void read_memory_lines(std::istream& is, FuseState& s, bool until_blank)
{
    std::string line;
    while (std::getline(is, line)) {
        std::istringstream ls(line);
        std::string first;
        // A line with no token ends the list in tests.expected but is merely skipped in tests.in.
        if (!(ls >> first)) {
            if (until_blank) {
                return;
            }
            continue;
        }
        if (first == "-1") {
            return;
        }
        std::pair<unsigned, std::vector<std::uint8_t>> block;
        block.first = std::stoul(first, nullptr, 16);
        std::string tok;
        // The closing -1 is compared as text before the hex conversion. A line "1000 3e 05 -1"
        // gives a block at 0x1000 holding 0x3E and 0x05.
        while (ls >> tok && tok != "-1") {
            block.second.push_back(static_cast<std::uint8_t>(std::stoul(tok, nullptr, 16)));
        }
        s.memory.push_back(block);
    }
}

// Reads all inputs first, then attaches each expected result by name, so the two files need not be
// in the same order. Files that cannot be opened, or an unknown name, give an empty list, which
// the size check in AllCasesMatch turns into a failure.
std::vector<FuseCase> load_cases(const std::string& dir)
{
    std::vector<FuseCase> cases;
    std::ifstream in(dir + "/tests.in");
    std::ifstream ex(dir + "/tests.expected");
    std::map<std::string, std::size_t> by_name;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) {
            continue;
        }
        FuseCase c;
        c.name = line;
        if (!read_state_lines(in, c.in)) {
            break;
        }
        // The last >> stopped in front of the line end; this drops the rest of that line so that
        // the memory lines start cleanly.
        std::getline(in, line);
        read_memory_lines(in, c.in, false);
        // The index the case is about to get, so it has to be taken before push_back.
        by_name[c.name] = cases.size();
        cases.push_back(c);
    }
    while (std::getline(ex, line)) {
        if (line.empty()) {
            continue;
        }
        auto it = by_name.find(line);
        if (it == by_name.end()) {
            ADD_FAILURE() << "expected result for unknown case " << line;
            return {};
        }
        // This reference stays valid because cases no longer grows in this loop.
        FuseState& out = cases[it->second].out;
        // Event lines start with blanks; the register lines follow them.
        while (ex.peek() == ' ') {
            std::getline(ex, line);
        }
        read_state_lines(ex, out);
        // Needed more here than for the inputs: the leftover line end would read as a blank line
        // and end the memory list at once, losing the expected changes.
        std::getline(ex, line);
        read_memory_lines(ex, out, true);
    }
    return cases;
}

// Gives every address a known non-zero background by its low two bits: 0x8001 holds 0xAD, for
// instance.
void fill_memory(Z80TestBus& bus)
{
    static const std::uint8_t pattern[4] = {0xDE, 0xAD, 0xBE, 0xEF};
    for (unsigned a = 0; a < 65536; ++a) {
        bus.memory[a] = pattern[a & 3];
    }
}

void set_state(Z80Registers& r, const FuseState& s)
{
    std::uint16_t* pairs[13] = {&r.af, &r.bc, &r.de, &r.hl, &r.af_alt, &r.bc_alt, &r.de_alt,
                                &r.hl_alt, &r.ix, &r.iy, &r.sp, &r.pc, &r.memptr};
    for (int k = 0; k < 13; ++k) {
        *pairs[k] = static_cast<std::uint16_t>(s.words[k]);
    }
    r.i = static_cast<std::uint8_t>(s.i);
    r.r = static_cast<std::uint8_t>(s.r);
    // Five separate numbers of the data are folded into the single iff byte. IM 0 has no bit of
    // its own: it is the absence of both mode bits.
    r.iff = static_cast<std::uint8_t>((s.iff1 ? kZ80Iff1 : 0) | (s.iff2 ? kZ80Iff2 : 0)
                                      | (s.im == 1 ? kZ80Im1 : 0) | (s.im == 2 ? kZ80Im2 : 0)
                                      | (s.halted ? kZ80Halted : 0));
    // No Q in this data. Its SCF and CCF results (37_1, 3f) take bits 5 and 3
    // from F | A, which is what a previous instruction that wrote no flags gives.
    r.q = 0;
}

// Returns an empty string when everything matches, otherwise a list of the differences for the
// failure message.
std::string compare(const Z80Registers& r, unsigned tstates, const Z80TestBus& bus,
                    const std::uint8_t* initial, const FuseState& want)
{
    static const char* names[13] = {"AF", "BC", "DE", "HL", "AF'", "BC'", "DE'",
                                    "HL'", "IX", "IY", "SP", "PC", "MEMPTR"};
    const unsigned got[13] = {r.af, r.bc, r.de, r.hl, r.af_alt, r.bc_alt, r.de_alt,
                              r.hl_alt, r.ix, r.iy, r.sp, r.pc, r.memptr};
    std::ostringstream diff;
    for (int k = 0; k < 13; ++k) {
        if (got[k] != want.words[k]) {
            diff << ' ' << names[k] << std::hex << " got " << got[k] << " want " << want.words[k];
        }
    }
    // Undoes the packing done in set_state, so that the mode can be compared as 0, 1 or 2.
    const unsigned im = (r.iff & kZ80Im2) ? 2 : (r.iff & kZ80Im1) ? 1 : 0;
    const unsigned got_small[7] = {r.i, r.r, (r.iff & kZ80Iff1) ? 1u : 0u, (r.iff & kZ80Iff2) ? 1u : 0u,
                                   im, (r.iff & kZ80Halted) ? 1u : 0u, tstates};
    const unsigned want_small[7] = {want.i, want.r, want.iff1, want.iff2, want.im, want.halted, want.tstates};
    static const char* small_names[7] = {"I", "R", "IFF1", "IFF2", "IM", "halted", "T-states"};
    for (int k = 0; k < 7; ++k) {
        if (got_small[k] != want_small[k]) {
            diff << ' ' << small_names[k] << std::dec << " got " << got_small[k] << " want " << want_small[k];
        }
    }
    // Every byte must be its initial value except where the expected changes say otherwise.
    std::vector<std::uint8_t> expected(initial, initial + 65536);
    for (const auto& block : want.memory) {
        for (std::size_t k = 0; k < block.second.size(); ++k) {
            // The mask wraps a block that runs past the top of memory: the second byte of a block
            // at 0xFFFF belongs at 0x0000.
            expected[(block.first + k) & 0xFFFF] = block.second[k];
        }
    }
    for (unsigned a = 0; a < 65536; ++a) {
        if (bus.memory[a] != expected[a]) {
            diff << " mem[" << std::hex << a << "] got " << unsigned(bus.memory[a]) << " want "
                 << unsigned(expected[a]);
            // One differing address is enough to fail the case; going on could list thousands.
            break;
        }
    }
    return diff.str();
}

TEST(Z80Fuse, AllCasesMatch)
{
    const std::vector<FuseCase> cases = load_cases(std::string(TONECAST_CONFORMANCE_DIR) + "/z80/fuse");
    // Without this check an empty list would pass, as 0 passed would equal 0 ran.
    ASSERT_GT(cases.size(), 1000u) << "fuse data not found or not parsed";

    Z80TestBus bus;
    std::vector<std::uint8_t> initial(65536);
    int ran = 0, passed = 0, skipped = 0;
    for (const FuseCase& c : cases) {
        auto exception = fuse_exceptions().find(c.name);
        if (exception != fuse_exceptions().end()) {
            std::printf("fuse case %s set aside: %s\n", c.name.c_str(), exception->second.c_str());
            ++skipped;
            continue;
        }
        // The bus is shared by all cases, so the whole memory is rewritten to remove what the
        // previous case left.
        fill_memory(bus);
        for (const auto& block : c.in.memory) {
            bus.load(static_cast<std::uint16_t>(block.first), block.second);
        }
        // Taken after the case's own blocks are loaded and before the first step, as compare
        // treats it as the state before the run.
        std::copy(bus.memory, bus.memory + 65536, initial.begin());
        Z80Registers regs{};
        regs.report_bad_opcodes = 0;
        set_state(regs, c.in);
        regs.bus = &bus;
        unsigned t = 0;
        // Only whole steps can be run, so t may end above the input figure: with 1 asked, a single
        // NOP gives 4. It is this final t that compare checks against the expected T-states.
        while (t < c.in.tstates) {
            t += static_cast<unsigned>(z80_step(&regs));
        }
        ++ran;
        const std::string diff = compare(regs, t, bus, initial.data(), c.out);
        if (diff.empty()) {
            ++passed;
        } else {
            ADD_FAILURE() << "fuse case " << c.name << ":" << diff;
        }
    }
    std::printf("fuse Z80 cases: %d ran, %d passed, %d set aside\n", ran, passed, skipped);
    // Cases set aside are not in ran, so they neither pass nor fail here.
    EXPECT_EQ(passed, ran);
}

}  // namespace

}  // namespace tonecast
