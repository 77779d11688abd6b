/*
 * Feeds byte images through a temporary file to AyFileReader and compares its getters and its
 * printed text with what the bytes should give. Apart from one image laid out by hand, the images
 * come from build_ay, which turns an AyFile into bytes and can report in an AyLayout where the
 * parts landed; tests then patch pointers at those offsets. The fixture keeps one reader for a
 * whole test, so a second load meets a reader that already holds data, which the refusal test
 * relies on. The last test reads a folder of existing files instead.
 */
#include "ayfile/ay_file_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/ay_builder.h"
#include "support/temp_dir.h"

namespace tonecast {

namespace {

// The newline belongs to it because tests compare the whole printed text. On a refusal this line
// comes first and the one from cannot_read follows.
const char kInvalid[] = "Error: this is not a valid .AY file.\n";

std::vector<uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// Loads bytes through a real file and returns what load_file printed.
class ReaderTest : public ::testing::Test {
protected:
    // Overwrites the same song.ay on each call while the reader stays, so a second load in one
    // test shows what the reader does with the data it had.
    std::string load(const std::vector<uint8_t>& bytes, int expected_result)
    {
        write_file(path, bytes);
        return load_path(path, expected_result);
    }

    std::string load_path(const std::string& file, int expected_result)
    {
        // The capture has to open before load_file prints and close before the EXPECT, or gtest's
        // own failure text could land in it. The flush moves text still held by C stdio into the
        // capture.
        testing::internal::CaptureStdout();
        const int result = reader.load_file(file.c_str());
        std::fflush(stdout);
        const std::string out = testing::internal::GetCapturedStdout();
        // EXPECT and not ASSERT, since a fatal gtest assertion needs a function that returns void.
        // The printed text joins the failure message.
        EXPECT_EQ(result, expected_result) << out;
        return out;
    }

    std::string cannot_read() const { return "Error: cannot read file \"" + path + "\".\n"; }

