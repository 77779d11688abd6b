#pragma once

#include <cstdint>

namespace tonecast {

// The I/O ports by which players reach the sound hardware of each machine.
namespace ports {

// The CPC decodes only the upper byte: the 8255's port A carries the chip's
// data bus, its port C the chip's bus-control lines.
constexpr int cpc_port_a_high = 0xF4;
constexpr int cpc_port_c_high = 0xF6;
// The Spectrum's ULA port as players write it, and its speaker bit.
constexpr int speaker_port_low = 0xFE;
constexpr uint8_t speaker_bit = 0x10;

// The Spectrum decodes A15, A14 and A1 for the sound chip.
constexpr bool is_zx_select(int port) { return (port & 0xC002) == 0xC000; }
constexpr bool is_zx_write(int port) { return (port & 0xC002) == 0x8000; }
constexpr bool is_zx_chip(int port) { return is_zx_select(port) || is_zx_write(port); }
constexpr bool is_cpc_chip(int port)
{
    return (port >> 8) == cpc_port_a_high || (port >> 8) == cpc_port_c_high;
}
constexpr bool is_speaker(int port) { return (port & 0xFF) == speaker_port_low; }

// TurboSound: these values written to the register-select port choose the
// second or the first chip instead of a register.
constexpr uint8_t turbosound_second = 0xFE;
constexpr uint8_t turbosound_first = 0xFF;

// The SAM Coupé's SAA1099: low byte #FF, A8 set for the register select
// (#01FF), clear for the data (#00FF). Detection takes only those two ports
// as written (the high byte is B of OUT (C),r), so that another machine's
// write to some #xxFF port is no evidence of a SAM.
constexpr int sam_chip_low = 0xFF;
constexpr bool is_sam_port(int port) { return (port & 0xFF) == sam_chip_low; }
constexpr bool is_sam_select(int port) { return is_sam_port(port) && (port & 0x100) != 0; }
constexpr bool is_sam_chip(int port) { return port == 0x01FF || port == 0x00FF; }

}  // namespace ports

}  // namespace tonecast
