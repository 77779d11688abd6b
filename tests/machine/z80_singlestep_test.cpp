// Runs the SingleStepTests Z80 cases (one JSON file per opcode) against the
// core: final registers with WZ (MEMPTR) and Q, RAM, port traffic and the
// T-states, which equal the number of "cycles" entries. The files are read
// as they come ("xx.json") or gzip-compressed ("xx.json.gz", the subset kept
// in tests/data).

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#ifdef TONECAST_HAVE_JSON
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "machine/z80_core.h"
#include "support/gzip_file.h"
#include "z80_test_bus.h"
#endif

namespace tonecast {

namespace {

// One test per page, so that CTest can run them side by side.
class Z80SingleStep : public ::testing::TestWithParam<std::string> {
};

#ifdef TONECAST_HAVE_JSON

using nlohmann::json;

// This data moves PC past HALT; this core keeps PC on the HALT (with the
// halted bit set) until an interrupt. These files are checked with that
// difference allowed and nothing else.
bool is_halt_file(const std::string& name)
{
    // Matches names ending in ".json" only; PageMatches rebuilds the name in that form even for a
    // compressed file.
    return name == "76.json" || name == "dd 76.json" || name == "fd 76.json";
}

// The page of a file: its name without the last opcode byte ("dd cb __ 06" is page "dd cb").
std::string page_of(const std::string& stem)
{
    // Must not be given an empty stem, as parts[0] is read below; PageMatches tests for that
    // first.
    std::istringstream words(stem);
    std::vector<std::string> parts;
    std::string w;
    while (words >> w) {
        parts.push_back(w);
    }
    // A lone word is an unprefixed opcode: "3e" belongs to "main".
    if (parts.size() == 1) {
        return "main";
    }
    // The third word sets an indexed bit opcode such as "dd cb __ 06" apart from "dd cb" alone.
    // "cb 06" has its "cb" in front and so falls through to page "cb".
    if (parts.size() >= 3 && parts[1] == "cb") {
        return parts[0] + " cb";
    }
    return parts[0];
}

// The opcode file's name without ".json" or ".json.gz"; empty for any other file.
std::string opcode_stem(const std::string& filename)
{
    for (const std::string suffix : {".json", ".json.gz"}) {
        // Strictly longer, so a file called just ".json" gives no stem. "00.json.gz" fails the
        // first suffix and matches the second, giving "00".
        if (filename.size() > suffix.size()
            && filename.compare(filename.size() - suffix.size(), suffix.size(), suffix) == 0) {
            return filename.substr(0, filename.size() - suffix.size());
        }
    }
    return {};
}

// A file that cannot be read yields an empty array after a recorded failure, so the caller's loop
// simply runs no cases and goes on to the next file.
json read_cases(const std::filesystem::path& file)
{
    // extension() returns only the last part, so "00.json.gz" gives ".gz".
    if (file.extension() == ".gz") {
#ifdef TONECAST_HAVE_ZLIB
        std::string text;
        if (!read_gzip_file(file.string(), text)) {
            ADD_FAILURE() << "cannot decompress " << file;
            return json::array();
        }
        return json::parse(text);
#else
        ADD_FAILURE() << "built without zlib: cannot read " << file;
        return json::array();
#endif
    }
    std::ifstream in(file);
    return json::parse(in);
}

// Writes only the RAM cells that the case lists; the caller must have zeroed the rest of the
// memory beforehand.
void set_state(Z80Registers& r, Z80TestBus& bus, const json& s)
{
    r.pc = s["pc"];
    r.sp = s["sp"];
    // The data has single registers where the core holds pairs: a = 0x12 and f = 0x34 give AF =
    // 0x1234.
    r.af = static_cast<std::uint16_t>((s["a"].get<unsigned>() << 8) | s["f"].get<unsigned>());
    r.bc = static_cast<std::uint16_t>((s["b"].get<unsigned>() << 8) | s["c"].get<unsigned>());
    r.de = static_cast<std::uint16_t>((s["d"].get<unsigned>() << 8) | s["e"].get<unsigned>());
    r.hl = static_cast<std::uint16_t>((s["h"].get<unsigned>() << 8) | s["l"].get<unsigned>());
    r.i = s["i"];
    r.r = s["r"];
    r.ix = s["ix"];
    r.iy = s["iy"];
    r.af_alt = s["af_"];
    r.bc_alt = s["bc_"];
    r.de_alt = s["de_"];
    r.hl_alt = s["hl_"];
    r.memptr = s["wz"];
    r.q = s["q"];
    const unsigned im = s["im"];
    // The halted bit is left clear, so each case starts with a running CPU.
    r.iff = static_cast<std::uint8_t>((s["iff1"].get<unsigned>() ? kZ80Iff1 : 0)
                                      | (s["iff2"].get<unsigned>() ? kZ80Iff2 : 0)
                                      | (im == 1 ? kZ80Im1 : 0) | (im == 2 ? kZ80Im2 : 0));
    for (const json& cell : s["ram"]) {
        // A cell is an address followed by its value.
        bus.memory[cell[0].get<unsigned>()] = cell[1].get<std::uint8_t>();
    }
}

// The final fields compared; "ei" and "p" are not: they describe when an
// interrupt may come in, which this core decides in its step loop instead.
std::string compare(const Z80Registers& r, const Z80TestBus& bus, int tstates, const json& c, bool halt)
{
    const json& s = c["final"];
    // For a HALT file, the core's PC plus one is compared with the data's. If the halted bit is
    // missing, 0x10000 is used instead: no 16-bit PC can equal it, so the case fails.
    const unsigned pc = halt ? ((r.iff & kZ80Halted) ? r.pc + 1u : 0x10000u) : r.pc;
    // The names double as the keys looked up in the case's final state, so they must be spelt as
    // in the data.
    const std::pair<const char*, unsigned> fields[] = {
        {"pc", pc}, {"sp", r.sp}, {"a", unsigned(r.af >> 8)}, {"f", unsigned(r.af & 0xFF)},
        {"b", unsigned(r.bc >> 8)}, {"c", unsigned(r.bc & 0xFF)}, {"d", unsigned(r.de >> 8)},
        {"e", unsigned(r.de & 0xFF)}, {"h", unsigned(r.hl >> 8)}, {"l", unsigned(r.hl & 0xFF)},
        {"i", r.i}, {"r", r.r}, {"ix", r.ix}, {"iy", r.iy}, {"af_", r.af_alt}, {"bc_", r.bc_alt},
        {"de_", r.de_alt}, {"hl_", r.hl_alt}, {"wz", r.memptr}, {"q", r.q},
        {"iff1", (r.iff & kZ80Iff1) ? 1u : 0u}, {"iff2", (r.iff & kZ80Iff2) ? 1u : 0u},
        {"im", (r.iff & kZ80Im2) ? 2u : (r.iff & kZ80Im1) ? 1u : 0u},
    };
    std::ostringstream diff;
    for (const auto& field : fields) {
        const unsigned want = s[field.first];
        if (field.second != want) {
            diff << ' ' << field.first << " got " << field.second << " want " << want;
        }
    }
    // Only the listed cells are compared; a stray write elsewhere in memory is not noticed.
    for (const json& cell : s["ram"]) {
        const unsigned address = cell[0];
        const unsigned want = cell[1];
        if (bus.memory[address] != want) {
            diff << " ram[" << address << "] got " << unsigned(bus.memory[address]) << " want " << want;
        }
    }
    const int want_t = static_cast<int>(c["cycles"].size());
    if (tstates != want_t) {
        diff << " T-states got " << tstates << " want " << want_t;
    }
    // Counts the accesses the data expects. It stays 0 when the case has no "ports", so the size
    // check below then reports any access at all.
    std::size_t n = 0;
    if (c.contains("ports")) {
        for (const json& p : c["ports"]) {
            const bool write = p[2].get<std::string>() == "w";
            // The size test comes first so that a missing access is reported instead of read past
            // the end of the log. Order matters: access n must match entry n in port, value and
            // direction.
            if (n >= bus.ports.size() || bus.ports[n].port != p[0].get<unsigned>()
                || bus.ports[n].value != p[1].get<unsigned>() || bus.ports[n].write != write) {
                diff << " port access " << n << " differs";
            }
            ++n;
        }
    }
    if (bus.ports.size() != n) {
        diff << " " << bus.ports.size() << " port accesses, want " << n;
    }
    return diff.str();
}

TEST_P(Z80SingleStep, PageMatches)
{
    const std::filesystem::path dir = std::filesystem::path(TONECAST_CONFORMANCE_DIR) / "z80" / "singlestep" / "v1";
    ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string stem = opcode_stem(entry.path().filename().string());
        if (!stem.empty() && page_of(stem) == GetParam()) {
            files.push_back(entry.path());
        }
    }
    // directory_iterator gives no fixed order; sorting keeps the output the same from run to run.
    std::sort(files.begin(), files.end());
    // A page without files has to fail, or it would pass with 0 of 0 cases.
    ASSERT_FALSE(files.empty());

