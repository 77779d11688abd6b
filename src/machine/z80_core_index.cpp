// The DD and FD pages (IX and IY in place of HL, H and L) and DD CB / FD CB.

#include "machine/z80_ops.h"

namespace tonecast {

namespace z80 {
namespace {

// DD CB d op / FD CB d op. Neither d nor op is an opcode fetch, so R does not count them.
int exec_index_cb(Z80Registers& r, std::uint16_t xy)
{
    const std::uint16_t address = fetch_indexed(r, xy);
    const std::uint8_t op = fetch8(r);
    const unsigned y = (op >> 3) & 7;
    const unsigned z = op & 7;
    const std::uint8_t v = read8(r, address);
    std::uint8_t res;
    switch (op >> 6) {
    case 0: res = rotate(r, y, v); break;
    case 1: bit_test(r, y, v, static_cast<std::uint8_t>(address >> 8)); return 20;
    case 2: res = static_cast<std::uint8_t>(v & ~(1u << y)); break;
    default: res = static_cast<std::uint8_t>(v | (1u << y)); break;
    }
    write8(r, address, res);
    if (z != 6) {
        // The undocumented forms also copy the result into a register (H and L, not the index halves).
        reg8(r, z) = res;
    }
    return 23;
}

Z80_ALWAYS_INLINE int index_page(Z80Registers& r, std::uint16_t& xy, std::uint8_t op)
{
    switch (op) {
    case 0x09: add16(r, xy, r.bc); return 15;
    case 0x19: add16(r, xy, r.de); return 15;
    case 0x29: add16(r, xy, xy); return 15;
    case 0x39: add16(r, xy, r.sp); return 15;
    case 0x21: xy = fetch16(r); return 14;
    case 0x22: {
        const std::uint16_t address = fetch16(r);
        write16(r, address, xy);
        r.memptr = static_cast<std::uint16_t>(address + 1);
        return 20;
    }
    case 0x2A: {
        const std::uint16_t address = fetch16(r);
        xy = read16(r, address);
        r.memptr = static_cast<std::uint16_t>(address + 1);
        return 20;
    }
    case 0x23: ++xy; return 10;
    case 0x2B: --xy; return 10;
    case 0x24: hi(xy) = inc8(r, hi(xy)); return 8;
    case 0x2C: lo(xy) = inc8(r, lo(xy)); return 8;
    case 0x25: hi(xy) = dec8(r, hi(xy)); return 8;
    case 0x2D: lo(xy) = dec8(r, lo(xy)); return 8;
    case 0x26: hi(xy) = fetch8(r); return 11;
    case 0x2E: lo(xy) = fetch8(r); return 11;
    case 0x34: {
        const std::uint16_t address = fetch_indexed(r, xy);
        write8(r, address, inc8(r, read8(r, address)));
        return 23;
    }
    case 0x35: {
        const std::uint16_t address = fetch_indexed(r, xy);
        write8(r, address, dec8(r, read8(r, address)));
        return 23;
    }
    case 0x36: {
        const std::uint16_t address = fetch_indexed(r, xy);
        write8(r, address, fetch8(r));
        return 19;
    }
    case 0x46: case 0x4E: case 0x56: case 0x5E: case 0x66: case 0x6E: case 0x7E: {
        const std::uint16_t address = fetch_indexed(r, xy);
        reg8(r, (op >> 3) & 7) = read8(r, address);
        return 19;
    }
    case 0x70: case 0x71: case 0x72: case 0x73: case 0x74: case 0x75: case 0x77: {
        const std::uint16_t address = fetch_indexed(r, xy);
        write8(r, address, reg8(r, op & 7));
        return 19;
    }
    case 0x86: case 0x8E: case 0x96: case 0x9E: case 0xA6: case 0xAE: case 0xB6: case 0xBE: {
        const std::uint16_t address = fetch_indexed(r, xy);
        alu8(r, (op >> 3) & 7, read8(r, address));
        return 19;
    }
    case 0xCB: return exec_index_cb(r, xy);
    case 0xE1: xy = pop16(r); return 14;
    case 0xE5: push16(r, xy); return 15;
    case 0xE3: {
        const std::uint16_t value = read16(r, r.sp);
        write8(r, static_cast<std::uint16_t>(r.sp + 1), hi(xy));
        write8(r, r.sp, lo(xy));
        xy = value;
        r.memptr = value;
        return 23;
    }
    case 0xE9: r.pc = xy; return 8;
    case 0xF9: r.sp = xy; return 10;
    case 0xDD:
    case 0xFD:
        // A second prefix takes over: this one ends as a 4 T-state step and the
        // next step fetches the other prefix again. Handling them one per step
        // keeps a run of prefixes from holding the core forever.
        r.pc = static_cast<std::uint16_t>(r.pc - 1);
        r.r = static_cast<std::uint8_t>((r.r & 0x80) | ((r.r - 1) & 0x7F));
        return 4;
    case 0xED: return 4 + exec_ed(r);
    default:
        if (op >= 0x40 && op < 0xC0 && op != 0x76) {
            const unsigned src = op & 7;
            if (op < 0x80) {
                reg8(r, xy, (op >> 3) & 7) = reg8(r, xy, src);
            } else {
                alu8(r, (op >> 3) & 7, reg8(r, xy, src));
            }
            return 8;
        }
        // The prefix changes nothing here: it costs 4 T-states and the
        // instruction runs as it would without it.
        return 4 + exec_main(r, op);
    }
}

struct IndexPage {
    using Handler = int (*)(Z80Registers&, std::uint16_t&);
    template <std::size_t Op>
    static int run(Z80Registers& r, std::uint16_t& xy)
    {
        return index_page(r, xy, static_cast<std::uint8_t>(Op));
    }
};

}  // namespace

int exec_index(Z80Registers& r, std::uint16_t& xy)
{
    return kHandlers<IndexPage>[fetch_opcode(r)](r, xy);
}

}  // namespace z80

}  // namespace tonecast
