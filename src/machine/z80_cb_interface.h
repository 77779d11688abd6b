#pragma once

#include <cstdint>

namespace tonecast {

// The client through which the Z80 reaches memory and I/O ports.
class Z80CbInterface {
public:
    virtual ~Z80CbInterface();
    virtual std::uint8_t read_memory(std::uint16_t address) = 0;
    virtual void write_memory(std::uint16_t address, std::uint8_t value) = 0;
    // port is the full 16-bit address the Z80 puts on its address bus.
    virtual std::uint8_t read_port(std::uint16_t port) = 0;
    virtual void write_port(std::uint16_t port, std::uint8_t value) = 0;
};

}  // namespace tonecast
