/*
 * Hands out output names and records each one, so that no later song can get it. Inputs have to be
 * added before the first assign, because names already given out are not checked again. assign
 * tries numbered candidates until is_free finds none of a song's files claimed, and key brings
 * different spellings of one path to a single form for that test.
 */
#include "batch/output_namer.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "batch/file_name_rules.h"
#include "common/native_files.h"

namespace tonecast {

namespace fs = std::filesystem;

OutputNamer::OutputNamer(int files, std::string file_extension)
    : files_per_song(files), extension(std::move(file_extension))
{
}

void OutputNamer::add_input(const std::string& path)
{
    taken.insert(key(path));
    // The identity also catches an input reached by another name, such as a hard link; without
    // one, only the name is compared.
    if (const std::optional<native::FileIdentity> identity = native::identity_of(path))
        input_files.emplace(identity->volume, identity->file);
}

std::vector<std::string> OutputNamer::candidate(const std::string& folder, const std::string& stem, int number,
                                                int files) const
{
    const fs::path base = native::path_of(folder);
    const std::string suffix = number == 1 ? "" : " (" + std::to_string(number) + ")";
    // The longest extension decides the cut, so that the files of one song
    // keep one stem.
    const std::string longest = files == 1 ? extension : ".N" + extension;
    const std::string name = file_names::fit(stem, suffix, longest);
    const std::string cut_stem = name.substr(0, name.size() - longest.size());
    std::vector<std::string> names;
    for (int i = 0; i < files; ++i) {
        const std::string ending = files == 1 ? extension : "." + std::to_string(i + 1) + extension;
        names.push_back(folder.empty() ? cut_stem + ending : native::name_of(base / native::path_of(cut_stem + ending)));
    }
    return names;
}

std::vector<std::string> OutputNamer::assign(const std::string& folder, const std::string& stem, int files)
{
    // A new entry starts at 0 and is raised to 1 below. The zero bytes keep folder and stem apart,
    // and the file count belongs to the key because it changes which names are tested.
    int& first_untried = next_number[folder + '\0' + stem + '\0' + std::to_string(files)];
    int number = std::max(first_untried, 1);
    std::vector<std::string> names = candidate(folder, stem, number, files);
    while (!is_free(names))
        names = candidate(folder, stem, ++number, files);
    first_untried = number + 1;
    for (const std::string& name : names)
        taken.insert(key(name));
    return names;
}

std::string OutputNamer::folder_key(const std::string& folder)
{
    const auto known = folders.find(folder);
    if (known != folders.end())
        return known->second;
    // The folder as the file system resolves it (links and all), when it exists.
    std::error_code error;
    const fs::path resolved = fs::weakly_canonical(native::path_of(folder), error);
    // A failed lookup is cached too, so a folder keeps its first key even if it is created or
    // changed later.
    return folders[folder] = error ? folder : native::name_of(resolved);
}

std::string OutputNamer::key(const std::string& path)
{
    std::error_code error;
    fs::path absolute = fs::absolute(native::path_of(path), error);
    if (error)
        absolute = native::path_of(path);
    absolute = absolute.lexically_normal();
    std::string name = native::name_of(absolute.filename());
    // Bytes of multi-byte UTF-8 characters lie above 0x7F, so this folding cannot alter them.
    for (char& c : name)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    const fs::path folder = native::path_of(folder_key(native::name_of(absolute.parent_path())));
    return native::comparison_key(native::name_of(folder / native::path_of(name)));
}

bool OutputNamer::is_free(const std::vector<std::string>& names)
{
    for (const std::string& name : names) {
        if (taken.count(key(name)) != 0)
            return false;
        // An existing file that is no input counts as free, so a second run can use the names of
        // the first again.
        const std::optional<native::FileIdentity> identity = native::identity_of(name);
        if (identity && input_files.count({identity->volume, identity->file}) != 0)
            return false;
    }
    return true;
}

}  // namespace tonecast
