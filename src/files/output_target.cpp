#include "files/output_target.h"

#include <cerrno>
#include <filesystem>
#include <random>
#include <utility>

#include "common/message_sink.h"
#include "common/native_files.h"
#include "files/stale_temporaries.h"
#include "files/temporary_names.h"

namespace tonecast {

namespace fs = std::filesystem;

namespace {

constexpr int temp_name_attempts = 100;

// Tests the second component of the absolute, normalised path: "/dev/null" splits into "/", "dev"
// and "null" and matches, while "/home/dev/x" has "home" there and does not.
bool is_under_dev(const fs::path& path)
{
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error).lexically_normal();
    if (error)
        return false;
    auto part = absolute.begin();
    return part != absolute.end() && ++part != absolute.end() && *part == "dev";
}

// Letters and digits, as mkstemp would use.
std::string random_suffix(std::mt19937& generator)
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof alphabet) - 2);
    std::string suffix;
    for (std::size_t i = 0; i < temporary_names::random_letters; ++i)
        suffix += alphabet[pick(generator)];
    return suffix;
}

}  // namespace

OutputTarget::OutputTarget(std::string name, Links links) : name_(std::move(name))
{
    std::error_code error;
    const fs::path path = native::path_of(name_);
    if (is_under_dev(path))
        return;
    // A link is replaced as a name: its target is never looked at.
    if (links == Links::Replace && native::is_link(name_)) {
        direct_ = false;
        final_path_ = name_;
        return;
    }
    const fs::file_status status = fs::status(path, error);
    const bool exists = !error && fs::exists(status);
    // Only a regular file, or a name that does not exist yet, is replaced by
    // a rename; a dangling link or an unreadable folder is written directly
    // and fails or succeeds as a plain open would.
    if ((exists && !fs::is_regular_file(status)) || native::is_device(name_) ||
        (!exists && fs::is_symlink(fs::symlink_status(path, error))))
        return;
    direct_ = false;
    final_path_ = exists ? native::name_of(fs::canonical(path, error)) : name_;
    if (error)
        final_path_ = name_;
    if (exists) {
        keep_mode_ = true;
        mode_ = static_cast<unsigned>(status.permissions());
    }
}

OutputTarget::OutputTarget(OutputTarget&& other) noexcept
    : name_(std::move(other.name_)), final_path_(std::move(other.final_path_)), temp_path_(std::move(other.temp_path_)),
      error_(std::move(other.error_)), reason_(other.reason_), held_(other.held_), direct_(other.direct_),
      pending_(other.pending_), keep_mode_(other.keep_mode_), mode_(other.mode_)
{
    other.pending_ = false;
    other.held_ = -1;
}

OutputTarget::~OutputTarget()
{
    discard();
    native::release_file(held_);
}

void OutputTarget::reclaim_stale_temporaries() const
{
    if (direct_)
        return;
    const fs::path final_path = native::path_of(final_path_);
    stale_temporaries::reclaim(native::name_of(final_path.parent_path()), {native::name_of(final_path.filename())});
}

// A name that exists already is the only cause to try another; any other
// failure (a name too long, a folder that cannot be entered) stays.
std::FILE* OutputTarget::create_temporary()
{
    const fs::path final_path = native::path_of(final_path_);
    const fs::path folder = final_path.parent_path();
    const std::string file_name = native::name_of(final_path.filename());
    // The rename could never give it its name: fail before any rendering.
    if (!native::name_fits(native::name_of(folder), file_name)) {
        reason_ = std::make_error_code(std::errc::filename_too_long);
        return nullptr;
    }
    const std::string prefix = temporary_names::prefix(file_name, native::process_id());
    std::random_device seed;
    std::mt19937 generator(seed());
    for (int attempt = 0; attempt < temp_name_attempts; ++attempt) {
        temp_path_ = native::name_of(folder / native::path_of(prefix + random_suffix(generator)));
        errno = 0;
        // Created here and now, never an existing file.
        if (std::FILE* file = native::create_new_file(temp_path_))
            return file;
        reason_ = std::error_code(errno, std::generic_category());
        if (errno != EEXIST)
            break;
    }
    return nullptr;
}

std::FILE* OutputTarget::open(MessageSink& messages)
{
    std::FILE* file = nullptr;
    if (direct_) {
        errno = 0;
        file = native::open_file(name_, "wb");
        if (!file)
            reason_ = std::error_code(errno, std::generic_category());
    } else {
        file = create_temporary();
        pending_ = file != nullptr;
        if (pending_)
            held_ = native::hold_file(file);
        if (pending_ && keep_mode_) {
            std::error_code ignored;
            fs::permissions(native::path_of(temp_path_), static_cast<fs::perms>(mode_), ignored);
        }
    }
    if (!file)
        fail(ErrorCode::CannotOpenOutput, "cannot open file " + name_, messages);
    return file;
}

int OutputTarget::commit(MessageSink& messages, bool sync)
{
    if (!pending_)
        return 0;
    if (sync && !native::sync_held_file(held_)) {
        reason_ = std::error_code(errno, std::generic_category());
        discard();
        return fail(ErrorCode::CannotCloseOutput, "cannot write file " + name_ + " to the disk", messages);
    }
    // Let go first: Windows renames no file that a handle holds open. The
    // temporary stays safe from other runs, whose sweep also wants this
    // process gone.
    native::release_file(held_);
    held_ = -1;
    std::error_code error;
    fs::rename(native::path_of(temp_path_), native::path_of(final_path_), error);
    if (error) {
        reason_ = error;
        discard();
        return fail(ErrorCode::CannotReplaceOutput, "cannot replace file " + name_, messages);
    }
    pending_ = false;
    const std::string folder = native::name_of(native::path_of(final_path_).parent_path());
    if (sync && !native::sync_folder(folder)) {
        reason_ = std::error_code(errno, std::generic_category());
        return fail(ErrorCode::CannotCloseOutput, "cannot write folder " + folder + " to the disk", messages);
    }
    return 0;
}

void OutputTarget::start_writeback() const
{
    if (pending_)
        native::start_writeback(held_);
}

void OutputTarget::discard()
{
    if (!pending_)
        return;
    // Let go first: Windows deletes no file that a handle holds open.
    native::release_file(held_);
    held_ = -1;
    std::error_code ignored;
    fs::remove(native::path_of(temp_path_), ignored);
    pending_ = false;
}

int OutputTarget::fail(ErrorCode code, const std::string& message, MessageSink& messages)
{
    error_ = ConversionError{code, message};
    print_error(messages, error_, "\n");
    return -1;
}

}  // namespace tonecast
