#pragma once

// ConversionSettings is the public API's settings value.
#include "tonecast/settings.hpp"
