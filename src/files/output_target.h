#pragma once

#include <cstdio>
#include <string>
#include <system_error>

#include "common/conversion_error.h"

namespace tonecast {

class MessageSink;

// One output file of a run, written so that no data is ever lost: a regular
// file is written under a temporary name beside its final one and renamed
// over it only when the whole run succeeded; anything else (a device, a
// FIFO, a terminal, any name under /dev, Windows' NUL) is written directly,
// since a rename over a device name would replace the device.
class OutputTarget {
public:
    // A link at the name: followed, for a name the user gave (the file it
    // leads to is replaced, the link stays), or replaced itself, for a name
    // the program made up, so that a link planted there by whoever can
    // write into the folder never leads the write elsewhere.
    enum class Links { Follow, Replace };

    explicit OutputTarget(std::string name, Links links = Links::Follow);
    ~OutputTarget();  // discards a temporary that was neither committed nor discarded

    OutputTarget(const OutputTarget&) = delete;
    OutputTarget& operator=(const OutputTarget&) = delete;
    OutputTarget(OutputTarget&& other) noexcept;
    OutputTarget& operator=(OutputTarget&&) = delete;

    const std::string& name() const { return name_; }
    bool is_direct() const { return direct_; }
    // The file being written: the temporary while one is in use.
    const std::string& write_path() const { return direct_ ? name_ : temp_path_; }

    // Removes the temporaries that killed runs left for this name
    // (stale_temporaries); nothing for a file written directly.
    void reclaim_stale_temporaries() const;
    // Opens the file to be written (binary, write-only), or nullptr after
    // printing "cannot open file". The caller owns and closes the stream.
    std::FILE* open(MessageSink& messages);
    // Moves the finished temporary over the final name; 0, or -1 after a
    // message. With sync, the file's data goes to the disk before the
    // rename, and the folder's entries after it.
    int commit(MessageSink& messages, bool sync = false);
    // Starts writing what was written so far to the disk, for a sync at
    // commit that then has little to wait for.
    void start_writeback() const;
    // Removes the temporary, if any, leaving the final name as it was.
    void discard();
    // Why open or commit failed, and the system's reason when it gave one.
    const ConversionError& last_error() const { return error_; }
    const std::error_code& system_reason() const { return reason_; }

private:
    int fail(ErrorCode code, const std::string& message, MessageSink& messages);
    std::FILE* create_temporary();

    std::string name_;
    std::string final_path_;  // where the rename goes: a link's target, not the link
    std::string temp_path_;
    ConversionError error_;
    std::error_code reason_;
    int held_ = -1;           // the temporary's second descriptor: its lock, and its sync
    bool direct_ = true;
    bool pending_ = false;    // a temporary exists and is neither committed nor discarded
    bool keep_mode_ = false;  // a regular file stood there: keep its permissions
    unsigned mode_ = 0;
};

}  // namespace tonecast