    // Members are initialised in the order they stand here, and path asks dir for its file name,
    // so dir has to stay above path.
    TempDir dir;
    std::string path = dir.file("song.ay");
    AyFileReader reader;
};

// Block counts of 2, 0 and 1 tell mixed-up songs apart. A value such as 65535 shows a field read
// as signed, and 0x1234 or 0x00FF one read with its bytes swapped.
AyFile three_songs()
{
    AyFile file;
    file.author = "Author \xE9";  // bytes pass unchanged
    file.misc = "Misc";
    file.main_song = 5;  // not checked against the count
    file.songs.resize(3);
    file.songs[0] = {"First", 1500, 0x1234, 0xF000, 0x8000, 0x8003,
                     {{0x8000, {1, 2, 3, 4}}, {0x4000, {9}}}};
    file.songs[1] = {"", 0, 0xFFFF, 0x0001, 0, 0, {}};
    file.songs[2] = {"Third", 65535, 0x00FF, 0xFFFF, 0xC000, 0xC010, {{0xC000, {7, 7}}}};
    // fade is not among the values in the braces, so it is set by name afterwards; song 1 keeps
    // the default.
    file.songs[0].fade = 250;
    file.songs[2].fade = 65535;  // unsigned, as the length
    return file;
}

TEST_F(ReaderTest, KeepsEverySongFieldAndBlockInFileOrder)
{
    const AyFile file = three_songs();
    EXPECT_EQ(load(build_ay(file), 0), "");
    std::filesystem::remove(path);  // everything was copied out

    EXPECT_EQ(reader.get_author(), file.author);
    EXPECT_EQ(reader.get_misc(), "Misc");
    EXPECT_EQ(reader.get_main_song(), 5);
    ASSERT_EQ(reader.get_song_count(), 3);
    for (int s = 0; s < 3; ++s) {
        const AySong& song = file.songs[static_cast<std::size_t>(s)];
        SCOPED_TRACE(s);
        EXPECT_EQ(reader.get_song_name(s), song.name);
        EXPECT_EQ(reader.get_song_length(s), song.length);
        EXPECT_EQ(reader.get_fade_length(s), song.fade);
        EXPECT_EQ(reader.get_register_value(s), song.register_value);
        EXPECT_EQ(reader.get_stack_address(s), song.stack);
        EXPECT_EQ(reader.get_init_address(s), song.init);
        EXPECT_EQ(reader.get_interrupt_address(s), song.interrupt);
        // ASSERT, because the loop below indexes song.blocks with the reader's count: a count of 3
        // for song 0 would run past its two blocks.
        ASSERT_EQ(reader.get_block_count(s), static_cast<int>(song.blocks.size()));
        for (int b = 0; b < reader.get_block_count(s); ++b) {
            const AyBlock& block = song.blocks[static_cast<std::size_t>(b)];
            EXPECT_EQ(reader.get_block_address(s, b), block.address);
            ASSERT_EQ(reader.get_block_length(s, b), static_cast<int>(block.data.size()));
            // The reader hands out a pointer and a length, so the range is copied into a vector to
            // compare content and size together. For block 1 of song 0 that is the single byte 9.
            EXPECT_EQ(std::vector<uint8_t>(reader.get_block_data(s, b),
                                           reader.get_block_data(s, b) + reader.get_block_length(s, b)),
                      block.data);
        }
    }
}

TEST_F(ReaderTest, SongCountIsByte16PlusOne)
{
    // Both ends of what a byte can express: one song is stored as 0, 256 songs as 255. The index
    // doubles as name suffix and length, so the last of 256 must be S255 with length 255.
    for (const int count : {1, 256}) {
        AyFile file;
        for (int i = 0; i < count; ++i)
            file.songs.push_back({"S" + std::to_string(i), static_cast<uint16_t>(i), 0, 0, 0, 0, {}});
        load(build_ay(file), 0);
        ASSERT_EQ(reader.get_song_count(), count);
        EXPECT_EQ(reader.get_song_name(count - 1), "S" + std::to_string(count - 1));
        EXPECT_EQ(reader.get_song_length(count - 1), count - 1);
    }
}

TEST_F(ReaderTest, PointersAreRelativeAndSigned)
{
    // The song-table pointer at 18 holds -2 (0xFFFE), so the only table entry
    // sits at 16 and its data pointer, that same 0xFFFE at 18, puts the song
    // record at 16 too. The misc pointer leads back to 0.
    std::vector<uint8_t> bytes = bytes_of("ZXAYEMUL");
    // Byte 8 stays zero and ends the misc text that starts at 0, which is why it reads ZXAYEMUL.
    bytes.resize(50, 0);
    // put_pointer takes the absolute target and stores its distance from the field: 40 - 12 = 28
    // here, 0 - 14 = -14 on the next line. put_word stores the number as given, hence the
    // ready-made 0xFFFE at 18.
    put_pointer(bytes, 12, 40);
    put_pointer(bytes, 14, 0);
    bytes[16] = 0;     // one song; with byte 17 the entry's name pointer 0x0020
    bytes[17] = 0x20;  // main song 32, name at 16 + 32 = 48
    put_word(bytes, 18, 0xFFFE);
    put_word(bytes, 20, 0x1234);  // record + 4: length
    bytes[24] = 0xAB;             // record + 8, + 9: register value
    bytes[25] = 0xCD;
    put_pointer(bytes, 26, 32);  // points record
    put_pointer(bytes, 28, 38);  // block list: one block whose data lie before it
    put_word(bytes, 32, 0x1111);
    put_word(bytes, 34, 0x2222);
    put_word(bytes, 36, 0x3333);
    // A block entry is six bytes: address at 38, length at 40, data pointer at 42. The next
    // address word, 0 at 44, ends the list. The data are the four bytes from offset 4, the EMUL of
    // the identifier.
    put_word(bytes, 38, 0x9000);
    put_word(bytes, 40, 4);  // also the author text: 0x00 ends it at once
    put_pointer(bytes, 42, 4);
    put_word(bytes, 44, 0);
    bytes[48] = 'N';

    EXPECT_EQ(load(bytes, 0), "");
    EXPECT_EQ(reader.get_author(), "");
    EXPECT_EQ(reader.get_misc(), std::string("ZXAYEMUL"));
    EXPECT_EQ(reader.get_main_song(), 32);
    EXPECT_EQ(reader.get_song_name(0), "N");  // no zero byte: ends with the file
    EXPECT_EQ(reader.get_song_length(0), 0x1234);
    EXPECT_EQ(reader.get_register_value(0), 0xABCD);
    EXPECT_EQ(reader.get_stack_address(0), 0x1111);
    EXPECT_EQ(reader.get_init_address(0), 0x2222);
    EXPECT_EQ(reader.get_interrupt_address(0), 0x3333);
    ASSERT_EQ(reader.get_block_count(0), 1);
    EXPECT_EQ(reader.get_block_address(0, 0), 0x9000);
    ASSERT_EQ(reader.get_block_length(0, 0), 4);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(reader.get_block_data(0, 0)), 4), "EMUL");
}

