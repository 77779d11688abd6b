#include "ayfile/ay_file_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <system_error>
#include <utility>

#include "common/conversion_error.h"
#include "common/message_sink.h"
#include "common/native_files.h"

namespace tonecast {

namespace {

// The file's layout: each record's size and the offsets of its fields.
constexpr int64_t kHeaderSize = 20;
constexpr char kIdentifier[] = "ZXAYEMUL";  // file and type identifiers
constexpr int64_t kAuthorPointer = 12;
constexpr int64_t kMiscPointer = 14;
constexpr std::size_t kSongCountMinusOne = 16;
constexpr std::size_t kMainSong = 17;
constexpr int64_t kSongTablePointer = 18;

constexpr int64_t kSongEntrySize = 4;  // name pointer, then data record pointer
constexpr int64_t kSongNamePointer = 0;
constexpr int64_t kSongRecordPointer = 2;

constexpr int64_t kSongRecordSize = 14;
constexpr int64_t kSongLength = 4;
constexpr int64_t kFadeLength = 6;
constexpr int64_t kRegisterHigh = 8;
constexpr int64_t kRegisterLow = 9;
constexpr int64_t kPointsPointer = 10;
constexpr int64_t kBlocksPointer = 12;

constexpr int64_t kPointsRecordSize = 6;  // stack, init, interrupt
constexpr int64_t kStackAddress = 0;
constexpr int64_t kInitAddress = 2;
constexpr int64_t kInterruptAddress = 4;

constexpr int64_t kBlockEntrySize = 6;  // load address, length, data pointer
constexpr int64_t kBlockAddress = 0;
constexpr int64_t kBlockLength = 2;
constexpr int64_t kBlockDataPointer = 4;

// No .AY file comes near this size; the cap also keeps a directory or a
// device that reports an absurd size from being allocated.
constexpr long kMaxFileSize = 16L << 20;

// Names and block lists that songs share in the file are held once, and
// blocks are places in the file's bytes; what is still made per song or
// record (texts at distinct places, block entries) is charged here, so
// that no crafted file can make the reader hold more.
constexpr std::size_t kMaxHeldBytes = std::size_t{64} << 20;

// Walks the file's relative pointers; every read of a record is checked
// against the buffer, and what is made from it is charged to kMaxHeldBytes.
class AyParser {
public:
    explicit AyParser(const std::vector<uint8_t>& file)
        : bytes(file), size(static_cast<int64_t>(file.size()))
    {
    }

    bool holds(int64_t pos, int64_t length) const { return pos >= 0 && pos + length <= size; }

    // Only after holds(pos, 2).
    uint16_t word(int64_t pos) const
    {
        return static_cast<uint16_t>(bytes[static_cast<std::size_t>(pos)] << 8 |
                                     bytes[static_cast<std::size_t>(pos) + 1]);
    }

    uint8_t byte(int64_t pos) const { return bytes[static_cast<std::size_t>(pos)]; }

    // The target of the pointer field at field (held): field plus its value
    // read as signed, in plain arithmetic, so that records past the first
    // 32 KB of a file are reached. A target before the file's start makes
    // the file invalid; what a target must hold is checked where it is read.
    bool target(int64_t field, int64_t& out) const
    {
        out = field + static_cast<int16_t>(word(field));
        return out >= 0;
    }

    // A text runs to its zero byte or to the end of the file.
    bool text(int64_t field, std::string& out)
    {
        int64_t pos = 0;
        if (!target(field, pos))
            return false;
        out.clear();
        if (pos >= size)
            return true;
        const auto* begin = bytes.data() + pos;
        const auto* end = static_cast<const uint8_t*>(std::memchr(begin, 0, static_cast<std::size_t>(size - pos)));
        const std::size_t length = end ? static_cast<std::size_t>(end - begin) : static_cast<std::size_t>(size - pos);
        if (!charge(length))
            return false;
        out.assign(reinterpret_cast<const char*>(begin), length);
        return true;
    }

    // A song's name: one text per place in the file.
    bool shared_text(int64_t field, std::shared_ptr<const std::string>& out)
    {
        int64_t pos = 0;
        if (!target(field, pos))
            return false;
        const auto known = texts.find(pos);
        if (known != texts.end()) {
            out = known->second;
            return true;
        }
        auto made = std::make_shared<std::string>();
        if (!text(field, *made))
            return false;
        out = texts[pos] = std::move(made);
        return true;
    }

    bool song(int64_t entry, SongInfo& out)
    {
        int64_t record = 0;
        int64_t points = 0;
        int64_t blocks = 0;
        if (!holds(entry, kSongEntrySize) || !shared_text(entry + kSongNamePointer, out.song_name) ||
            !target(entry + kSongRecordPointer, record))
            return false;
        if (!holds(record, kSongRecordSize) || !target(record + kPointsPointer, points) ||
            !target(record + kBlocksPointer, blocks))
            return false;
        if (!holds(points, kPointsRecordSize))
            return false;
        out.song_length = word(record + kSongLength);
        out.fade_length = word(record + kFadeLength);
        out.register_value = static_cast<uint16_t>(byte(record + kRegisterHigh) << 8 | byte(record + kRegisterLow));
        out.stack_address = word(points + kStackAddress);
        out.init_address = word(points + kInitAddress);
        out.interrupt_address = word(points + kInterruptAddress);
        return shared_block_list(blocks, out.block_list);
    }

