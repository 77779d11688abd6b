/*
 * Formats a failure's message and the caller's ending into a single print call.
 */
#include "common/conversion_error.h"

#include "common/message_sink.h"

namespace tonecast {

void print_error(MessageSink& messages, const ConversionError& error, const char* ending)
{
    messages.print("Error: %s%s", error.message.c_str(), ending);
}

}  // namespace tonecast
