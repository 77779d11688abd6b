#pragma once

#include <string>

namespace tonecast {

// A span of seconds as a clock shows it: "0:07", "12:34" or "1:02:03".
std::string clock_text(double seconds);

}  // namespace tonecast
