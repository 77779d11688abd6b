/*
 * Turns port writes into sound-chip accesses: port A's byte waits in a latch until a change of
 * port C's top two bits passes it to the chip or fetches one back.
 */
#include "machine/intel8255.h"

#include "sound/ay38910.h"

namespace tonecast {

Intel8255::Intel8255(Ay38910& sound_chip) : chip(&sound_chip) {}

Intel8255::~Intel8255() = default;

void Intel8255::reset()
{
    bus_function = bus_inactive;
    port_a_out = 0;
}

void Intel8255::write_port_c(int value)
{
    const uint8_t function = static_cast<uint8_t>(value & 0xC0);
    if (bus_function == bus_write && function == bus_inactive)
        chip->write_register(port_a_out);
    else if (bus_function == bus_latch_address && function == bus_inactive)
        chip->select_register(port_a_out & 0x0F);
    else if (function == bus_read)
        port_a_in = static_cast<uint8_t>(chip->read_register());
    bus_function = function;
}

}  // namespace tonecast
