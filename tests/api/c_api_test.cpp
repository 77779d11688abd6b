// The C API, driven by a C file: the bytes of the tonecast command.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/c_api_check.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace tonecast {

namespace {

// Calls the checks of c_api_check.c and, after the two that render, converts the same tune with
// the built command and compares the WAV bytes. A check reports by its return value: a null
// pointer is a pass, and other text is printed as the reason.
const std::string demo = std::string(TONECAST_SOURCE_DIR) + "/examples/demo.ay";

TEST(CApi, RenderWavWritesTheCommandsBytes)
{
    TempDir dir;
    const char* failure = c_check_render_wav(demo.c_str(), 1, 2.5, dir.file("c.wav").c_str());
    ASSERT_EQ(failure, nullptr) << failure;
    ASSERT_EQ(run_tonecast(dir.path(), {"-s", "1", "-d", "2.5", "-o", "command.wav", demo}).exit_code, 0);
    EXPECT_EQ(read_file(dir.file("c.wav")), read_file(dir.file("command.wav")));
}

TEST(CApi, MemoryAndFloatRendersFollowTheSettings)
{
    const unsigned char* wav = nullptr;
    std::size_t size = 0;
    const char* failure = c_check_memory_and_floats(demo.c_str(), &wav, &size);
    ASSERT_EQ(failure, nullptr) << failure;
    TempDir dir;
    ASSERT_EQ(run_tonecast(dir.path(), {"-d", "1.5", "-c", "separated", "-r", "24", "-o", "all.wav", demo}).exit_code, 0);
    // The bytes belong to the check's static buffer, so they are copied into a vector here, before
    // another call of that check could release them.
    EXPECT_EQ(std::vector<uint8_t>(wav, wav + size), read_file(dir.file("all.wav")));
}

TEST(CApi, FailuresAreCodesWithMessages)
{
    const char* failure = c_check_failures("/no/such/file.ay");
    EXPECT_EQ(failure, nullptr) << failure;
}

}  // namespace

}  // namespace tonecast
