// The real SAM Coupé and TurboSound files given through the
// TONECAST_AY_CHIPS_DIR build option, as their groups in SOURCES.tsv say
// they play: every file is found its machine (sam, zx-turbosound) and
// converts with sound; a TurboSound file sounds on both chips (the batch's
// separated files 1 to 3 are the first chip, 4 to 6 the second; some
// songs bring in one chip only after their first seconds, so a minute).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "batch/batch_process.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"
#include "support/wav_samples.h"

namespace tonecast {

namespace {

double rms(const std::vector<int16_t>& samples)
{
    double sum = 0.0;
    for (int16_t s : samples)
        sum += static_cast<double>(s) * s;
    return samples.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

struct ChipFile {
    std::string file;
    std::string note;
};

std::vector<ChipFile> chip_files()
{
    std::vector<ChipFile> files;
    std::ifstream sources(std::string(TONECAST_AY_CHIPS_DIR) + "/SOURCES.tsv");
    std::string line;
    std::getline(sources, line);  // the header
    while (std::getline(sources, line))
        files.push_back({line.substr(0, line.find('\t')), line.substr(line.rfind('\t') + 1)});
    return files;
}

// The machine column of the listing, by file name.
std::map<std::string, std::string> listed_machines(const std::string& out)
{
    std::map<std::string, std::string> machines;
    std::istringstream lines(out);
    std::string line;
    std::getline(lines, line);  // the header
    while (std::getline(lines, line)) {
        const std::string path = line.substr(0, line.find("  "));
        machines[path.substr(path.rfind('/') + 1)] = line.substr(line.rfind(' ') + 1);
    }
    return machines;
}

BatchRun batch(const std::string& directory, const std::vector<std::string>& args)
{
    BatchProcess process(directory, args);
    return process.finish();
}

TEST(RealChipFiles, EveryFileHasItsGroupsOutcome)
{
    if (std::string(TONECAST_AY_CHIPS_DIR).empty())
        GTEST_SKIP() << "TONECAST_AY_CHIPS_DIR is empty: no SAM or TurboSound files configured";
    const std::vector<ChipFile> files = chip_files();
    ASSERT_FALSE(files.empty()) << "no SOURCES.tsv in " << TONECAST_AY_CHIPS_DIR;
    TempDir dir;
    const BatchRun list = batch(dir.path(), {"--list", "--songs", "main", TONECAST_AY_CHIPS_DIR});
    ASSERT_EQ(list.exit_code, 0) << list.err;
    const std::map<std::string, std::string> machines = listed_machines(list.out);

    for (const ChipFile& f : files) {
        SCOPED_TRACE(f.file + " (" + f.note + ")");
        const bool sam = f.note.find("SAM") != std::string::npos;
        ASSERT_TRUE(sam || f.note.find("TurboSound") != std::string::npos) << "a group this test does not know";
        EXPECT_EQ(machines.at(f.file), sam ? "sam" : "zx-turbosound");
        const std::string input = std::string(TONECAST_AY_CHIPS_DIR) + "/" + f.file;

        const RunResult run = run_tonecast(dir.path(), {"-d", "6", "-c", "mono", "-o", "out.wav", input});
        ASSERT_EQ(run.exit_code, 0) << run.output;
        EXPECT_EQ(run.output.find("Error"), std::string::npos) << run.output;
        EXPECT_GT(rms(read_wav16_samples(dir.file("out.wav"))), 300.0) << "the song is (nearly) silent";

        const BatchRun separated = batch(dir.path(), {"-q", "--songs", "main", "--mix", "separated", "--duration", "60",
                                                      "--no-fade", "--no-tags", "--name", "out", "-o", "out", input});
        ASSERT_EQ(separated.exit_code, 0) << separated.err;
        double chips[2] = {0.0, 0.0};
        for (int k = 1; k <= 6; ++k) {
            const double level = rms(read_wav16_samples(dir.file("out/out." + std::to_string(k) + ".wav")));
            chips[(k - 1) / 3] += level;
        }
        if (!sam) {
            EXPECT_GT(chips[0], 300.0) << "the first chip is silent";
            EXPECT_GT(chips[1], 300.0) << "the second chip is silent";
        } else {
            EXPECT_GT(chips[0] + chips[1], 300.0);
        }
    }
}

}  // namespace

}  // namespace tonecast
