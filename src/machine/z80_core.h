#pragma once

#include <cstdint>

#include "machine/z80_registers.h"

namespace tonecast {

// The Z80 instruction-set core. It keeps all state in the register record and
// reaches memory and ports only through the functions of z80_callbacks.h,
// which call the record's bus: cores with their own records share nothing.

// Power-on state: every pair 0 except SP = 0xF000, I = 0, interrupts off, mode 0.
// R and the bus are left alone. No memory or port access.
void z80_reset(Z80Registers* regs);

// Executes exactly one instruction (a prefixed form counts as one) and returns
// its T-states. HALT takes 4 and leaves PC on the HALT. An EI executed with
// IFF1 clear sets ei_delay, which z80_execute consumes.
int z80_step(Z80Registers* regs);

// Runs instructions while the budget is positive; an EI executed with IFF1 clear
// also runs the instruction after it. HALT ends the call with the counter at 0.
// Returns the counter's final value (zero or negative). Inline: the wrapper
// calls it once per instruction.
inline int z80_execute(Z80Registers* regs, int cycles)
{
    int left = cycles;
    for (;;) {
        left -= z80_step(regs);
        if (regs->iff & kZ80Halted) {
            left = 0;
            break;
        }
        if (regs->ei_delay) {
            // No interrupt between EI and the next instruction: run it now.
            regs->ei_delay = 0;
            continue;
        }
        if (left <= 0) {
            break;
        }
    }
    regs->cycles = left;
    return left;
}

// Presents a maskable interrupt with vector on the data bus. No T-states counted.
void z80_interrupt(Z80Registers* regs, std::uint8_t vector);

}  // namespace tonecast
