#include "batch/collection_scan.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "support/temp_dir.h"

namespace tonecast {

namespace {

namespace fs = std::filesystem;

// Each file below root and its folder below the given one, with '/' between names on every system.
std::vector<std::string> paths_of(const CollectionScan& scan, const std::string& root)
{
    std::vector<std::string> paths;
    for (const InputFile& file : scan.files())
        paths.push_back(fs::u8path(file.path).lexically_relative(fs::u8path(root)).generic_u8string() + " [" +
                        fs::u8path(file.relative).generic_u8string() + "]");
    return paths;
}

TEST(CollectionScan, FindsAyFilesInAnyCaseInNameOrder)
{
    TempDir dir;
    for (const char* folder : {"b", "b/deep", "a", ".hidden", "x.ay"})
        fs::create_directory(dir.file(folder));
    for (const char* file : {"z.ay", "A.AY", "m.Ay", "b/deep/q.ay", "b/p.aY", "a/readme.txt", "a/song.ay.bak",
                             ".hidden/h.ay", ".dot.ay", "ay", "x.ay/inner.ay"})
        write_file(dir.file(file), {1});
#ifndef _WIN32  // links need a privilege there
    fs::create_symlink(dir.file("b"), dir.file("link"));       // a link to a folder is not entered
    fs::create_symlink(dir.file("z.ay"), dir.file("zz.ay"));  // a link to a file already found is the file
#endif

    CollectionScan scan;
    scan.add(dir.path());
    EXPECT_EQ(paths_of(scan, dir.path()),
              (std::vector<std::string>{"A.AY []", "b/deep/q.ay [b/deep]", "b/p.aY [b]", "m.Ay []",
                                        "x.ay/inner.ay [x.ay]", "z.ay []"}));
    EXPECT_TRUE(scan.failures().empty());
}

TEST(CollectionScan, TakesGivenFilesWhateverTheirNameAndEachFileOnce)
{
    TempDir dir;
    fs::create_directory(dir.file("d"));
    write_file(dir.file("d/one.ay"), {1});
    write_file(dir.file("tune.bin"), {1});
    CollectionScan scan;
    scan.add(dir.file("tune.bin"));
    scan.add(dir.file("d"));
    scan.add(dir.file("d/one.ay"));         // found already through its folder
    scan.add(dir.file("d/../tune.bin"));    // the same file by another path
    scan.add(dir.file("missing.ay"));
    EXPECT_EQ(paths_of(scan, dir.path()), (std::vector<std::string>{"tune.bin []", "d/one.ay []"}));
    ASSERT_EQ(scan.failures().size(), 1u);
    EXPECT_EQ(scan.failures()[0].path, dir.file("missing.ay"));
    EXPECT_EQ(scan.failures()[0].error, "no such file or folder");
    // The failure keeps its place among the files.
    ASSERT_EQ(scan.order().size(), 3u);
    EXPECT_TRUE(scan.order()[2].first);
}

#ifndef _WIN32  // no permission bits there
TEST(CollectionScan, AFolderThatCannotBeReadIsAFailureAndTheRestGoesOn)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every folder";
    TempDir dir;
    fs::create_directory(dir.file("closed"));
    write_file(dir.file("closed/x.ay"), {1});
    write_file(dir.file("open.ay"), {1});
    chmod(dir.file("closed").c_str(), 0);
    CollectionScan scan;
    scan.add(dir.path());
    chmod(dir.file("closed").c_str(), 0755);
    EXPECT_EQ(paths_of(scan, dir.path()), (std::vector<std::string>{"open.ay []"}));
    ASSERT_EQ(scan.failures().size(), 1u);
    EXPECT_EQ(scan.failures()[0].error.rfind("cannot read folder", 0), 0u);
}
#endif

}  // namespace

}  // namespace tonecast