// A song table near the 32 KB mark whose records, points and block list lie
// past it: pointer fields beyond 32767 lead forwards and backwards.
TEST_F(ReaderTest, RecordsPastThe32KbMarkAreReached)
{
    AyFile file;
    file.author = "Author";
    file.songs = {AySong{"Early", 100, 0, 0xF000, 0x8000, 0x8003, {AyBlock{0x8000, {0xC9, 0, 0, 0xC9}, -1}}}};
    AyLayout at;
    std::vector<uint8_t> bytes = build_ay(file, &at);
    // Recovers where the builder put the name Early: the table's first word is a big-endian
    // distance from its own position. The cast to int16_t restores the sign, so that 0xFFFE counts
    // as -2 and not as 65534.
    const long early_name =
        static_cast<long>(at.song_table) + static_cast<int16_t>(bytes[at.song_table] << 8 | bytes[at.song_table + 1]);
    // The pointer at 18 reaches 18 + 32767 = 32785 at most, so a table at 32760 is still in range.
    // From there the record lies at 32768, the points at 32782, the block list at 32788 and the
    // end at 32802. The zeros behind the one block entry close the list.
    const std::size_t table = 32760;
    bytes.resize(table + 8 + 14 + 6 + 14, 0);
    bytes[16] = 1;  // two songs, both in the new table
    put_pointer(bytes, 18, static_cast<long>(table));
    const std::size_t record = table + 8;   // 32768
    const std::size_t points = record + 14;
    const std::size_t blocks = points + 6;  // one block, then the end of the list
    put_pointer(bytes, table, static_cast<long>(bytes.size()));  // first name: at the end, empty
    put_pointer(bytes, table + 4, early_name);                    // second: the early one, 32 KB back
    put_pointer(bytes, table + 2, static_cast<long>(record));     // both songs share the record
    put_pointer(bytes, table + 6, static_cast<long>(record));
    put_word(bytes, record + 4, 0x4321);
    put_pointer(bytes, record + 10, static_cast<long>(points));
    put_pointer(bytes, record + 12, static_cast<long>(blocks));
    put_word(bytes, points, 0xE000);
    put_word(bytes, points + 2, 0x8000);
    put_word(bytes, points + 4, 0x8003);
    put_word(bytes, blocks, 0x8000);
    put_word(bytes, blocks + 2, 4);
    // From this field at 32792 a signed 16-bit distance goes back to 24 at the furthest, so the
    // early data must not lie below that.
    put_pointer(bytes, blocks + 4, static_cast<long>(at.block_data[0][0]));  // the early data, 32 KB back

    EXPECT_EQ(load(bytes, 0), "");
    ASSERT_EQ(reader.get_song_count(), 2);
    for (int song = 0; song < 2; ++song) {
        EXPECT_EQ(reader.get_song_length(song), 0x4321);
        EXPECT_EQ(reader.get_stack_address(song), 0xE000);
        ASSERT_EQ(reader.get_block_count(song), 1);
        ASSERT_EQ(reader.get_block_length(song, 0), 4);
        EXPECT_EQ(reader.get_block_data(song, 0)[0], 0xC9);
    }
    EXPECT_EQ(reader.get_song_name(0), "");
    EXPECT_EQ(reader.get_song_name(1), "Early");
}

