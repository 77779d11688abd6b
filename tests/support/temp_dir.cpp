/*
 * Gives a test its own directory and plain helpers to write, read and list files in it. Paths are
 * strings in the interface and pass through native::path_of before they reach the file system.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#ifdef _WIN32
#include <random>
#endif

#include "common/native_files.h"

namespace tonecast {

namespace fs = std::filesystem;

TempDir::TempDir()
{
#ifdef _WIN32
    // No mkdtemp: a random name, which create_directory refuses if it exists.
    std::random_device seed;
    std::mt19937 generator(seed());
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
        const fs::path candidate = fs::temp_directory_path() / ("tonecast-test-" + std::to_string(generator()));
        // False means that the name is taken, and the loop tries another; other errors throw.
        if (fs::create_directory(candidate))
            path_ = native::name_of(candidate);
    }
    if (path_.empty())
        throw std::runtime_error("cannot create a temporary directory");
#else
    // mkdtemp replaces the X's in place, so the string holds the real name afterwards.
    std::string pattern = (fs::temp_directory_path() / "tonecast-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary directory");
    path_ = pattern;
#endif
}

TempDir::~TempDir()
{
    // Taking an error code keeps remove_all from throwing file system errors out of a destructor.
    std::error_code ignored;
    fs::remove_all(native::path_of(path_), ignored);
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(native::path_of(path), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> read_file(const std::string& path)
{
    // A file that cannot be opened reads as empty; file_exists tells the two apart.
    std::ifstream in(native::path_of(path), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool file_exists(const std::string& path)
{
    return fs::exists(native::path_of(path));
}

std::set<std::string> file_names(const std::string& folder)
{
    std::set<std::string> names;
    // Subfolders are listed by name but not entered.
    for (const fs::directory_entry& entry : fs::directory_iterator(native::path_of(folder)))
        names.insert(native::name_of(entry.path().filename()));
    return names;
}

}  // namespace tonecast
