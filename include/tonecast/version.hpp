#pragma once

namespace tonecast {

// The library's version, "major.minor.patch".
const char* version();

}  // namespace tonecast