TEST_F(ReaderTest, TextsAndBlockDataStopAtTheEndOfTheFile)
{
    AyFile file = three_songs();
    AyLayout at;
    std::vector<uint8_t> bytes = build_ay(file, &at);
    const long size = static_cast<long>(bytes.size());
    // Targets at or past the end are accepted and give nothing, unlike negative targets, which
    // make the whole file invalid.
    put_pointer(bytes, 12, size);               // author: target at the end
    put_pointer(bytes, 14, size + 100);         // misc: target past the end
    // Offset 4 of a block entry is its data pointer. The entry still says length 4, but no byte is
    // left at the target, so the block stays in the list with length 0.
    put_pointer(bytes, at.block_lists[0] + 4, size);  // block data at the end
    EXPECT_EQ(load(bytes, 0), "");
    EXPECT_EQ(reader.get_author(), "");
    EXPECT_EQ(reader.get_misc(), "");
    ASSERT_EQ(reader.get_block_count(0), 2);
    EXPECT_EQ(reader.get_block_length(0, 0), 0);
}

// One row of the cut test. The bytes held are the smallest of three numbers: the length field, the
// room from the address up to 0x10000, and the bytes left in the file. At 0xFFF0 the room is 65536
// - 65520 = 16, so a length of 32 holds 16.
struct BlockCut {
    const char* what;
    uint16_t address;
    int length_field;
    std::size_t data_bytes;  // the last thing in the file
    int held;
};

TEST_F(ReaderTest, BlocksAreCutAtTheTopOfMemoryAndAtTheEndOfTheFile)
{
    // In the last row a length of 100 shrinks to 16 at the top of memory and to 5 at the end of
    // the file. 0x8000 with length 0x8000 ends exactly at 0x10000 and loses nothing.
    const BlockCut cuts[] = {
        {"16 bytes below the top, length 32", 0xFFF0, 32, 32, 16},
        {"last address", 0xFFFF, 2, 2, 1},
        {"whole top half", 0x8000, 0x8000, 0x8000, 0x8000},
        {"length 100, 10 bytes left in the file", 0x8000, 100, 10, 10},
        {"length 0 is still listed", 0x8000, 0, 5, 0},
        {"both cuts, file is shorter", 0xFFF0, 100, 5, 5},
    };
    for (const BlockCut& cut : cuts) {
        SCOPED_TRACE(cut.what);
        std::vector<uint8_t> data(cut.data_bytes);
        // Steps of 7 modulo 256 repeat only after 256 bytes, so data taken from a few bytes off
        // would not compare equal.
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<uint8_t>(i * 7 + 1);
        AyFile file;
        // The uncut one-byte block in front shows that a cut stays with its own block. The
        // measured block comes last because its data must run to the end of the file.
        file.songs = {{"x", 0, 0, 0, 0, 0, {{0x4000, {0xAA}}, {cut.address, data, cut.length_field}}}};
        load(build_ay(file), 0);
        ASSERT_EQ(reader.get_block_count(0), 2);
        EXPECT_EQ(reader.get_block_length(0, 0), 1);
        EXPECT_EQ(reader.get_block_address(0, 1), cut.address);
        ASSERT_EQ(reader.get_block_length(0, 1), cut.held);
        EXPECT_TRUE(std::equal(data.begin(), data.begin() + cut.held, reader.get_block_data(0, 1)));
    }
}

