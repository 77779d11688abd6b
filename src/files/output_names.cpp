#include "files/output_names.h"

#include <filesystem>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

#include "common/message_sink.h"

namespace fs = std::filesystem;

namespace {

// A name that does not exist yet: its folder resolved (links and all) and
// the rest normalised, so that "a.wav", "./a.wav" and "dir/../a.wav" meet.
std::string new_file_key(const std::string& name)
{
    std::error_code error;
    fs::path path = fs::weakly_canonical(fs::absolute(name, error), error);
    if (error)
        path = fs::absolute(name, error).lexically_normal();
    return path.string();
}

// Device and inode, which std::filesystem::equivalent will not compare for
// pipes and sockets.
bool same_inode(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool same_file(const std::string& a, const std::string& b)
{
    struct stat a_info {};
    struct stat b_info {};
    const bool a_exists = stat(a.c_str(), &a_info) == 0;
    const bool b_exists = stat(b.c_str(), &b_info) == 0;
    if (a_exists != b_exists)
        return false;
    if (a_exists)
        return same_inode(a_info, b_info);
    return new_file_key(a) == new_file_key(b);
}

}  // namespace

int check_output_names(const std::string& input, const std::vector<std::string>& outputs, MessageSink& messages)
{
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        if (same_file(outputs[i], input)) {
            messages.print("Error: output file %s is the input file.\n", outputs[i].c_str());
            return -1;
        }
        for (std::size_t j = 0; j < i; ++j) {
            if (same_file(outputs[i], outputs[j])) {
                messages.print("Error: output file %s is given twice.\n", outputs[i].c_str());
                return -1;
            }
        }
    }
    return 0;
}

bool is_standard_output(const std::string& name)
{
    struct stat output {};
    struct stat name_info {};
    return fstat(STDOUT_FILENO, &output) == 0 && stat(name.c_str(), &name_info) == 0 && same_inode(output, name_info);
}
