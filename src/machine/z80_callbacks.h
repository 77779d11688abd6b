#pragma once

#include <cstdint>

#include "machine/z80_cb_interface.h"
#include "machine/z80_registers.h"

// The client of the wrapper that is inside the core; null at any other time.
extern Z80CbInterface* current_callback;

// The core's four ways out. Inline, because the core calls them for every byte.
inline std::uint8_t z80_read_memory(std::uint16_t address)
{
    return current_callback->read_memory(address);
}

inline void z80_write_memory(std::uint16_t address, std::uint8_t value)
{
    current_callback->write_memory(address, value);
}

inline std::uint8_t z80_read_port(std::uint16_t port)
{
    return current_callback->read_port(port);
}

inline void z80_write_port(std::uint16_t port, std::uint8_t value)
{
    current_callback->write_port(port, value);
}

// Hook for the reserved opcode ED FE.
void z80_patch(Z80Registers* registers);
