#include "files/output_target.h"

#include <filesystem>
#include <random>
#include <system_error>
#include <utility>

#include "common/message_sink.h"
#include "common/native_files.h"

namespace tonecast {

namespace fs = std::filesystem;

namespace {

constexpr int temp_name_attempts = 100;

bool is_under_dev(const fs::path& path)
{
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error).lexically_normal();
    if (error)
        return false;
    auto part = absolute.begin();
    return part != absolute.end() && ++part != absolute.end() && *part == "dev";
}

// Six letters and digits, as mkstemp would use.
std::string random_suffix(std::mt19937& generator)
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof alphabet) - 2);
    std::string suffix;
    for (int i = 0; i < 6; ++i)
        suffix += alphabet[pick(generator)];
    return suffix;
}

}  // namespace

OutputTarget::OutputTarget(std::string name) : name_(std::move(name))
{
    std::error_code error;
    const fs::path path = native::path_of(name_);
    const fs::file_status status = fs::status(path, error);
    const bool exists = !error && fs::exists(status);
    // Only a regular file, or a name that does not exist yet, is replaced by
    // a rename; a dangling link or an unreadable folder is written directly
    // and fails or succeeds as a plain open would.
    if (is_under_dev(path) || (exists && !fs::is_regular_file(status)) || native::is_device(name_) ||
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
      error_(std::move(other.error_)), direct_(other.direct_), pending_(other.pending_), keep_mode_(other.keep_mode_),
      mode_(other.mode_)
{
    other.pending_ = false;
}

OutputTarget::~OutputTarget()
{
    discard();
}

std::FILE* OutputTarget::open(MessageSink& messages)
{
    std::FILE* file = nullptr;
    if (direct_) {
        file = native::open_file(name_, "wb");
    } else {
        const fs::path final_path = native::path_of(final_path_);
        const fs::path folder = final_path.parent_path();
        const std::string prefix = "." + native::name_of(final_path.filename()) + ".tmp-";
        std::random_device seed;
        std::mt19937 generator(seed());
        for (int attempt = 0; !file && attempt < temp_name_attempts; ++attempt) {
            temp_path_ = native::name_of(folder / native::path_of(prefix + random_suffix(generator)));
            // Created here and now, never an existing file.
            file = native::create_new_file(temp_path_);
            if (!file && fs::exists(native::path_of(temp_path_)))
                continue;
            break;
        }
        pending_ = file != nullptr;
        if (pending_ && keep_mode_) {
            std::error_code ignored;
            fs::permissions(native::path_of(temp_path_), static_cast<fs::perms>(mode_), ignored);
        }
    }
    if (!file) {
        error_ = ConversionError{ErrorCode::CannotOpenOutput, "cannot open file " + name_};
        print_error(messages, error_, "\n");
    }
    return file;
}

int OutputTarget::commit(MessageSink& messages)
{
    if (!pending_)
        return 0;
    std::error_code error;
    fs::rename(native::path_of(temp_path_), native::path_of(final_path_), error);
    if (error) {
        error_ = ConversionError{ErrorCode::CannotReplaceOutput, "cannot replace file " + name_};
        print_error(messages, error_, "\n");
        discard();
        return -1;
    }
    pending_ = false;
    return 0;
}

void OutputTarget::discard()
{
    if (!pending_)
        return;
    std::error_code ignored;
    fs::remove(native::path_of(temp_path_), ignored);
    pending_ = false;
}

}  // namespace tonecast
