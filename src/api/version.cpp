/*
 * Returns TONECAST_VERSION as the build defines it, or "unknown" without one.
 */
#include "tonecast/version.hpp"

#ifndef TONECAST_VERSION
#define TONECAST_VERSION "unknown"
#endif

namespace tonecast {

const char* version()
{
    return TONECAST_VERSION;
}

}  // namespace tonecast
