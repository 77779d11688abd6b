#pragma once

#include <spawn.h>

namespace tonecast {

// posix_spawn attributes that start a program as a shell starts one in the
// foreground: every signal at its default disposition and none blocked,
// whatever the test runner has set for itself.
class DefaultSignalsSpawn {
public:
    DefaultSignalsSpawn();
    ~DefaultSignalsSpawn();
    DefaultSignalsSpawn(const DefaultSignalsSpawn&) = delete;
    DefaultSignalsSpawn& operator=(const DefaultSignalsSpawn&) = delete;

    const posix_spawnattr_t* get() const { return &attributes; }

private:
    posix_spawnattr_t attributes;
};

}  // namespace tonecast
