/*
 * Fills the attributes at construction and frees them at destruction; posix_spawn applies the two
 * signal sets because the flags set last name them.
 */
#include "support/spawn_attributes.h"

#include <csignal>

namespace tonecast {

DefaultSignalsSpawn::DefaultSignalsSpawn()
{
    posix_spawnattr_init(&attributes);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attributes, &all);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
}

DefaultSignalsSpawn::~DefaultSignalsSpawn()
{
    posix_spawnattr_destroy(&attributes);
}

}  // namespace tonecast
