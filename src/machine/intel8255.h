#pragma once

#include <cstdint>

namespace tonecast {

class Ay38910;

// The part of the CPC's 8255 parallel interface that carries the sound chip:
// port A is the chip's data bus, port C bits 7 (BDIR) and 6 (BC1) its bus
// control. A register select or write happens when the bus returns to
// inactive, with the byte port A holds at that moment.
class Intel8255 {
public:
    explicit Intel8255(Ay38910& chip);
    virtual ~Intel8255();

    // Bus and output latch back to 0; the input latch keeps its last value.
    void reset();
    void write_port_a(int value) { port_a_out = static_cast<uint8_t>(value); }
    int read_port_a() const { return port_a_in; }
    void write_port_c(int value);

private:
    static constexpr uint8_t bus_inactive = 0x00;
    static constexpr uint8_t bus_read = 0x40;
    static constexpr uint8_t bus_write = 0x80;
    static constexpr uint8_t bus_latch_address = 0xC0;

    Ay38910* chip;
    uint8_t bus_function = 0;
    uint8_t port_a_out = 0;
    uint8_t port_a_in = 0;
};

}  // namespace tonecast
