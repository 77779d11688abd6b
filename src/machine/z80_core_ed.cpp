// The ED page: 16-bit arithmetic with carry, I/O through C, block
// instructions, interrupt modes and the I and R registers.

#include "common/message_sink.h"

#include "machine/z80_ops.h"

namespace tonecast {

namespace z80 {
namespace {

// The sum is kept wider than 16 bits so that bit 16 is the carry; the shifts bring bit 12's carry
// to H and bit 15's overflow to P/V. HL = 7FFF plus 1 gives 8000 with S, H and P/V set and C
// clear.
void adc16(Z80Registers& r, std::uint16_t v)
{
    const unsigned hl = r.hl;
    const unsigned sum = hl + v + (flags(r) & kC);
    const auto res = static_cast<std::uint16_t>(sum);
    r.memptr = static_cast<std::uint16_t>(hl + 1);
    set_flags(r, ((sum >> 16) & kC) | ((res >> 8) & (kS | kXY)) | (res == 0 ? kZ : 0)
                     | (((hl ^ v ^ sum) >> 8) & kH) | (((~(hl ^ v) & (hl ^ sum)) >> 13) & kPV));
    r.hl = res;
}

// A borrow wraps the unsigned difference and so sets bit 16, which becomes C. HL = 0 minus 1 gives
// FFFF with C, H, N and S set, and P/V clear because the operands' signs agree.
void sbc16(Z80Registers& r, std::uint16_t v)
{
    const unsigned hl = r.hl;
    const unsigned diff = hl - v - (flags(r) & kC);
    const auto res = static_cast<std::uint16_t>(diff);
    r.memptr = static_cast<std::uint16_t>(hl + 1);
    set_flags(r, kN | ((diff >> 16) & kC) | ((res >> 8) & (kS | kXY)) | (res == 0 ? kZ : 0)
                     | (((hl ^ v ^ diff) >> 8) & kH) | ((((hl ^ v) & (hl ^ diff)) >> 13) & kPV));
    r.hl = res;
}

// Returns a reference so that the same lookup serves as source and as load target. Index 3 is SP
// here: ED 7B gives (7B >> 4) & 3 = 3.
std::uint16_t& pair_of(Z80Registers& r, unsigned index)
{
    switch (index) {
    case 0: return r.bc;
    case 1: return r.de;
    case 2: return r.hl;
    default: return r.sp;
    }
}

// The table sets P/V for an even number of 1 bits, so a clear bit means odd: 7 gives true, 3 gives
// false.
bool odd_parity(unsigned v)
{
    return (kFlags.sz53p[v & 0xFF] & kPV) == 0;
}

// While a repeating block instruction repeats, bits 5 and 3 show the high
// byte of PC, which then points at the instruction again.
void repeat_xy(Z80Registers& r)
{
    set_flags(r, (flags(r) & ~kXY) | ((r.pc >> 8) & kXY));
}

// LDI and LDD; step is +1 or -1.
void block_load(Z80Registers& r, int step)
{
    const std::uint8_t v = read8(r, r.hl);
    write8(r, r.de, v);
    r.hl = static_cast<std::uint16_t>(r.hl + step);
    r.de = static_cast<std::uint16_t>(r.de + step);
    // BC is tested after this decrement, so starting at 0 wraps to FFFF and a repeating form moves
    // 65536 bytes.
    --r.bc;
    const unsigned n = v + hi(r.af);
    // Bits 3 and 5 are bits 3 and 1 of A plus the byte moved. H and N end up clear.
    set_flags(r, (flags(r) & (kS | kZ | kC)) | (r.bc != 0 ? kPV : 0) | (n & kX) | ((n << 4) & kY));
}

// CPI and CPD; returns whether A matched.
bool block_compare(Z80Registers& r, int step)
{
    const std::uint8_t v = read8(r, r.hl);
    const std::uint8_t a = hi(r.af);
    const auto res = static_cast<std::uint8_t>(a - v);
    r.hl = static_cast<std::uint16_t>(r.hl + step);
    r.memptr = static_cast<std::uint16_t>(r.memptr + step);
    --r.bc;
    const unsigned half = (a ^ v ^ res) & kH;
    // Bits 3 and 5 come from the result less the half borrow. A = 10 against 01 gives 0F with H
    // set, so n = 0E and both bits are set. C keeps its old value.
    const unsigned n = res - (half ? 1 : 0);
    set_flags(r, (flags(r) & kC) | kN | (kFlags.sz53[res] & (kS | kZ)) | half | (r.bc != 0 ? kPV : 0)
                     | (n & kX) | ((n << 4) & kY));
    return res == 0;
}

// Flags shared by INI, IND, OUTI and OUTD; k is the byte plus the adjusted C or L.
void block_io_flags(Z80Registers& r, std::uint8_t v, unsigned k)
{
    // B must already be decremented by the caller, since S, Z and the parity all use the new
    // count.
    const std::uint8_t b = hi(r.bc);
    set_flags(r, kFlags.sz53[b] | ((v & 0x80) ? kN : 0) | (k > 255 ? (kH | kC) : 0)
                     | (kFlags.sz53p[(k & 7) ^ b] & kPV));
}

// INIR, INDR, OTIR and OTDR while repeating: the extra cycles change H and P/V too.
void block_io_repeat_flags(Z80Registers& r, std::uint8_t v)
{
    // Needs PC already moved back by rewind, and flags already set by block_io_flags, because the
    // code below adjusts them.
    repeat_xy(r);
    unsigned f = flags(r);
    const std::uint8_t b = hi(r.bc);
    if (f & kC) {
        // With C set, H is worked out afresh: it tells whether B - 1 would borrow from, or B + 1
        // carry into, the high nibble. B = 20 with byte 80 sets H, and P/V flips because 1F & 7
        // has odd parity.
        f &= ~kH;
        if (v & 0x80) {
            f ^= odd_parity((b - 1) & 7) ? kPV : 0;
            f |= (b & 0x0F) == 0x00 ? kH : 0;
        } else {
            f ^= odd_parity((b + 1) & 7) ? kPV : 0;
            f |= (b & 0x0F) == 0x0F ? kH : 0;
        }
    } else {
        f ^= odd_parity(b & 7) ? kPV : 0;
    }
    set_flags(r, f);
}

std::uint8_t block_in(Z80Registers& r, int step)
{
    // Input puts B on the port address before counting it down, and MEMPTR also uses the old B;
    // block_out does both after the decrement.
    const std::uint8_t v = z80_read_port(r, r.bc);
    r.memptr = static_cast<std::uint16_t>(r.bc + step);
    write8(r, r.hl, v);
    --hi(r.bc);
    r.hl = static_cast<std::uint16_t>(r.hl + step);
    // The cast keeps C + step to 8 bits: C = FF going up counts as 0, so it cannot push k over 255
    // by itself.
    block_io_flags(r, v, v + static_cast<std::uint8_t>(lo(r.bc) + step));
    return v;
}

std::uint8_t block_out(Z80Registers& r, int step)
{
    const std::uint8_t v = read8(r, r.hl);
    --hi(r.bc);
    z80_write_port(r, r.bc, v);
    r.memptr = static_cast<std::uint16_t>(r.bc + step);
    r.hl = static_cast<std::uint16_t>(r.hl + step);
    // Uses L after the step, so HL has to be moved first.
    block_io_flags(r, v, v + lo(r.hl));
    return v;
}

// Puts PC back on the ED byte, so each repetition is a separate step that fetches the opcode again
// and z80_execute can stop between two of them.
void rewind(Z80Registers& r)
{
    r.pc = static_cast<std::uint16_t>(r.pc - 2);
    r.memptr = static_cast<std::uint16_t>(r.pc + 1);
}

void report_unrecognised(Z80Registers& r, std::uint8_t op)
{
    const auto at = static_cast<std::uint16_t>(r.pc - 2);
    // One bit per address: 1235 is bit 5 of byte 246. The bit is set only when a message is
    // printed, so nothing is marked while reporting is off.
    std::uint8_t& seen = r.reported[at >> 3];
    const auto bit = static_cast<std::uint8_t>(1u << (at & 7));
    if (!r.report_bad_opcodes || (seen & bit)) {
        return;
    }
    // Players that run into data may execute such bytes millions of times.
    seen |= bit;
    MessageSink& messages = r.messages ? *r.messages : MessageSink::standard_output();
    messages.print("[Z80 %lX] Unrecognized instruction: ED %02X at PC=%04X\n", static_cast<unsigned long>(r.user_value),
                   op, at);
}

Z80_ALWAYS_INLINE int ed_page(Z80Registers& r, std::uint8_t op)
{
    // A reference into AF: set_flags writes the low byte only, so A keeps its value across flag
    // updates.
    std::uint8_t& a = hi(r.af);
    switch (op) {
    case 0x40: case 0x48: case 0x50: case 0x58: case 0x60: case 0x68: case 0x70: case 0x78: {
        const std::uint8_t v = z80_read_port(r, r.bc);
        // MEMPTR is taken before the register is written, since the target may be B or C.
        r.memptr = static_cast<std::uint16_t>(r.bc + 1);
        set_flags(r, (flags(r) & kC) | kFlags.sz53p[v]);
        // ED 70 sets flags only; its operand field is 6, which reg8 would turn into a write to F.
        if (op != 0x70) {
            reg8(r, (op >> 3) & 7) = v;
        }
        return 12;
    }
    case 0x41: case 0x49: case 0x51: case 0x59: case 0x61: case 0x69: case 0x71: case 0x79:
        // ED 71 puts 0 on the bus, as the NMOS chip does.
        z80_write_port(r, r.bc, op == 0x71 ? 0 : reg8(r, (op >> 3) & 7));
        r.memptr = static_cast<std::uint16_t>(r.bc + 1);
        return 12;
    case 0x42: case 0x52: case 0x62: case 0x72: sbc16(r, pair_of(r, (op >> 4) & 3)); return 15;
    case 0x4A: case 0x5A: case 0x6A: case 0x7A: adc16(r, pair_of(r, (op >> 4) & 3)); return 15;
    case 0x43: case 0x53: case 0x63: case 0x73: {
        const std::uint16_t address = fetch16(r);
        write16(r, address, pair_of(r, (op >> 4) & 3));
        r.memptr = static_cast<std::uint16_t>(address + 1);
        return 20;
    }
    case 0x4B: case 0x5B: case 0x6B: case 0x7B: {
        const std::uint16_t address = fetch16(r);
        pair_of(r, (op >> 4) & 3) = read16(r, address);
        r.memptr = static_cast<std::uint16_t>(address + 1);
        return 20;
    }
    case 0x44: case 0x4C: case 0x54: case 0x5C: case 0x64: case 0x6C: case 0x74: case 0x7C: {
        // sub8 subtracts from A, so A is saved and zeroed to get 0 - A. A = 80 stays 80 with C and
        // P/V set.
        const std::uint8_t v = a;
        a = 0;
        sub8(r, v, 0);
        return 8;
    }
    case 0x45: case 0x4D: case 0x55: case 0x5D: case 0x65: case 0x6D: case 0x75: case 0x7D:
        // RETN and RETI both restore IFF1 from IFF2.
        r.iff = static_cast<std::uint8_t>((r.iff & ~kZ80Iff1) | ((r.iff & kZ80Iff2) ? kZ80Iff1 : 0));
        r.pc = pop16(r);
        r.memptr = r.pc;
        return 14;
    // Mode 0 is both mode bits clear; the cases for modes 1 and 2 clear the other bit so that the
    // two are not set together.
    case 0x46: case 0x4E: case 0x66: case 0x6E: r.iff &= static_cast<std::uint8_t>(~(kZ80Im1 | kZ80Im2)); return 8;
    case 0x56: case 0x76: r.iff = static_cast<std::uint8_t>((r.iff & ~kZ80Im2) | kZ80Im1); return 8;
    case 0x5E: case 0x7E: r.iff = static_cast<std::uint8_t>((r.iff & ~kZ80Im1) | kZ80Im2); return 8;
    case 0x47: r.i = a; return 9;
    // This opcode's fetch was counted before the write, so R holds exactly A afterwards, bit 7
    // included.
    case 0x4F: r.r = a; return 9;
    case 0x57:
    case 0x5F:
        a = op == 0x57 ? r.i : r.r;
        // P/V reports IFF2, which lets a program read the interrupt state.
        set_flags(r, (flags(r) & kC) | kFlags.sz53[a] | ((r.iff & kZ80Iff2) ? kPV : 0));
        return 9;
    // Rotates three nibbles right through A's low half: A = 12 and (HL) = 34 become A = 14 and
    // (HL) = 23.
    case 0x67: {
        const std::uint8_t v = read8(r, r.hl);
        write8(r, r.hl, static_cast<std::uint8_t>((a << 4) | (v >> 4)));
        a = static_cast<std::uint8_t>((a & 0xF0) | (v & 0x0F));
        r.memptr = static_cast<std::uint16_t>(r.hl + 1);
        set_flags(r, (flags(r) & kC) | kFlags.sz53p[a]);
        return 18;
    }
    // The same rotation to the left: A = 12 and (HL) = 34 become A = 13 and (HL) = 42.
    case 0x6F: {
        const std::uint8_t v = read8(r, r.hl);
        write8(r, r.hl, static_cast<std::uint8_t>((v << 4) | (a & 0x0F)));
        a = static_cast<std::uint8_t>((a & 0xF0) | (v >> 4));
        r.memptr = static_cast<std::uint16_t>(r.hl + 1);
        set_flags(r, (flags(r) & kC) | kFlags.sz53p[a]);
        return 18;
    }
    case 0xA0: block_load(r, 1); return 16;
    case 0xA8: block_load(r, -1); return 16;
    case 0xB0:
    case 0xB8:
        block_load(r, op == 0xB0 ? 1 : -1);
        if (r.bc != 0) {
            rewind(r);
            repeat_xy(r);
            return 21;
        }
        return 16;
    case 0xA1: block_compare(r, 1); return 16;
    case 0xA9: block_compare(r, -1); return 16;
    case 0xB1:
    case 0xB9:
        // The comparison stands first so that it runs even when BC reaches 0; a match or BC = 0
        // ends the repeat.
        if (!block_compare(r, op == 0xB1 ? 1 : -1) && r.bc != 0) {
            rewind(r);
            repeat_xy(r);
            return 21;
        }
        return 16;
    case 0xA2: block_in(r, 1); return 16;
    case 0xAA: block_in(r, -1); return 16;
    case 0xA3: block_out(r, 1); return 16;
    case 0xAB: block_out(r, -1); return 16;
    case 0xB2:
    case 0xBA:
    case 0xB3:
    case 0xBB: {
        const int step = (op & 0x08) ? -1 : 1;
        const std::uint8_t v = (op & 1) ? block_out(r, step) : block_in(r, step);
        // B was decremented in the helper, so a start value of 0 gives 256 transfers.
        if (hi(r.bc) != 0) {
            rewind(r);
            block_io_repeat_flags(r, v);
            return 21;
        }
        return 16;
    }
    case 0xFE:
        // PC is already past both bytes when the record is handed over.
        z80_patch(&r);
        return 8;
    default:
        // No function on the chip: it acts as an 8 T-state no-op.
        report_unrecognised(r, op);
        return 8;
    }
}

struct EdPage {
    using Handler = int (*)(Z80Registers&);
    template <std::size_t Op>
    static int run(Z80Registers& r)
    {
        return ed_page(r, static_cast<std::uint8_t>(Op));
    }
};

}  // namespace

// Expects the ED prefix to be consumed already. The DD and FD pages also call it, adding 4
// T-states for their own prefix.
int exec_ed(Z80Registers& r)
{
    return kHandlers<EdPage>[fetch_opcode(r)](r);
}

}  // namespace z80

}  // namespace tonecast
