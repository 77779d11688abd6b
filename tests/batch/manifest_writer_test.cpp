/*
 * Checks how song results become a CSV or JSON manifest: quoting, text conversion, the choice of
 * format by file name, and the write to disk. One pair of hand-made rows feeds the CSV, JSON and
 * write tests, so a change to it shifts their expected text. The write test compares the file with
 * what json() returns, so the content itself is pinned down only by the JSON test.
 */
#include "batch/manifest_writer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "support/captured_messages.h"
#include "support/temp_dir.h"

namespace tonecast {

namespace {

// The first row packs quotes, a comma, a line break, a non-UTF-8 byte and three outputs together.
// The second leaves song, seconds, length source and machine unset, to show how absent values come
// out.
std::vector<ManifestRow> rows()
{
    ManifestRow converted;
    converted.input = "in/a.ay";
    converted.song = 2;
    converted.title = "Say \"hi\", then\nleave";
    converted.author = "Caf\xe9";  // Latin-1, as some files have it
    converted.has_seconds = true;
    converted.seconds = 183.2;
    converted.length_source = "loop";
    converted.outputs = {"out/a.1.wav", "out/a.2.wav", "out/a.3.wav"};
    converted.status = "converted";
    converted.machine = "sam";
    ManifestRow unreadable;
    unreadable.input = "in/b,c.ay";
    unreadable.status = "failed";
    unreadable.error = "this is not a valid .AY file";
    return {converted, unreadable};
}

TEST(ManifestWriter, CsvQuotesWhatNeedsIt)
{
    // A quote inside a quoted field is doubled, and the title's line break becomes a space, so
    // each row stays on one line. The three outputs share one column, joined by a bar, which needs
    // no quoting; the comma in the second input does.
    EXPECT_EQ(ManifestWriter::csv(rows()),
              "input,song,title,author,seconds,length_source,output,status,error,machine,note,input_bytes\n"
              "in/a.ay,2,\"Say \"\"hi\"\", then leave\",Caf\xc3\xa9,183.200,loop,out/a.1.wav|out/a.2.wav|out/a.3.wav,"
              "converted,,sam,,\n"
              "\"in/b,c.ay\",,,,,,,failed,this is not a valid .AY file,,,\n");
}

TEST(ManifestWriter, JsonHasTheSameColumns)
{
    const nlohmann::json parsed = nlohmann::json::parse(ManifestWriter::json(rows()));
    ASSERT_EQ(parsed.size(), 2u);
    EXPECT_EQ(parsed[0]["input"], "in/a.ay");
    EXPECT_EQ(parsed[0]["song"], 2);
    // Titles follow the tags' rule: the line break is a space.
    EXPECT_EQ(parsed[0]["title"], "Say \"hi\", then leave");
    EXPECT_EQ(parsed[0]["author"], "Caf\xc3\xa9");
    EXPECT_DOUBLE_EQ(parsed[0]["seconds"].get<double>(), 183.2);
    EXPECT_EQ(parsed[0]["length_source"], "loop");
    EXPECT_TRUE(parsed[1]["length_source"].is_null());
    EXPECT_EQ(parsed[0]["output"], "out/a.1.wav|out/a.2.wav|out/a.3.wav");
    EXPECT_EQ(parsed[0]["status"], "converted");
    EXPECT_EQ(parsed[0]["error"], "");
    EXPECT_TRUE(parsed[1]["song"].is_null());
    EXPECT_TRUE(parsed[1]["seconds"].is_null());
    EXPECT_EQ(parsed[1]["error"], "this is not a valid .AY file");
    EXPECT_EQ(parsed[0]["machine"], "sam");
    EXPECT_TRUE(parsed[1]["machine"].is_null());
    // Unset text here is an empty string, as error is, while an unset song, seconds, length source
    // or machine is null.
    EXPECT_EQ(parsed[0]["input_bytes"], "");
}

TEST(ManifestWriter, FormatFollowsTheExtension)
{
    // Starts as Json so that the first check proves the call really stores Csv.
    ManifestWriter::Format format = ManifestWriter::Format::Json;
    EXPECT_TRUE(ManifestWriter::format_for("a.CSV", format));
    EXPECT_EQ(format, ManifestWriter::Format::Csv);
    EXPECT_TRUE(ManifestWriter::format_for("dir.csv/m.Json", format));
    EXPECT_EQ(format, ManifestWriter::Format::Json);
    // Only the last extension of the file name counts, and a bare "json" has none.
    for (const char* name : {"m.txt", "m.csv.bak", "json", "m.jsonl", ""})
        EXPECT_FALSE(ManifestWriter::format_for(name, format)) << name;
}

TEST(ManifestWriter, ReplacesTheFileAndReportsAMissingFolder)
{
    TempDir dir;
    CapturedMessages messages;
    write_file(dir.file("m.json"), {'o', 'l', 'd'});
    ASSERT_EQ(ManifestWriter::write(dir.file("m.json"), rows(), messages), 0);
    const std::vector<uint8_t> bytes = read_file(dir.file("m.json"));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), ManifestWriter::json(rows()));
    EXPECT_EQ(ManifestWriter::write(dir.file("missing/m.csv"), rows(), messages), -1);
    EXPECT_NE(messages.text().find("cannot open file"), std::string::npos);
}

}  // namespace

}  // namespace tonecast