    Z80TestBus bus;
    int ran = 0, passed = 0, reported = 0;
    for (const auto& file : files) {
        // Drops any ".gz" so that the HALT check and the messages see one form of the name.
        const std::string name = opcode_stem(file.filename().string()) + ".json";
        const bool halt = is_halt_file(name);
        if (halt) {
            std::printf("SingleStep file %s: PC expected on the HALT (one less than the data's), halted bit set\n",
                        name.c_str());
        }
        const json cases = read_cases(file);
        for (const json& c : cases) {
            // The bus is shared by all files, so memory, port log and input queue are all cleared
            // before each case.
            std::fill(std::begin(bus.memory), std::end(bus.memory), std::uint8_t{0});
            bus.ports.clear();
            bus.inputs.clear();
            // Goes with clearing inputs: an old position would make the core skip the first values
            // queued for this case.
            bus.next_input = 0;
            if (c.contains("ports")) {
                for (const json& p : c["ports"]) {
                    if (p[2].get<std::string>() == "r") {
                        // Read values have to be queued before the step, as the core needs them
                        // while it runs. Writes are only compared afterwards.
                        bus.inputs.push_back(p[1].get<std::uint8_t>());
                    }
                }
            }
            Z80Registers regs{};
            regs.report_bad_opcodes = 0;
            set_state(regs, bus, c["initial"]);
            regs.bus = &bus;
            const int t = z80_step(&regs);
            ++ran;
            const std::string diff = compare(regs, bus, t, c, halt);
            if (diff.empty()) {
                ++passed;
            } else if (++reported <= 40) {
                // Only the first 40 differences are printed for a page. Later ones still count,
                // because passed then falls short of ran and the check after the loop fails.
                ADD_FAILURE() << name << " case \"" << c["name"].get<std::string>() << "\":" << diff;
            }
        }
    }
    std::printf("SingleStep Z80 page %s: %d cases ran, %d passed\n", GetParam().c_str(), ran, passed);
    EXPECT_EQ(passed, ran);
}

#else

TEST_P(Z80SingleStep, PageMatches)
{
    // Skipping keeps the missing check visible in the test report, where an empty body would show
    // as a pass.
    GTEST_SKIP() << "built without nlohmann_json: SingleStep Z80 cases not run";
}

#endif

// These strings must equal what page_of returns: a page missing from this list would never be run.
INSTANTIATE_TEST_SUITE_P(Pages, Z80SingleStep,
                         ::testing::Values("main", "cb", "dd", "fd", "ed", "dd cb", "fd cb"),
                         [](const ::testing::TestParamInfo<std::string>& param_info) {
                             std::string name = param_info.param;
                             // Test names may not contain blanks, so "dd cb" becomes "dd_cb".
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

}  // namespace

}  // namespace tonecast