TEST_F(ReaderTest, SongsSharingADataRecordShareItsBlocks)
{
    AyFile file;
    file.songs = {{"a", 100, 7, 1, 2, 3, {{0x8000, {1, 2, 3}}, {0x9000, {4}}}}, {"b", 0, 0, 0, 0, 0, {}}};
    AyLayout at;
    std::vector<uint8_t> bytes = build_ay(file, &at);
    // A table entry is four bytes, name pointer first and record pointer at + 2, so this is the
    // record pointer of the second song. Its name stays b because names hang on the table, not on
    // the record.
    put_pointer(bytes, at.song_table + 4 + 2, static_cast<long>(at.song_records[0]));
    load(bytes, 0);
    EXPECT_EQ(reader.get_song_name(1), "b");
    EXPECT_EQ(reader.get_song_length(1), 100);
    EXPECT_EQ(reader.get_interrupt_address(1), 3);
    ASSERT_EQ(reader.get_block_count(1), 2);
    for (int b = 0; b < 2; ++b) {
        ASSERT_EQ(reader.get_block_length(1, b), reader.get_block_length(0, b));
        EXPECT_EQ(reader.get_block_address(1, b), reader.get_block_address(0, b));
        // Compares the pointers, not the bytes: both songs have to hand out the same storage.
        EXPECT_EQ(reader.get_block_data(1, b), reader.get_block_data(0, b));
        EXPECT_TRUE(std::equal(reader.get_block_data(0, b),
                               reader.get_block_data(0, b) + reader.get_block_length(0, b),
                               reader.get_block_data(1, b)));
    }
}

// 256 songs that share one record whose block list names the same 30000
// bytes `repeats` times: what the reader would hold grows with repeats.
std::vector<uint8_t> amplified_file(int repeats)
{
    // Makes repeats - 1 entries that claim 30000 bytes but carry none, then one entry with the
    // bytes, and later points the empty ones at it. With repeats 40 the list has 40 entries and
    // the file one run of 30000 bytes.
    AyFile file;
    file.songs.resize(256);
    for (int i = 1; i < repeats; ++i)
        file.songs[0].blocks.push_back({0x8000, {}, 30000});
    file.songs[0].blocks.push_back({0x8000, std::vector<uint8_t>(30000, 0x55)});
    AyLayout at;
    std::vector<uint8_t> bytes = build_ay(file, &at);
    for (std::size_t i = 1; i < 256; ++i)
        put_pointer(bytes, at.song_table + 4 * i + 2, static_cast<long>(at.song_records[0]));
    const std::size_t last = at.block_data[0].size() - 1;
    // Entry j starts at 6 * j and has its pointer at + 4. For 40 repeats last is 39, so entries 0
    // to 38 are redirected.
    for (std::size_t j = 0; j < last; ++j)
        put_pointer(bytes, at.block_lists[0] + 6 * j + 4, static_cast<long>(at.block_data[0][last]));
    return bytes;
}

// 256 songs naming the same 30000 bytes 40 times each would be 300 MB as
// copies; as places in the file they are the file's 30000 bytes.
TEST_F(ReaderTest, BlocksThatSongsShareAreHeldOnce)
{
    load(amplified_file(40), 0);
    ASSERT_EQ(reader.get_block_count(255), 40);
    for (int b = 0; b < 40; ++b) {
        ASSERT_EQ(reader.get_block_length(255, b), 30000);
        EXPECT_EQ(reader.get_block_data(255, b), reader.get_block_data(0, 39));
    }
    EXPECT_EQ(reader.get_block_data(0, 39)[29999], 0x55);
}

// One way to damage a good file: spoil edits the bytes in place, may change their number, and
// finds its targets through the layout build_ay reported.
struct InvalidCase {
    const char* what;
    std::function<void(std::vector<uint8_t>&, const AyLayout&)> spoil;
};

