#pragma once

// Building blocks shared by the core's decoders: flag tables, register byte
// access, memory and stack helpers and the arithmetic that sets flags.

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "machine/z80_callbacks.h"
#include "machine/z80_registers.h"

#if defined(__GNUC__)
#define Z80_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define Z80_ALWAYS_INLINE inline
#endif

namespace tonecast {

namespace z80 {

constexpr std::uint8_t kC = 0x01;
constexpr std::uint8_t kN = 0x02;
constexpr std::uint8_t kPV = 0x04;
constexpr std::uint8_t kX = 0x08;
constexpr std::uint8_t kH = 0x10;
constexpr std::uint8_t kY = 0x20;
constexpr std::uint8_t kZ = 0x40;
constexpr std::uint8_t kS = 0x80;
constexpr std::uint8_t kXY = kX | kY;

struct FlagTables {
    std::uint8_t sz53[256];   // S, Z and bits 5, 3 of a result
    std::uint8_t sz53p[256];  // the same with P/V as even parity
    std::uint8_t inc[256];    // INC r by its result, C excluded
    std::uint8_t dec[256];    // DEC r by its result, C excluded
};

constexpr FlagTables make_flag_tables()
{
    FlagTables t{};
    for (int v = 0; v < 256; ++v) {
        std::uint8_t f = static_cast<std::uint8_t>(v & (kS | kXY));
        if (v == 0) {
            f |= kZ;
        }
        int bits = 0;
        for (int b = 0; b < 8; ++b) {
            bits += (v >> b) & 1;
        }
        t.sz53[v] = f;
        t.sz53p[v] = static_cast<std::uint8_t>(f | ((bits & 1) ? 0 : kPV));
        t.inc[v] = static_cast<std::uint8_t>(f | ((v & 0x0F) == 0 ? kH : 0) | (v == 0x80 ? kPV : 0));
        t.dec[v] = static_cast<std::uint8_t>(f | kN | ((v & 0x0F) == 0x0F ? kH : 0) | (v == 0x7F ? kPV : 0));
    }
    return t;
}

inline constexpr FlagTables kFlags = make_flag_tables();

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr int kHiByte = 0;
#else
constexpr int kHiByte = 1;
#endif
constexpr int kLoByte = 1 - kHiByte;

inline std::uint8_t& hi(std::uint16_t& pair)
{
    return reinterpret_cast<std::uint8_t*>(&pair)[kHiByte];
}

inline std::uint8_t& lo(std::uint16_t& pair)
{
    return reinterpret_cast<std::uint8_t*>(&pair)[kLoByte];
}

// Register of a 3-bit operand field: B C D E H L - A (6 is memory, never asked).
inline std::uint8_t& reg8(Z80Registers& r, unsigned index)
{
    static constexpr std::size_t offsets[8] = {
        offsetof(Z80Registers, bc) + kHiByte, offsetof(Z80Registers, bc) + kLoByte,
        offsetof(Z80Registers, de) + kHiByte, offsetof(Z80Registers, de) + kLoByte,
        offsetof(Z80Registers, hl) + kHiByte, offsetof(Z80Registers, hl) + kLoByte,
        offsetof(Z80Registers, af) + kLoByte, offsetof(Z80Registers, af) + kHiByte,
    };
    return reinterpret_cast<std::uint8_t*>(&r)[offsets[index]];
}

// The same with H and L replaced by the halves of an index register.
inline std::uint8_t& reg8(Z80Registers& r, std::uint16_t& xy, unsigned index)
{
    if (index == 4) {
        return hi(xy);
    }
    if (index == 5) {
        return lo(xy);
    }
    return reg8(r, index);
}

inline void set_flags(Z80Registers& r, unsigned f)
{
    lo(r.af) = static_cast<std::uint8_t>(f);
    r.q = static_cast<std::uint8_t>(f);
}

inline std::uint8_t flags(Z80Registers& r)
{
    return lo(r.af);
}

// R counts opcode fetches in its low 7 bits; bit 7 keeps what was written.
inline void count_refresh(Z80Registers& r)
{
    ++r.r;
    if ((r.r & 0x7F) == 0) {
        r.r = static_cast<std::uint8_t>(r.r - 0x80);  // undo the carry into bit 7
    }
}

// PC moves past each byte before the read, so the client sees it already advanced.
inline std::uint8_t fetch_opcode(Z80Registers& r)
{
    const std::uint16_t at = r.pc;
    r.pc = static_cast<std::uint16_t>(at + 1);
    count_refresh(r);
    return z80_read_memory(r, at);
}

inline std::uint8_t fetch8(Z80Registers& r)
{
    const std::uint16_t at = r.pc;
    r.pc = static_cast<std::uint16_t>(at + 1);
    return z80_read_memory(r, at);
}

inline std::uint16_t fetch16(Z80Registers& r)
{
    const std::uint8_t low = fetch8(r);
    const std::uint8_t high = fetch8(r);
    return static_cast<std::uint16_t>(low | (high << 8));
}

// Address of an (IX+d) operand: fetches d.
inline std::uint16_t fetch_indexed(Z80Registers& r, std::uint16_t xy)
{
    const auto d = static_cast<std::int8_t>(fetch8(r));
    const auto address = static_cast<std::uint16_t>(xy + d);
    r.memptr = address;
    return address;
}

inline std::uint8_t read8(Z80Registers& r, std::uint16_t address)
{
    return z80_read_memory(r, address);
}

inline void write8(Z80Registers& r, std::uint16_t address, std::uint8_t value)
{
    z80_write_memory(r, address, value);
}

inline std::uint16_t read16(Z80Registers& r, std::uint16_t address)
{
    const std::uint8_t low = read8(r, address);
    const std::uint8_t high = read8(r, static_cast<std::uint16_t>(address + 1));
    return static_cast<std::uint16_t>(low | (high << 8));
}

inline void write16(Z80Registers& r, std::uint16_t address, std::uint16_t value)
{
    write8(r, address, static_cast<std::uint8_t>(value));
    write8(r, static_cast<std::uint16_t>(address + 1), static_cast<std::uint8_t>(value >> 8));
}

inline void push16(Z80Registers& r, std::uint16_t value)
{
    r.sp = static_cast<std::uint16_t>(r.sp - 1);
    write8(r, r.sp, static_cast<std::uint8_t>(value >> 8));
    r.sp = static_cast<std::uint16_t>(r.sp - 1);
    write8(r, r.sp, static_cast<std::uint8_t>(value));
}

inline std::uint16_t pop16(Z80Registers& r)
{
    const std::uint8_t low = read8(r, r.sp);
    r.sp = static_cast<std::uint16_t>(r.sp + 1);
    const std::uint8_t high = read8(r, r.sp);
    r.sp = static_cast<std::uint16_t>(r.sp + 1);
    return static_cast<std::uint16_t>(low | (high << 8));
}

// Condition field of JP/JR/CALL/RET: NZ Z NC C PO PE P M.
inline bool condition(Z80Registers& r, unsigned cc)
{
    static constexpr std::uint8_t masks[4] = {kZ, kC, kPV, kS};
    const bool set = (flags(r) & masks[cc >> 1]) != 0;
    return (cc & 1) ? set : !set;
}

inline void add8(Z80Registers& r, std::uint8_t v, unsigned carry)
{
    std::uint8_t& a = hi(r.af);
    const unsigned sum = a + v + carry;
    const auto res = static_cast<std::uint8_t>(sum);
    set_flags(r, kFlags.sz53[res] | ((sum >> 8) & kC) | ((a ^ v ^ res) & kH)
                     | (((~(a ^ v) & (a ^ res)) & 0x80) >> 5));
    a = res;
}

inline std::uint8_t sub_flags(std::uint8_t a, std::uint8_t v, unsigned carry, std::uint8_t& res)
{
    const unsigned diff = static_cast<unsigned>(a) - v - carry;
    res = static_cast<std::uint8_t>(diff);
    return static_cast<std::uint8_t>(kN | ((diff >> 8) & kC) | ((a ^ v ^ res) & kH)
                                     | ((((a ^ v) & (a ^ res)) & 0x80) >> 5));
}

inline void sub8(Z80Registers& r, std::uint8_t v, unsigned carry)
{
    std::uint8_t& a = hi(r.af);
    std::uint8_t res;
    const std::uint8_t f = sub_flags(a, v, carry, res);
    set_flags(r, f | kFlags.sz53[res]);
    a = res;
}

// CP takes bits 5 and 3 from the operand, not from the result.
inline void cp8(Z80Registers& r, std::uint8_t v)
{
    std::uint8_t res;
    const std::uint8_t f = sub_flags(hi(r.af), v, 0, res);
    set_flags(r, f | (kFlags.sz53[res] & (kS | kZ)) | (v & kXY));
}

inline void and8(Z80Registers& r, std::uint8_t v)
{
    std::uint8_t& a = hi(r.af);
    a &= v;
    set_flags(r, kFlags.sz53p[a] | kH);
}

inline void xor8(Z80Registers& r, std::uint8_t v)
{
    std::uint8_t& a = hi(r.af);
    a ^= v;
    set_flags(r, kFlags.sz53p[a]);
}

inline void or8(Z80Registers& r, std::uint8_t v)
{
    std::uint8_t& a = hi(r.af);
    a |= v;
    set_flags(r, kFlags.sz53p[a]);
}

// The eight operations of opcodes 0x80-0xBF and their immediate forms.
inline void alu8(Z80Registers& r, unsigned operation, std::uint8_t v)
{
    switch (operation) {
    case 0: add8(r, v, 0); break;
    case 1: add8(r, v, flags(r) & kC); break;
    case 2: sub8(r, v, 0); break;
    case 3: sub8(r, v, flags(r) & kC); break;
    case 4: and8(r, v); break;
    case 5: xor8(r, v); break;
    case 6: or8(r, v); break;
    default: cp8(r, v); break;
    }
}

inline std::uint8_t inc8(Z80Registers& r, std::uint8_t v)
{
    const auto res = static_cast<std::uint8_t>(v + 1);
    set_flags(r, (flags(r) & kC) | kFlags.inc[res]);
    return res;
}

inline std::uint8_t dec8(Z80Registers& r, std::uint8_t v)
{
    const auto res = static_cast<std::uint8_t>(v - 1);
    set_flags(r, (flags(r) & kC) | kFlags.dec[res]);
    return res;
}

// ADD HL,rr and ADD IX,rr.
inline void add16(Z80Registers& r, std::uint16_t& dst, std::uint16_t v)
{
    const unsigned sum = static_cast<unsigned>(dst) + v;
    r.memptr = static_cast<std::uint16_t>(dst + 1);
    set_flags(r, (flags(r) & (kS | kZ | kPV)) | ((sum >> 16) & kC) | ((sum >> 8) & kXY)
                     | (((dst ^ v ^ sum) >> 8) & kH));
    dst = static_cast<std::uint16_t>(sum);
}

// Rotations and shifts of the CB page: RLC RRC RL RR SLA SRA SLL SRL.
inline std::uint8_t rotate(Z80Registers& r, unsigned operation, std::uint8_t v)
{
    unsigned res;
    unsigned carry;
    switch (operation) {
    case 0: carry = v >> 7; res = (v << 1) | carry; break;
    case 1: carry = v & 1; res = (v >> 1) | (carry << 7); break;
    case 2: carry = v >> 7; res = (v << 1) | (flags(r) & kC); break;
    case 3: carry = v & 1; res = (v >> 1) | ((flags(r) & kC) << 7); break;
    case 4: carry = v >> 7; res = v << 1; break;
    case 5: carry = v & 1; res = (v >> 1) | (v & 0x80); break;
    case 6: carry = v >> 7; res = (v << 1) | 1; break;
    default: carry = v & 1; res = v >> 1; break;
    }
    const auto out = static_cast<std::uint8_t>(res);
    set_flags(r, kFlags.sz53p[out] | carry);
    return out;
}

// BIT n: bits 5 and 3 come from xy_source (the operand, or MEMPTR's high byte).
inline void bit_test(Z80Registers& r, unsigned bit, std::uint8_t v, std::uint8_t xy_source)
{
    const unsigned masked = v & (1u << bit);
    unsigned f = (flags(r) & kC) | kH | (xy_source & kXY) | (masked & kS);
    if (masked == 0) {
        f |= kZ | kPV;
    }
    set_flags(r, f);
}

// Each page's decoder takes the opcode as an argument and is inlined into one
// small function per opcode, Page::run<Op>, in which its switch folds down to
// a single case. Dispatch is then one indirect call through a 256-entry table.
template <typename Page, std::size_t... Ops>
constexpr std::array<typename Page::Handler, 256> make_handlers(std::index_sequence<Ops...>)
{
    return {{&Page::template run<Ops>...}};
}

template <typename Page>
inline constexpr std::array<typename Page::Handler, 256> kHandlers =
    make_handlers<Page>(std::make_index_sequence<256>{});

// Decoders of the prefixed pages; each returns the instruction's T-states.
int exec_main(Z80Registers& r, std::uint8_t op);
int exec_cb(Z80Registers& r);
int exec_ed(Z80Registers& r);
int exec_index(Z80Registers& r, std::uint16_t& xy);

}  // namespace z80

}  // namespace tonecast
