// The CB page: rotations, shifts, BIT, RES and SET on registers and (HL).

#include "machine/z80_ops.h"

namespace tonecast {

namespace z80 {

namespace {

// The z == 6 case has to return first, because index 6 of reg8 is F, not memory. CB 7E, for
// example, gives y = 7 and z = 6: BIT 7,(HL), 12 T-states and no write.
Z80_ALWAYS_INLINE int cb_page(Z80Registers& r, std::uint8_t op)
{
    const unsigned y = (op >> 3) & 7;
    const unsigned z = op & 7;
    if (z == 6) {
        const std::uint8_t v = read8(r, r.hl);
        switch (op >> 6) {
        // Nothing on this page updates MEMPTR, so bits 5 and 3 show what an earlier instruction
        // left there.
        case 0: write8(r, r.hl, rotate(r, y, v)); return 15;
        case 1: bit_test(r, y, v, hi(r.memptr)); return 12;
        case 2: write8(r, r.hl, static_cast<std::uint8_t>(v & ~(1u << y))); return 15;
        default: write8(r, r.hl, static_cast<std::uint8_t>(v | (1u << y))); return 15;
        }
    }
    std::uint8_t& reg = reg8(r, z);
    switch (op >> 6) {
    case 0: reg = rotate(r, y, reg); break;
    case 1: bit_test(r, y, reg, reg); break;
    case 2: reg = static_cast<std::uint8_t>(reg & ~(1u << y)); break;
    default: reg = static_cast<std::uint8_t>(reg | (1u << y)); break;
    }
    return 8;
}

struct CbPage {
    using Handler = int (*)(Z80Registers&);
    template <std::size_t Op>
    static int run(Z80Registers& r)
    {
        return cb_page(r, static_cast<std::uint8_t>(Op));
    }
};

}  // namespace

int exec_cb(Z80Registers& r)
{
    // The fetch moves PC past the second byte and counts it in R before the handler runs.
    return kHandlers<CbPage>[fetch_opcode(r)](r);
}

}  // namespace z80

}  // namespace tonecast