TEST_F(ReaderTest, InvalidFilesAreRefusedAndKeepThePreviousData)
{
    // Moves the block list pointer of song 0, at + 12 in its record, to a place counted from the
    // end. The inner lambda copies delta_from_end because it runs after this call has returned. -1
    // leaves one byte of the two-byte address.
    auto first_block_list = [](long delta_from_end) {
        return [=](std::vector<uint8_t>& b, const AyLayout& at) {
            put_pointer(b, at.song_records[0] + 12, static_cast<long>(b.size()) + delta_from_end);
        };
    };
    // The header ends with the pointer at 18 and 19, so 19 bytes cut that pointer in half. 14 -
    // 32768 stores -32768, the lowest value a pointer holds. A count byte of 255 asks for a table
    // of 256 * 4 = 1024 bytes.
    const InvalidCase cases[] = {
        {"empty file", [](std::vector<uint8_t>& b, const AyLayout&) { b.clear(); }},
        {"19 bytes", [](std::vector<uint8_t>& b, const AyLayout&) { b.resize(19); }},
        {"type identifier", [](std::vector<uint8_t>& b, const AyLayout&) { b[7] = 'X'; }},
        {"file identifier", [](std::vector<uint8_t>& b, const AyLayout&) { b[0] = 'z'; }},
        {"author pointer negative", [](std::vector<uint8_t>& b, const AyLayout&) { put_pointer(b, 12, -1); }},
        {"misc pointer negative", [](std::vector<uint8_t>& b, const AyLayout&) { put_pointer(b, 14, 14 - 32768); }},
        {"song table pointer negative", [](std::vector<uint8_t>& b, const AyLayout&) { put_pointer(b, 18, -4); }},
        {"song table entry cut by the end",
         [](std::vector<uint8_t>& b, const AyLayout&) { put_pointer(b, 18, static_cast<long>(b.size()) - 2); }},
        {"song table runs past the end (256 songs)", [](std::vector<uint8_t>& b, const AyLayout&) { b[16] = 255; }},
        {"song name pointer negative",
         [](std::vector<uint8_t>& b, const AyLayout& at) { put_pointer(b, at.song_table, -3); }},
        {"song record pointer negative",
         [](std::vector<uint8_t>& b, const AyLayout& at) { put_pointer(b, at.song_table + 2, -14); }},
        {"song record cut by the end",
         [](std::vector<uint8_t>& b, const AyLayout& at) {
             // 13 of the record's 14 bytes are in the file, and two good songs stand before the
             // bad one.
             put_pointer(b, at.song_table + 8 + 2, static_cast<long>(b.size()) - 13);
         }},
        {"points pointer negative",
         [](std::vector<uint8_t>& b, const AyLayout& at) { put_pointer(b, at.song_records[1] + 10, -6); }},
        {"points record cut by the end",
         [](std::vector<uint8_t>& b, const AyLayout& at) {
             put_pointer(b, at.song_records[0] + 10, static_cast<long>(b.size()) - 5);
         }},
        {"block list pointer negative",
         [](std::vector<uint8_t>& b, const AyLayout& at) { put_pointer(b, at.song_records[0] + 12, -2); }},
        {"block list address word cut by the end", first_block_list(-1)},
        {"block entry cut after its address",
         [](std::vector<uint8_t>& b, const AyLayout& at) {
             b.insert(b.end(), {0x80, 0x00, 0x00, 0x01});
             put_pointer(b, at.song_records[0] + 12, static_cast<long>(b.size()) - 4);
         }},
        {"block list without its closing address",
         [](std::vector<uint8_t>& b, const AyLayout& at) {
             // The entry is whole, and its pointer 0 leads to its own position inside the file.
             // What it lacks is the address word of 0 that would end the list.
             b.insert(b.end(), {0x80, 0x00, 0x00, 0x01, 0x00, 0x00});
             put_pointer(b, at.song_records[0] + 12, static_cast<long>(b.size()) - 6);
         }},
        {"block data pointer negative",
         [](std::vector<uint8_t>& b, const AyLayout& at) { put_pointer(b, at.block_lists[2] + 4, -1); }},
    };

    // Differs from three_songs in author, misc, main song, song count and name, so a value taken
    // over from a refused file shows up below.
    AyFile previous;
    previous.author = "Kept";
    previous.main_song = 1;
    previous.songs = {{"kept song", 3, 0, 0, 0, 0, {{0x4000, {1, 2}}}}};
    const std::vector<uint8_t> previous_bytes = build_ay(previous);

    for (const InvalidCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Loaded anew so that the cases do not lean on one another. The check after it also shows
        // that a good load clears the error left by the case before.
        load(previous_bytes, 0);
        EXPECT_FALSE(reader.last_error());
        AyLayout at;
        std::vector<uint8_t> bytes = build_ay(three_songs(), &at);
        c.spoil(bytes, at);
        EXPECT_EQ(load(bytes, -1), kInvalid + cannot_read());
        // The cause, not the line that follows it.
        EXPECT_EQ(reader.last_error().code, ErrorCode::InvalidInput);
        EXPECT_EQ(reader.last_error().message, "this is not a valid .AY file");
        EXPECT_EQ(reader.get_author(), "Kept");
        EXPECT_EQ(reader.get_misc(), "");
        EXPECT_EQ(reader.get_main_song(), 1);
        ASSERT_EQ(reader.get_song_count(), 1);
        EXPECT_EQ(reader.get_song_name(0), "kept song");
        ASSERT_EQ(reader.get_block_count(0), 1);
        EXPECT_EQ(reader.get_block_length(0, 0), 2);
    }
}

