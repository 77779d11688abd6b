/*
 * Keeps the first PC per address or port, with -1 for an empty entry, and raises the matching
 * summary flag when an entry is first filled.
 */
#include "machine/debug_info.h"

namespace tonecast {

DebugInfo::DebugInfo() : enabled(false), port_read_allowed(true)
{
    reset();
}

DebugInfo::~DebugInfo() = default;

// Leaves enabled and port_read_allowed as they are, so these settings outlive a reset.
void DebugInfo::reset()
{
    written.fill(false);
    uninit_read_pc.fill(-1);
    port_write_pc.fill(-1);
    port_read_pc.fill(-1);
    any_uninit_read = false;
    any_port_write = false;
    any_port_read = false;
}

void DebugInfo::note_uninit_read(int address, int pc)
{
    int32_t& entry = uninit_read_pc[address & 0xFFFF];
    if (entry == -1) {
        // The mask keeps a stored PC within 0 to 0xFFFF, never equal to the empty mark.
        entry = pc & 0xFFFF;
        any_uninit_read = true;
    }
}

void DebugInfo::note_port_write(int port, int pc)
{
    int32_t& entry = port_write_pc[port & 0xFF];
    if (entry == -1) {
        entry = pc & 0xFFFF;
        any_port_write = true;
    }
}

void DebugInfo::note_port_read(int port, int pc)
{
    int32_t& entry = port_read_pc[port & 0xFF];
    if (entry == -1) {
        entry = pc & 0xFFFF;
        any_port_read = true;
    }
}

}  // namespace tonecast
