/*
 * Owns one register record and passes it to the core's functions for reset and interrupts.
 * Construction zeroes the record, sets a default message sink and resets the core. The register
 * accessors return pointers into that same record, so a write through them changes the live state.
 */
#include "machine/z80_wrapper.h"

#include <cstddef>

#include "common/message_sink.h"
#include "machine/z80_core.h"
#include "machine/z80_ops.h"

namespace tonecast {

Z80Wrapper::Z80Wrapper()
    : registers()
{
    registers.r = 0;
    registers.report_bad_opcodes = 1;
    registers.user_value = reinterpret_cast<std::uintptr_t>(this);
    registers.messages = &MessageSink::standard_output();
    z80_reset(&registers);
}

Z80Wrapper::~Z80Wrapper() = default;

void Z80Wrapper::set_callback(Z80CbInterface* client)
{
    // Null from construction until this call, so a client must be set before running code that
    // uses the bus.
    registers.bus = client;
}

void Z80Wrapper::set_message_sink(MessageSink* sink)
{
    registers.messages = sink ? sink : &MessageSink::standard_output();
}

void Z80Wrapper::reset()
{
    z80_reset(&registers);
}

void Z80Wrapper::interrupt(std::uint8_t vector)
{
    z80_interrupt(&registers, vector);
}

std::uint8_t* Z80Wrapper::reg_8(int index)
{
    std::uint16_t* pairs[8] = {&registers.af, &registers.bc, &registers.de, &registers.hl,
                               &registers.af_alt, &registers.bc_alt, &registers.de_alt, &registers.hl_alt};
    if (index >= A && index <= L_ALT) {
        // Each pair gives two entries, high byte (A, B, D, H) first, in the
        // core's byte order.
        std::uint16_t& pair = *pairs[index / 2];
        // Index 11 (C_ALT) gives pair 11 / 2 = 5, bc_alt, and being odd selects its low byte.
        return (index & 1) ? &z80::lo(pair) : &z80::hi(pair);
    }
    switch (index) {
    case IFF: return &registers.iff;
    case I: return &registers.i;
    case R: return &registers.r;
    default: return nullptr;
    }
}

std::uint16_t* Z80Wrapper::reg_16(int index)
{
    // The order must match Z80Reg16, whose values index this table directly: AF_ALT is 8, after SP
    // at 7.
    std::uint16_t* pairs[12] = {&registers.af, &registers.bc, &registers.de, &registers.hl,
                                &registers.ix, &registers.iy, &registers.pc, &registers.sp,
                                &registers.af_alt, &registers.bc_alt, &registers.de_alt,
                                &registers.hl_alt};
    if (index < 0 || index >= 12) {
        return nullptr;
    }
    return pairs[index];
}

}  // namespace tonecast
