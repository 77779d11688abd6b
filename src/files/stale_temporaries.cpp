#include "files/stale_temporaries.h"

#include <filesystem>
#include <optional>
#include <system_error>
#include <unordered_set>

#include "common/native_files.h"
#include "files/temporary_names.h"

namespace tonecast {

namespace stale_temporaries {

namespace fs = std::filesystem;

namespace {

// ".", ".tmp-", the longest process id, "-" and the random letters.
constexpr std::size_t kLongestTail = 1 + 5 + 19 + 1 + temporary_names::random_letters;

// The output name an entry ".NAME.tmp-PID-XXXXXX" would belong to, as it
// stands in the entry (cut, for a long name).
std::string named_part(const std::string& entry)
{
    const std::size_t mark = entry.rfind(".tmp-");
    if (entry.empty() || entry[0] != '.' || mark == std::string::npos || mark == 0)
        return {};
    return entry.substr(1, mark - 1);
}

// The output among the names that this entry is a temporary of, or nothing.
const std::string* output_of(const std::string& entry, const std::unordered_set<std::string>& names,
                             const std::vector<const std::string*>& long_names)
{
    const auto exact = names.find(named_part(entry));
    if (exact != names.end())
        return &*exact;
    // A long name stands cut in its temporaries.
    for (const std::string* name : long_names)
        if (temporary_names::owner(entry, *name))
            return name;
    return nullptr;
}

bool writer_gone(const std::string& entry, const std::string& name)
{
    const std::optional<std::uint64_t> id = temporary_names::owner(entry, name);
    return id && *id != native::process_id() && native::process_gone(*id);
}

}  // namespace

std::size_t reclaim(const std::string& folder, const std::vector<std::string>& file_names)
{
    const std::unordered_set<std::string> names(file_names.begin(), file_names.end());
    std::vector<const std::string*> long_names;
    for (const std::string& name : names)
        if (name.size() + kLongestTail > native::max_entry_bytes)
            long_names.push_back(&name);
    const fs::path path = native::path_of(folder.empty() ? "." : folder);
    std::size_t removed = 0;
    std::error_code error;
    for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
        const std::string entry = native::name_of(it->path().filename());
        const std::string* output = entry[0] == '.' ? output_of(entry, names, long_names) : nullptr;
        if (output && writer_gone(entry, *output) && native::remove_unheld_file(native::name_of(it->path())))
            ++removed;
    }
    return removed;
}

}  // namespace stale_temporaries

}  // namespace tonecast
