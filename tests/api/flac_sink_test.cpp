// FLAC through the public API: the samples of the WAV file, the comments given.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifdef TONECAST_HAVE_FLAC
#include "tonecast/flac.hpp"
#include "tonecast/tonecast.hpp"
#endif
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace tonecast {

namespace {

#ifdef TONECAST_HAVE_FLAC

// Renders to FLAC and checks the result with the flac and metaflac programs, which must be
// installed where the tests run. Without TONECAST_HAVE_FLAC the file compiles to no tests at all.
// The first test decodes the FLAC file and compares it with a WAV from the same render; the second
// expects refusals that leave nothing on disk.
const std::string demo = std::string(TONECAST_SOURCE_DIR) + "/examples/demo.ay";

TEST(FlacFileSink, HoldsTheWavFilesSamplesAndItsComments)
{
    TempDir dir;
    ConversionSettings settings;
    settings.duration_from_file = false;
    settings.duration = 3.0;
    Converter converter;
    ASSERT_TRUE(converter.open_file(demo));
    FlacFileSink flac(dir.file("out.flac"), 5, {{"TITLE", "Boogie"}, {"ARTIST", "Tonecast"}});
    WavFileSink wav(dir.file("out.wav"));
    const Status status = converter.render(settings, {&flac, &wav});
    ASSERT_TRUE(status) << status.message();
    // -s keeps flac quiet, so the output compared below is just the two tags. With && a failed
    // decode also fails the exit code.
    const RunResult decoded =
        run_shell(dir.path(), "flac -s -d -o decoded.wav out.flac && metaflac --show-tag=TITLE --show-tag=ARTIST out.flac");
    ASSERT_EQ(decoded.exit_code, 0) << decoded.output;
    EXPECT_EQ(decoded.output, "TITLE=Boogie\nARTIST=Tonecast\n");
    EXPECT_EQ(read_file(dir.file("decoded.wav")), read_file(dir.file("out.wav")));
}

TEST(FlacFileSink, RefusesFormatsFlacDoesNotHoldAndLeavesNoFile)
{
    TempDir dir;
    ConversionSettings settings;
    settings.duration_from_file = false;
    settings.duration = 1.0;
    settings.sample_format = SampleFormat::Float32;
    Converter converter;
    ASSERT_TRUE(converter.open_file(demo));
    FlacFileSink flac(dir.file("out.flac"));
    EXPECT_EQ(converter.render(settings, {&flac}).code(), StatusCode::InvalidArgument);
    // Back to a format FLAC holds, so the refusal that follows can only be due to level 9; FLAC's
    // levels end at 8.
    settings.sample_format = SampleFormat::Int24;
    FlacFileSink bad_level(dir.file("out.flac"), 9);
    EXPECT_EQ(converter.render(settings, {&bad_level}).code(), StatusCode::InvalidArgument);
    EXPECT_TRUE(file_names(dir.path()).empty());
}

#endif

}  // namespace

}  // namespace tonecast
