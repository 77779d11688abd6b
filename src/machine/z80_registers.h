#pragma once

#include <cstdint>

namespace tonecast {

class MessageSink;
class Z80CbInterface;

// Bits of Z80Registers::iff, the interrupt state byte.
constexpr std::uint8_t kZ80Iff1 = 0x01;
constexpr std::uint8_t kZ80Im1 = 0x02;
constexpr std::uint8_t kZ80Im2 = 0x04;
constexpr std::uint8_t kZ80Iff2 = 0x08;
constexpr std::uint8_t kZ80EiSeen = 0x20;
constexpr std::uint8_t kZ80Halted = 0x80;

// All state of one Z80. The twelve pairs come first, in this order, each
// stored in host order (low byte first on the little-endian hosts we build for).
struct Z80Registers {
    std::uint16_t af, bc, de, hl, ix, iy, pc, sp;
    std::uint16_t af_alt, bc_alt, de_alt, hl_alt;
    std::uint8_t iff;
    std::uint8_t i;
    std::uint8_t r;
    // Flags written by the last instruction, 0 when it wrote none; SCF and CCF
    // take bits 5 and 3 from it.
    std::uint8_t q;
    std::uint8_t last_q;  // q as the current instruction found it
    std::uint16_t memptr;
    // T-state budget of the running z80_execute; negative or zero when it ends.
    int cycles;
    // Set by an EI executed with IFF1 clear: the next instruction runs in the same step.
    std::uint8_t ei_delay;
    std::uint8_t report_bad_opcodes;
    std::uintptr_t user_value;
    // Memory and ports of this Z80's machine; z80_reset leaves it alone.
    Z80CbInterface* bus;
    // When set, the machine's 64 KB of plain RAM, read and written in place
    // of the bus's memory callbacks (which then would only do the same).
    std::uint8_t* ram;
    // Where the report of an unrecognised instruction goes; null: standard output.
    MessageSink* messages;
    // One bit per address: unrecognised ED opcodes already reported since the last reset.
    std::uint8_t reported[65536 / 8];
};

}  // namespace tonecast
