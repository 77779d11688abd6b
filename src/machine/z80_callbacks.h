#pragma once

#include <cstdint>

#include "machine/z80_cb_interface.h"
#include "machine/z80_registers.h"

namespace tonecast {

// The core's four ways out, through the client in the register record, so
// that each Z80 reaches its own machine. Inline, because the core calls them
// for every byte.
inline std::uint8_t z80_read_memory(Z80Registers& r, std::uint16_t address)
{
    if (r.ram)
        return r.ram[address];
    return r.bus->read_memory(address);
}

inline void z80_write_memory(Z80Registers& r, std::uint16_t address, std::uint8_t value)
{
    if (r.ram) {
        r.ram[address] = value;
        return;
    }
    r.bus->write_memory(address, value);
}

inline std::uint8_t z80_read_port(Z80Registers& r, std::uint16_t port)
{
    return r.bus->read_port(port);
}

inline void z80_write_port(Z80Registers& r, std::uint16_t port, std::uint8_t value)
{
    r.bus->write_port(port, value);
}

// Hook for the reserved opcode ED FE.
void z80_patch(Z80Registers* registers);

}  // namespace tonecast