    // One list per place in the file.
    bool shared_block_list(int64_t entry, std::shared_ptr<const std::vector<BlockInfo>>& out)
    {
        const auto known = lists.find(entry);
        if (known != lists.end()) {
            out = known->second;
            return true;
        }
        auto made = std::make_shared<std::vector<BlockInfo>>();
        if (!block_list(entry, *made))
            return false;
        out = lists[entry] = std::move(made);
        return true;
    }

    // Entries until the first load address 0, of which only the address is read.
    bool block_list(int64_t entry, std::vector<BlockInfo>& out)
    {
        out.clear();
        for (;; entry += kBlockEntrySize) {
            if (!holds(entry, 2))
                return false;
            const uint16_t address = word(entry + kBlockAddress);
            if (address == 0)
                return true;
            int64_t data = 0;
            if (!holds(entry, kBlockEntrySize) || !target(entry + kBlockDataPointer, data))
                return false;
            // Cut at the end of the 64 KB space and at the end of the file.
            const int64_t length = std::max<int64_t>(
                0, std::min({int64_t{word(entry + kBlockLength)}, 0x10000 - int64_t{address}, size - data}));
            if (!charge(sizeof(BlockInfo)))
                return false;
            out.push_back(BlockInfo{address, static_cast<std::size_t>(length > 0 ? data : 0),
                                    static_cast<std::size_t>(length)});
        }
    }

private:
    bool charge(std::size_t amount)
    {
        if (amount > kMaxHeldBytes - held)
            return false;
        held += amount;
        return true;
    }

    const std::vector<uint8_t>& bytes;
    const int64_t size;
    std::size_t held = 0;
    std::map<int64_t, std::shared_ptr<const std::string>> texts;
    std::map<int64_t, std::shared_ptr<const std::vector<BlockInfo>>> lists;
};

}  // namespace

AyFileReader::AyFileReader() : messages(&MessageSink::standard_output()) {}

void AyFileReader::set_message_sink(MessageSink* sink)
{
    messages = sink ? sink : &MessageSink::standard_output();
}

AyFileReader::~AyFileReader() = default;

int AyFileReader::load_file(const char* path)
{
    load_error = ConversionError{};
    int result = -1;
    std::error_code error;
    const bool regular = std::filesystem::is_regular_file(native::path_of(path), error);
    std::FILE* file = regular ? native::open_file(path, "rb") : nullptr;
    if (file) {
        long size = -1;
        if (std::fseek(file, 0, SEEK_END) == 0) {
            size = std::ftell(file);
            if (std::fseek(file, 0, SEEK_SET) != 0)
                size = -1;
        }
        if (size >= 0 && size <= kMaxFileSize) {
            auto buffer = std::make_shared<std::vector<uint8_t>>(static_cast<std::size_t>(size), 0);
            if (std::fread(buffer->data(), 1, buffer->size(), file) == buffer->size())
                result = parse(std::move(buffer));
        }
        std::fclose(file);
    }
    if (result != 0) {
        // After an invalid file this line follows the cause, which stays the error.
        const ConversionError failure{ErrorCode::CannotReadInput, std::string("cannot read file \"") + path + "\""};
        print_error(*messages, failure, ".\n");
        if (!load_error)
            load_error = failure;
    }
    return result;
}

int AyFileReader::load_memory(const uint8_t* data, std::size_t size)
{
    load_error = ConversionError{};
    if (size > static_cast<std::size_t>(kMaxFileSize)) {
        load_error = ConversionError{ErrorCode::InvalidInput, "this is not a valid .AY file"};
        print_error(*messages, load_error, ".\n");
        return -1;
    }
    return parse(std::make_shared<const std::vector<uint8_t>>(data, data + size));
}

void AyFileReader::forget_blocks()
{
    bytes.reset();
    for (SongInfo& song : song_list)
        song.block_list.reset();
}

int AyFileReader::parse(std::shared_ptr<const std::vector<uint8_t>> file_bytes)
{
    const std::vector<uint8_t>& buffer = *file_bytes;
    AyParser parser(buffer);
    std::string new_author;
    std::string new_misc;
    std::vector<SongInfo> new_songs;
    bool valid = buffer.size() >= kHeaderSize && std::memcmp(buffer.data(), kIdentifier, sizeof kIdentifier - 1) == 0;
    if (valid)
        valid = parser.text(kAuthorPointer, new_author) && parser.text(kMiscPointer, new_misc);
    int64_t table = 0;
    if (valid)
        valid = parser.target(kSongTablePointer, table);
    if (valid) {
        new_songs.resize(static_cast<std::size_t>(buffer[kSongCountMinusOne]) + 1);
        for (std::size_t i = 0; valid && i < new_songs.size(); ++i)
            valid = parser.song(table + kSongEntrySize * static_cast<int64_t>(i), new_songs[i]);
    }
    if (!valid) {
        load_error = ConversionError{ErrorCode::InvalidInput, "this is not a valid .AY file"};
        print_error(*messages, load_error, ".\n");
        return -1;
    }
    author = std::move(new_author);
    misc = std::move(new_misc);
    song_list = std::move(new_songs);
    main_song = buffer[kMainSong];
    bytes = std::move(file_bytes);
    return 0;
}

}  // namespace tonecast
