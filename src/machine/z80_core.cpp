/*
 * Executes Z80 instructions one at a time on a register record and returns the T-states each took.
 * A step fetches an opcode and jumps through a handler table whose entries are instances of one
 * big switch; the CB, ED, DD and FD prefixes pass control on to their own pages. Memory and ports
 * are reached through the record too, so several CPUs can run side by side. Reset the record
 * before the first step, and raise interrupts between steps, when PC stands at an instruction
 * boundary.
 */
#include "machine/z80_core.h"

#include <cstring>

#include "machine/z80_ops.h"

namespace tonecast {

namespace z80 {
namespace {

// The unprefixed page.
Z80_ALWAYS_INLINE int exec_main_page(Z80Registers& r, std::uint8_t op)
{
    // The value returned is the instruction's length in T-states, which for conditional
    // instructions depends on whether the branch was taken. Only SCF and CCF use last_q.
    const std::uint8_t last_q = r.last_q;
    // Both names refer to the halves of AF itself, so assigning to a changes the register at once,
    // and f still holds the old flags while the arguments of set_flags are worked out.
    std::uint8_t& a = hi(r.af);
    std::uint8_t& f = lo(r.af);
    switch (op) {
    case 0x00: return 4;
    case 0x01: r.bc = fetch16(r); return 10;
    case 0x11: r.de = fetch16(r); return 10;
    case 0x21: r.hl = fetch16(r); return 10;
    case 0x31: r.sp = fetch16(r); return 10;
    case 0x02:
    case 0x12: {
        const std::uint16_t address = op == 0x02 ? r.bc : r.de;
        write8(r, address, a);
        // After a store from A, memptr takes A as its high byte, and the low byte wraps on its
        // own: address 0x12FF with A = 0x34 gives 0x3400. The loads below simply keep address + 1.
        r.memptr = static_cast<std::uint16_t>(((address + 1) & 0xFF) | (a << 8));
        return 7;
    }
    case 0x0A:
    case 0x1A: {
        const std::uint16_t address = op == 0x0A ? r.bc : r.de;
        a = read8(r, address);
        r.memptr = static_cast<std::uint16_t>(address + 1);
        return 7;
    }
    case 0x03: ++r.bc; return 6;
    case 0x13: ++r.de; return 6;
    case 0x23: ++r.hl; return 6;
    case 0x33: ++r.sp; return 6;
    case 0x0B: --r.bc; return 6;
    case 0x1B: --r.de; return 6;
    case 0x2B: --r.hl; return 6;
    case 0x3B: --r.sp; return 6;
    case 0x04: case 0x0C: case 0x14: case 0x1C: case 0x24: case 0x2C: case 0x3C: {
        // These opcodes lie below 0x40, so the shift alone gives the register number without a
        // mask: 0x3C >> 3 is 7, which is A. Number 6 would mean (HL) and has its own cases, 0x34
        // and 0x35.
        std::uint8_t& reg = reg8(r, op >> 3);
        reg = inc8(r, reg);
        return 4;
    }
    case 0x05: case 0x0D: case 0x15: case 0x1D: case 0x25: case 0x2D: case 0x3D: {
        std::uint8_t& reg = reg8(r, op >> 3);
        reg = dec8(r, reg);
        return 4;
    }
    case 0x06: case 0x0E: case 0x16: case 0x1E: case 0x26: case 0x2E: case 0x3E:
        reg8(r, op >> 3) = fetch8(r);
        return 7;
    case 0x34: write8(r, r.hl, inc8(r, read8(r, r.hl))); return 11;
    case 0x35: write8(r, r.hl, dec8(r, read8(r, r.hl))); return 11;
    case 0x36: write8(r, r.hl, fetch8(r)); return 10;
    case 0x07:
        a = static_cast<std::uint8_t>((a << 1) | (a >> 7));
        // The old bit 7 has arrived in bit 0, which is also the carry's place, so the carry is
        // read from the result: 0x81 becomes 0x03 with carry set.
        set_flags(r, (f & (kS | kZ | kPV)) | (a & (kXY | kC)));
        return 4;
    case 0x0F: {
        const unsigned carry = a & 1;
        a = static_cast<std::uint8_t>((a >> 1) | (carry << 7));
        set_flags(r, (f & (kS | kZ | kPV)) | (a & kXY) | carry);
        return 4;
    }
    case 0x17: {
        // The bit that falls out must be saved before A changes, since the old carry takes the
        // place at the other end.
        const unsigned carry = a >> 7;
        a = static_cast<std::uint8_t>((a << 1) | (f & kC));
        set_flags(r, (f & (kS | kZ | kPV)) | (a & kXY) | carry);
        return 4;
    }
    case 0x1F: {
        const unsigned carry = a & 1;
        a = static_cast<std::uint8_t>((a >> 1) | ((f & kC) << 7));
        set_flags(r, (f & (kS | kZ | kPV)) | (a & kXY) | carry);
        return 4;
    }
    case 0x08: {
        const std::uint16_t t = r.af;
        r.af = r.af_alt;
        r.af_alt = t;
        return 4;
    }
    case 0x09: add16(r, r.hl, r.bc); return 11;
    case 0x19: add16(r, r.hl, r.de); return 11;
    case 0x29: add16(r, r.hl, r.hl); return 11;
    case 0x39: add16(r, r.hl, r.sp); return 11;
    case 0x10: {
        const auto d = static_cast<std::int8_t>(fetch8(r));
        std::uint8_t& b = hi(r.bc);
        // B is decremented before the test, so a loop entered with B = 0 runs 256 times. The flags
        // are left alone.
        if (--b != 0) {
            r.pc = static_cast<std::uint16_t>(r.pc + d);
            r.memptr = r.pc;
            return 13;
        }
        return 8;
    }
    case 0x18: {
        const auto d = static_cast<std::int8_t>(fetch8(r));
        // The displacement counts from the address after the operand, so -2 jumps back to the
        // instruction itself.
        r.pc = static_cast<std::uint16_t>(r.pc + d);
        r.memptr = r.pc;
        return 12;
    }
    case 0x20: case 0x28: case 0x30: case 0x38: {
        const auto d = static_cast<std::int8_t>(fetch8(r));
        // Only the first four conditions exist for JR; the mask drops the opcode's bit 5, so 0x20
        // gives 0 and 0x38 gives 3.
        if (condition(r, (op >> 3) & 3)) {
            r.pc = static_cast<std::uint16_t>(r.pc + d);
            r.memptr = r.pc;
            return 12;
        }
        return 7;
    }
    case 0x22: {
        const std::uint16_t address = fetch16(r);
        write16(r, address, r.hl);
        r.memptr = static_cast<std::uint16_t>(address + 1);
        return 16;
    }
    case 0x2A: {
        const std::uint16_t address = fetch16(r);
        r.hl = read16(r, address);
        r.memptr = static_cast<std::uint16_t>(address + 1);
        return 16;
    }
    case 0x32: {
        const std::uint16_t address = fetch16(r);
        write8(r, address, a);
        r.memptr = static_cast<std::uint16_t>(((address + 1) & 0xFF) | (a << 8));
        return 13;
    }
    case 0x3A: {
        const std::uint16_t address = fetch16(r);
        a = read8(r, address);
        r.memptr = static_cast<std::uint16_t>(address + 1);
        return 13;
    }
    case 0x27: {
        const std::uint8_t old = a;
        unsigned correction = 0;
        unsigned carry = f & kC;
        // The correction and the new carry are decided from the value before adjusting. For
        // example, 0x9A with the flags clear needs 0x06 for its low digit and 0x60 because it
        // exceeds 0x99; adding 0x66 leaves 0x00 with carry set.
        if ((f & kH) || (old & 0x0F) > 9) {
            correction = 0x06;
        }
        if (carry || old > 0x99) {
            correction |= 0x60;
            carry = kC;
        }
        unsigned half;
        // N tells whether the last operation subtracted, and so which way to correct: 0x10 - 0x01
        // leaves 0x0F with half-carry set, and taking off 0x06 gives the decimal 0x09.
        if (f & kN) {
            half = ((f & kH) && (old & 0x0F) < 6) ? kH : 0;
            a = static_cast<std::uint8_t>(old - correction);
        } else {
            half = (old & 0x0F) > 9 ? kH : 0;
            a = static_cast<std::uint8_t>(old + correction);
        }
        set_flags(r, kFlags.sz53p[a] | (f & kN) | half | carry);
        return 4;
    }
    case 0x2F:
        a = static_cast<std::uint8_t>(~a);
        set_flags(r, (f & (kS | kZ | kPV | kC)) | kH | kN | (a & kXY));
        return 4;
    case 0x37:
        // Bits 3 and 5 depend on the previous instruction. If last_q equals F, the XOR cancels and
        // they come from A alone; if last_q is 0, F's own two bits are ORed with A's.
        set_flags(r, (f & (kS | kZ | kPV)) | kC | (((last_q ^ f) | a) & kXY));
        return 4;
    case 0x3F:
        // The old carry is copied into half-carry, four bits up, and the final XOR then inverts
        // the carry itself.
        set_flags(r, ((f & (kS | kZ | kPV | kC)) | ((f & kC) << 4) | (((last_q ^ f) | a) & kXY)) ^ kC);
        return 4;
    case 0x46: case 0x4E: case 0x56: case 0x5E: case 0x66: case 0x6E: case 0x7E:
        reg8(r, (op >> 3) & 7) = read8(r, r.hl);
        return 7;
    case 0x70: case 0x71: case 0x72: case 0x73: case 0x74: case 0x75: case 0x77:
        write8(r, r.hl, reg8(r, op & 7));
        return 7;
    case 0x76:
        // PC stays on the HALT, which executes again until an interrupt.
        r.iff |= kZ80Halted;
        // The fetch had already moved PC past the opcode; z80_interrupt adds the 1 back when it
        // wakes the CPU.
        r.pc = static_cast<std::uint16_t>(r.pc - 1);
        return 4;
    case 0x80: case 0x81: case 0x82: case 0x83: case 0x84: case 0x85: case 0x87:
        add8(r, reg8(r, op & 7), 0);
        return 4;
    case 0x88: case 0x89: case 0x8A: case 0x8B: case 0x8C: case 0x8D: case 0x8F:
        // The carry flag is bit 0, so the masked value serves directly as the 0 or 1 to add.
        add8(r, reg8(r, op & 7), f & kC);
        return 4;
    case 0x90: case 0x91: case 0x92: case 0x93: case 0x94: case 0x95: case 0x97:
        sub8(r, reg8(r, op & 7), 0);
        return 4;
    case 0x98: case 0x99: case 0x9A: case 0x9B: case 0x9C: case 0x9D: case 0x9F:
        sub8(r, reg8(r, op & 7), f & kC);
        return 4;
    case 0xA0: case 0xA1: case 0xA2: case 0xA3: case 0xA4: case 0xA5: case 0xA7:
        and8(r, reg8(r, op & 7));
        return 4;
    case 0xA8: case 0xA9: case 0xAA: case 0xAB: case 0xAC: case 0xAD: case 0xAF:
        xor8(r, reg8(r, op & 7));
        return 4;
    case 0xB0: case 0xB1: case 0xB2: case 0xB3: case 0xB4: case 0xB5: case 0xB7:
        or8(r, reg8(r, op & 7));
        return 4;
    case 0xB8: case 0xB9: case 0xBA: case 0xBB: case 0xBC: case 0xBD: case 0xBF:
        cp8(r, reg8(r, op & 7));
        return 4;
    case 0x86: case 0x8E: case 0x96: case 0x9E: case 0xA6: case 0xAE: case 0xB6: case 0xBE:
        // Bits 3 to 5 of the opcode number the operation in the order of the register groups
        // above: 0x96 gives 2, a subtraction. The immediate forms below use the same numbering.
        alu8(r, (op >> 3) & 7, read8(r, r.hl));
        return 7;
    case 0xC6: case 0xCE: case 0xD6: case 0xDE: case 0xE6: case 0xEE: case 0xF6: case 0xFE:
        alu8(r, (op >> 3) & 7, fetch8(r));
        return 7;
    case 0xC0: case 0xC8: case 0xD0: case 0xD8: case 0xE0: case 0xE8: case 0xF0: case 0xF8:
        if (condition(r, (op >> 3) & 7)) {
            r.pc = pop16(r);
            r.memptr = r.pc;
            return 11;
        }
        return 5;
    case 0xC9:
        r.pc = pop16(r);
        r.memptr = r.pc;
        return 10;
    case 0xC1: r.bc = pop16(r); return 10;
    case 0xD1: r.de = pop16(r); return 10;
    case 0xE1: r.hl = pop16(r); return 10;
    // F is loaded here without set_flags, unlike in the arithmetic cases.
    case 0xF1: r.af = pop16(r); return 10;
    case 0xC5: push16(r, r.bc); return 11;
    case 0xD5: push16(r, r.de); return 11;
    case 0xE5: push16(r, r.hl); return 11;
    case 0xF5: push16(r, r.af); return 11;
    case 0xC2: case 0xCA: case 0xD2: case 0xDA: case 0xE2: case 0xEA: case 0xF2: case 0xFA: {
        // The target is fetched even when the jump is not taken, because PC must move past it, and
        // memptr takes it either way.
        const std::uint16_t target = fetch16(r);
        r.memptr = target;
        if (condition(r, (op >> 3) & 7)) {
            r.pc = target;
        }
        return 10;
    }
    case 0xC3:
        r.pc = fetch16(r);
        r.memptr = r.pc;
        return 10;
    case 0xC4: case 0xCC: case 0xD4: case 0xDC: case 0xE4: case 0xEC: case 0xF4: case 0xFC: {
        const std::uint16_t target = fetch16(r);
        r.memptr = target;
        if (condition(r, (op >> 3) & 7)) {
            // PC is past the operand by now, so a call at 0x8000 pushes 0x8003.
            push16(r, r.pc);
            r.pc = target;
            return 17;
        }
        return 10;
    }
    case 0xCD: {
        const std::uint16_t target = fetch16(r);
        r.memptr = target;
        push16(r, r.pc);
        r.pc = target;
        return 17;
    }
    case 0xC7: case 0xCF: case 0xD7: case 0xDF: case 0xE7: case 0xEF: case 0xF7: case 0xFF:
        push16(r, r.pc);
        // The opcode carries its own target in bits 3 to 5: 0xFF goes to 0x38.
        r.pc = op & 0x38;
        r.memptr = r.pc;
        return 11;
    case 0xCB: return exec_cb(r);
    case 0xED: return exec_ed(r);
    case 0xDD: return exec_index(r, r.ix);
    case 0xFD: return exec_index(r, r.iy);
    case 0xD3: {
        const std::uint8_t n = fetch8(r);
        // A is both the data and the upper half of the port address, which matters to machines
        // that decode the high byte. The client sees the write before this instruction's T-states
        // are returned.
        z80_write_port(r, static_cast<std::uint16_t>((a << 8) | n), a);
        r.memptr = static_cast<std::uint16_t>(((n + 1) & 0xFF) | (a << 8));
        return 11;
    }
    case 0xDB: {
        // The port must be formed before the read replaces A, which supplies its upper half. Here
        // memptr is a full 16-bit increment, whereas OUT wraps the low byte alone.
        const auto port = static_cast<std::uint16_t>((a << 8) | fetch8(r));
        r.memptr = static_cast<std::uint16_t>(port + 1);
        a = z80_read_port(r, port);
        return 11;
    }
    case 0xD9: {
        std::uint16_t t = r.bc;
        r.bc = r.bc_alt;
        r.bc_alt = t;
        t = r.de;
        r.de = r.de_alt;
        r.de_alt = t;
        t = r.hl;
        r.hl = r.hl_alt;
        r.hl_alt = t;
        return 4;
    }
    case 0xE3: {
        // The stack word is read whole before HL overwrites it; SP itself does not move.
        const std::uint16_t value = read16(r, r.sp);
        write8(r, static_cast<std::uint16_t>(r.sp + 1), hi(r.hl));
        write8(r, r.sp, lo(r.hl));
        r.hl = value;
        r.memptr = value;
        return 19;
    }
    case 0xE9: r.pc = r.hl; return 4;
    case 0xEB: {
        const std::uint16_t t = r.de;
        r.de = r.hl;
        r.hl = t;
        return 4;
    }
    case 0xF3: r.iff &= static_cast<std::uint8_t>(~(kZ80Iff1 | kZ80Iff2 | kZ80EiSeen)); return 4;
    case 0xFB:
        // Only an EI that switches interrupts on sets the delay; repeating it while they are
        // enabled does not.
        if (!(r.iff & kZ80Iff1)) {
            r.ei_delay = 1;
        }
        r.iff |= kZ80Iff1 | kZ80Iff2 | kZ80EiSeen;
        return 4;
    case 0xF9: r.sp = r.hl; return 6;
    // LD r,r' between the seven registers.
    case 0x40: case 0x41: case 0x42: case 0x43: case 0x44: case 0x45: case 0x47:
    case 0x48: case 0x49: case 0x4A: case 0x4B: case 0x4C: case 0x4D: case 0x4F:
    case 0x50: case 0x51: case 0x52: case 0x53: case 0x54: case 0x55: case 0x57:
    case 0x58: case 0x59: case 0x5A: case 0x5B: case 0x5C: case 0x5D: case 0x5F:
    case 0x60: case 0x61: case 0x62: case 0x63: case 0x64: case 0x65: case 0x67:
    case 0x68: case 0x69: case 0x6A: case 0x6B: case 0x6C: case 0x6D: case 0x6F:
    case 0x78: case 0x79: case 0x7A: case 0x7B: case 0x7C: case 0x7D: case 0x7F:
        reg8(r, (op >> 3) & 7) = reg8(r, op & 7);
        return 4;
    }
    return 4;  // not reached: every opcode has its case
}

// Supplies the handler table with one function per opcode. Op is a compile-time constant and the
// switch is forced inline, so each handler can shrink to its own case.
struct MainPage {
    using Handler = int (*)(Z80Registers&);
    template <std::size_t Op>
    static int run(Z80Registers& r)
    {
        return exec_main_page(r, static_cast<std::uint8_t>(Op));
    }
};

// Q must move to last_q before it is cleared and before the handler runs, or SCF and CCF could not
// tell what the previous instruction left there.
Z80_ALWAYS_INLINE int step(Z80Registers& r)
{
    r.last_q = r.q;
    r.q = 0;
    return kHandlers<MainPage>[fetch_opcode(r)](r);
}

}  // namespace

// Runs an opcode byte that has already been fetched. It leaves q and last_q as they are, so the
// instruction still counts as part of the current step.
int exec_main(Z80Registers& r, std::uint8_t op)
{
    return kHandlers<MainPage>[op](r);
}

}  // namespace z80

// Leaves the ram and bus pointers alone, so the CPU stays connected to its machine. Clearing iff
// disables interrupts, ends a halt and selects interrupt mode 0 together, as they are bits of one
// byte.
void z80_reset(Z80Registers* regs)
{
    Z80Registers& r = *regs;
    r.af = r.bc = r.de = r.hl = r.ix = r.iy = r.pc = 0;
    r.af_alt = r.bc_alt = r.de_alt = r.hl_alt = 0;
    r.sp = 0xF000;
    r.i = 0;
    r.iff = 0;
    r.q = 0;
    r.last_q = 0;
    r.memptr = 0;
    r.cycles = 0;
    r.ei_delay = 0;
    std::memset(r.reported, 0, sizeof(r.reported));
}

int z80_step(Z80Registers* regs)
{
    return z80::step(*regs);
}

// Does nothing while Iff1 is clear, so a CPU halted with interrupts disabled stays halted. It does
// not look at ei_delay.
void z80_interrupt(Z80Registers* regs, std::uint8_t vector)
{
    Z80Registers& r = *regs;
    if (!(r.iff & kZ80Iff1)) {
        return;
    }
    if (r.iff & kZ80Halted) {
        r.iff &= static_cast<std::uint8_t>(~kZ80Halted);
        // Steps over the HALT on which PC was held, so that the handler returns to the instruction
        // after it.
        r.pc = static_cast<std::uint16_t>(r.pc + 1);
    }
    z80::count_refresh(r);
    z80::push16(r, r.pc);
    r.iff &= static_cast<std::uint8_t>(~(kZ80Iff1 | kZ80Iff2 | kZ80EiSeen));
    r.q = 0;
    if (r.iff & kZ80Im2) {
        // Mode 2 reads the handler's address from a table: I = 0x80 with vector 0xFF takes the
        // word at 0x80FF.
        r.pc = z80::read16(r, static_cast<std::uint16_t>((r.i << 8) | vector));
    } else if (r.iff & kZ80Im1) {
        r.pc = 0x0038;
    } else if ((vector & 0xC7) == 0xC7) {
        r.pc = vector & 0x38;
    }
    r.memptr = r.pc;
}

}  // namespace tonecast
