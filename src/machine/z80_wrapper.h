#pragma once

#include <cstdint>

#include "machine/z80_cb_interface.h"
#include "machine/z80_core.h"
#include "machine/z80_registers.h"

namespace tonecast {

// Indices for Z80Wrapper::reg_8. The 8-bit entries alias the bytes of the pairs.
enum Z80Reg8 : int {
    A = 0, F, B, C, D, E, H, L,
    A_ALT, F_ALT, B_ALT, C_ALT, D_ALT, E_ALT, H_ALT, L_ALT,
    IFF, I, R,
};

// Indices for Z80Wrapper::reg_16.
enum Z80Reg16 : int {
    AF = 0, BC, DE, HL, IX, IY, PC, SP,
    AF_ALT, BC_ALT, DE_ALT, HL_ALT,
};

class MessageSink;

// Binds the Z80 core to a Z80CbInterface client: the core's callbacks reach
// the client through the bus of this wrapper's own register record, so any
// number of wrappers may run at once, each on its own thread.
class Z80Wrapper {
public:
    Z80Wrapper();
    virtual ~Z80Wrapper();

    void set_callback(Z80CbInterface* client);
    // Where reports of unrecognised instructions go (standard output unless given).
    void set_message_sink(MessageSink* sink);
    // Plain RAM that the core may read and write directly instead of calling
    // the client's memory operations; nullptr goes back to the callbacks.
    void set_direct_memory(std::uint8_t* ram) { registers.ram = ram; }
    void reset();
    // One instruction step (EI with the instruction after it); returns the
    // T-states consumed. While halted it consumes the T-states up to cycles.
    // Inline: the machine calls it once per instruction.
    int run(int cycles)
    {
        const int t = 1 - z80_execute(&registers, 1);
        if ((registers.iff & kZ80Halted) && cycles > 0) {
            // Halted: time runs on to the caller's next event in one go.
            return ((cycles - 1) / t + 1) * t;
        }
        return t;
    }
    void interrupt(std::uint8_t vector);
    std::uint8_t* reg_8(int index);
    std::uint16_t* reg_16(int index);

private:
    Z80Registers registers;
};

}  // namespace tonecast
