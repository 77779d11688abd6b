/*
 * Gives the Z80 core a memory and a set of ports that a test can fill and inspect directly. The
 * core's callbacks count memory accesses and log port traffic, while load writes the array itself
 * and leaves no trace in the counters. Nothing here clears itself, so a test that reuses a bus
 * must reset the memory, log, queue and queue position.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "machine/z80_cb_interface.h"

namespace tonecast {

// A flat 64 KB machine for the Z80 tests. Port reads return queued values
// (then the port's high byte); every port access is logged.
class Z80TestBus : public Z80CbInterface {
public:
    struct PortAccess {
        std::uint16_t port;
        std::uint8_t value;
        bool write;
    };

    Z80TestBus() { std::memset(memory, 0, sizeof(memory)); }

    std::uint8_t read_memory(std::uint16_t address) override
    {
        ++memory_reads;
        return memory[address];
    }

    void write_memory(std::uint16_t address, std::uint8_t value) override
    {
        ++memory_writes;
        memory[address] = value;
    }

    std::uint8_t read_port(std::uint16_t port) override
    {
        // The value used once the queue is empty: a read of port 0x12FE gives 0x12.
        std::uint8_t value = static_cast<std::uint8_t>(port >> 8);
        if (next_input < inputs.size()) {
            value = inputs[next_input++];
        }
        ports.push_back({port, value, false});
        return value;
    }

    void write_port(std::uint16_t port, std::uint8_t value) override
    {
        ports.push_back({port, value, true});
    }

    void load(std::uint16_t address, const std::vector<std::uint8_t>& bytes)
    {
        for (std::uint8_t b : bytes) {
            // The address is 16 bits wide, so loading past 0xFFFF goes on at 0x0000.
            memory[address++] = b;
        }
    }

    std::uint8_t memory[65536];
    std::vector<std::uint8_t> inputs;
    std::size_t next_input = 0;
    std::vector<PortAccess> ports;
    long memory_reads = 0;
    long memory_writes = 0;
};

}  // namespace tonecast
