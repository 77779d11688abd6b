/*
 * Turns the text captured during a call into one failure Status, line by line: "Error: a", an
 * empty line and "b" become "a" and "b" joined by a line end.
 */
#include "api/captured_text.h"

namespace tonecast {

Status CapturedText::failure(StatusCode code) const
{
    static const std::string prefix = "Error: ";
    std::string message;
    std::size_t start = 0;
    while (start < text_.size()) {
        std::size_t end = text_.find('\n', start);
        // The last line may lack its line end, for instance where write() cut the text at its
        // limit.
        if (end == std::string::npos)
            end = text_.size();
        std::string line = text_.substr(start, end - start);
        if (line.compare(0, prefix.size(), prefix) == 0)
            line.erase(0, prefix.size());
        if (!line.empty())
            message += (message.empty() ? "" : "\n") + line;
        start = end + 1;
    }
    return Status(code, message.empty() ? status_text(code) : message);
}

}  // namespace tonecast
