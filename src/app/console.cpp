/*
 * Writes text to the chosen stream and remembers from its last character whether a line is still
 * open.
 */
#include "app/console.h"

#include <cstring>

namespace tonecast {

void Console::write(const char* text, std::size_t length)
{
    if (length == 0)
        return;
    if (line_open && length >= 7 && std::memcmp(text, "Error: ", 7) == 0)
        end_line();
    std::fwrite(text, 1, length, stream);
    line_open = text[length - 1] != '\n';
}

void Console::dot()
{
    write(".", 1);
    std::fflush(stream);
}

void Console::end_line()
{
    // This calls write again, but one character cannot match the error prefix, so the calls do not
    // loop.
    if (line_open)
        write("\n", 1);
}

}  // namespace tonecast