TEST_F(ReaderTest, FilesThatCannotBeReadPrintOnlyTheReadError)
{
    // Past 16 MiB a file is taken for something other than an .AY file.
    std::vector<uint8_t> oversized = build_ay(three_songs());
    // 16 * 1048576 + 1 = 16777217 bytes. The content is a good .AY file followed by zeros, so the
    // size is what makes it fail.
    oversized.resize((std::size_t{16} << 20) + 1);
    write_file(dir.file("big.ay"), oversized);
    EXPECT_EQ(reader.get_song_count(), 0);
    for (const std::string& bad : {dir.file("missing.ay"), dir.path(), dir.file("big.ay")}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(load_path(bad, -1), "Error: cannot read file \"" + bad + "\".\n");
        EXPECT_EQ(reader.last_error().code, ErrorCode::CannotReadInput);
        EXPECT_EQ(reader.last_error().message, "cannot read file \"" + bad + "\"");
        EXPECT_EQ(reader.get_song_count(), 0);
    }
}

TEST_F(ReaderTest, LoadsTheRealFiles)
{
    const std::string folder = TONECAST_AY_DIR;
    if (folder.empty())
        GTEST_SKIP() << "TONECAST_AY_DIR is not set";
    int loaded = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".ay")
            continue;
        SCOPED_TRACE(entry.path().string());
        EXPECT_EQ(load_path(entry.path().string(), 0), "");
        EXPECT_GE(reader.get_song_count(), 1);
        // Address plus held length may reach 0x10000 but not pass it, the limit that the cut test
        // checks with made-up blocks.
        for (int s = 0; s < reader.get_song_count(); ++s)
            for (int b = 0; b < reader.get_block_count(s); ++b)
                EXPECT_LE(reader.get_block_address(s, b) + reader.get_block_length(s, b), 0x10000);
        ++loaded;
    }
    // Without this, a folder that has no .ay file would pass with nothing checked.
    EXPECT_GT(loaded, 0);
}

}  // namespace

}  // namespace tonecast
