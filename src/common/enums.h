#pragma once

// The command-line enumerations are the public API's; their numeric values
// travel unchanged from the parameters to the emulator and the writers.
#include "tonecast/settings.hpp"
