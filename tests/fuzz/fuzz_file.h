/*
 * Writes the bytes to a uniquely named file in the constructor and removes it in the destructor,
 * so path() names a file only while the object lives.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

namespace tonecast {

// The fuzz input as a file, since the program reads .AY files by name.
class FuzzFile {
public:
    FuzzFile(const uint8_t* data, size_t size)
    {
        // mkstemp fills in the X characters in place, so this must be a writable array, and path_
        // is copied from it only afterwards.
        char pattern[] = "/tmp/tonecast-fuzz-XXXXXX";
        const int fd = mkstemp(pattern);
        if (fd < 0)
            return;
        path_ = pattern;
        size_t done = 0;
        while (done < size) {
            // One write may take fewer bytes than asked, so the next one starts at done.
            const ssize_t n = ::write(fd, data + done, size - done);
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        ::close(fd);
    }
    ~FuzzFile()
    {
        if (!path_.empty())
            std::remove(path_.c_str());
    }
    // A copy would make two destructors remove the same path.
    FuzzFile(const FuzzFile&) = delete;
    FuzzFile& operator=(const FuzzFile&) = delete;

    bool ok() const { return !path_.empty(); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace tonecast
