/*
 * Formats seconds as clock text; negative, NaN or infinite spans show as 0:00.
 */
#include "batch/clock_text.h"

#include <cmath>
#include <cstdio>

namespace tonecast {

std::string clock_text(double seconds)
{
    // Rounding comes first, so 59.6 gives 1:00 and not 0:60.
    const long long total = seconds > 0.0 && std::isfinite(seconds) ? std::llround(seconds) : 0;
    char text[48];
    if (total >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
    return text;
}

}  // namespace tonecast
