#include "files/output_names.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "common/message_sink.h"
#include "common/native_files.h"

namespace tonecast {

namespace fs = std::filesystem;

namespace {

// A name that does not exist yet: its folder resolved (links and all) and
// the rest normalised, so that "a.wav", "./a.wav" and "dir/../a.wav" meet.
std::string new_file_key(const std::string& name)
{
    std::error_code error;
    fs::path path = fs::weakly_canonical(fs::absolute(native::path_of(name), error), error);
    if (error)
        path = fs::absolute(native::path_of(name), error).lexically_normal();
    return native::comparison_key(native::name_of(path));
}

// Compared by the system's file identity (device and inode), which
// std::filesystem::equivalent will not compare for pipes and sockets.
bool same_file(const std::string& a, const std::string& b)
{
    const std::optional<native::FileIdentity> a_identity = native::identity_of(a);
    const std::optional<native::FileIdentity> b_identity = native::identity_of(b);
    if (a_identity.has_value() != b_identity.has_value())
        return false;
    if (a_identity)
        return *a_identity == *b_identity;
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
    const std::optional<native::FileIdentity> output = native::standard_output_identity();
    return output && output == native::identity_of(name);
}

}  // namespace tonecast
