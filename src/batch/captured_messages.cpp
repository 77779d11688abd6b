/*
 * Cuts the first captured line down to its bare cause.
 */
#include "batch/captured_messages.h"

namespace tonecast {

std::string CapturedMessages::first_error() const
{
    // Without a newline find gives npos, so substr takes the whole text.
    std::string line = captured.substr(0, captured.find('\n'));
    static const std::string prefix = "Error: ";
    if (line.compare(0, prefix.size(), prefix) == 0)
        line.erase(0, prefix.size());
    while (!line.empty() && (line.back() == ' ' || line.back() == '.'))
        line.pop_back();
    return line;
}

}  // namespace tonecast
