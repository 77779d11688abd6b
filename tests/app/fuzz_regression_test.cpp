// Every seed and every input that ever made a fuzz target fail is converted
// again here, song by song: each must end with status 0 or -1, never a crash.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ayfile/ay_file_reader.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace tonecast {

namespace {

// Collects the .ay files kept in the two fuzz folders and runs the built command on their songs,
// in two mixes. AyFileReader is used just to learn how many songs a file has; the conversion
// itself runs in the command.
std::vector<std::string> fuzz_inputs()
{
    std::vector<std::string> files;
    for (const char* folder : {"/tests/fuzz/corpus", "/tests/fuzz/regressions"}) {
        const std::filesystem::path path = std::string(TONECAST_SOURCE_DIR) + folder;
        // A missing folder is passed over here; the test fails only when no file at all was found.
        if (!std::filesystem::is_directory(path))
            continue;
        for (const auto& entry : std::filesystem::directory_iterator(path))
            if (entry.is_regular_file() && entry.path().extension() == ".ay")
                files.push_back(entry.path().string());
    }
    return files;
}

TEST(FuzzRegression, EveryKeptInputConvertsOrFailsCleanly)
{
    const std::vector<std::string> files = fuzz_inputs();
    ASSERT_FALSE(files.empty()) << "the seed corpus is missing";
    TempDir dir;
    for (const std::string& file : files) {
        testing::internal::CaptureStdout();
        AyFileReader reader;
        const int loaded = reader.load_file(file.c_str());
        testing::internal::GetCapturedStdout();
        // A file that does not load still gets one run as song 1, so the command's own handling of
        // it is tested too.
        const int songs = loaded == 0 ? reader.get_song_count() : 1;
        for (int song = 1; song <= songs; ++song) {
            for (const char* mix : {"mono", "separated"}) {
                const RunResult result = run_tonecast(
                    dir.path(), {"-s", std::to_string(song), "-d", "0.05", "-c", mix, "-a", "2", "-o", "out.wav", file});
                // An exit status keeps the low 8 bits, so -1 arrives as 255.
                EXPECT_TRUE(result.exit_code == 0 || result.exit_code == 255)
                    << file << " song " << song << " exit " << result.exit_code << "\n" << result.output;
            }
        }
    }
}

} // namespace

}  // namespace tonecast
