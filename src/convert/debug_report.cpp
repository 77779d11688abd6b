/*
 * Prints the recorded accesses as up to three lists, leaving out a list that has no entries,
 * heading included.
 */
#include "convert/debug_report.h"

#include <cstdint>

#include "common/message_sink.h"
#include "machine/debug_info.h"

namespace tonecast {

namespace {

// The two member pointers choose which record is listed, so one loop serves both written and read
// ports; is_listed is asked first, and the PC is fetched just for ports it accepts.
void print_port_list(MessageSink& messages, const DebugInfo& debug, bool (DebugInfo::*is_listed)(int) const,
                     uint16_t (DebugInfo::*pc_of)(int) const)
{
    for (int port = 0; port < 256; ++port)
        if ((debug.*is_listed)(port))
            messages.print("   #%02X, PC = #%04X\n", port, (debug.*pc_of)(port));
}

}  // namespace

void print_debug_report(const DebugInfo& debug, MessageSink& messages)
{
    if (!debug.is_enabled())
        return;
    if (debug.has_uninit_reads()) {
        messages.print("List of addresses read but not initialised:\n");
        // The counter is an int because a 16-bit one would wrap to 0 after 65535 and the loop
        // would not end.
        for (int address = 0; address < 65536; ++address)
            if (debug.is_uninit_read(address))
                messages.print("   #%04X, PC = #%04X\n", address, debug.get_uninit_read_pc(address));
        messages.print("End of address list.\n");
    }
    if (debug.has_port_writes()) {
        messages.print("List of unexpected written ports:\n");
        print_port_list(messages, debug, &DebugInfo::is_port_written, &DebugInfo::get_port_write_pc);
        messages.print("End of written port list.\n");
    }
    if (debug.has_port_reads()) {
        messages.print("List of read ports:\n");
        print_port_list(messages, debug, &DebugInfo::is_port_read, &DebugInfo::get_port_read_pc);
        messages.print("End of unexpected read port list.\n");
    }
}

}  // namespace tonecast
