#pragma once

namespace tonecast {

class DebugInfo;
class MessageSink;

// The report of a debug run: addresses read before anything wrote them and
// the ports used that the machine does not decode. Nothing when the record
// is disabled.
void print_debug_report(const DebugInfo& debug, MessageSink& messages);

}  // namespace tonecast
