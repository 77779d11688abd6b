#pragma once

#include "tonecast/settings.hpp"
#include "tonecast/status.hpp"

namespace tonecast {

// Ok when every setting lies in the range that the command line accepts;
// a command line checks its own words first, with its own messages.
Status check_settings(const ConversionSettings& settings);

}  // namespace tonecast
