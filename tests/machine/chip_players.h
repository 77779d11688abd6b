#pragma once

// Hand-assembled players that write tables of sound-chip registers: one for
// the SAM Coupé's SAA1099 (#01FF select, #00FF data) and one for the
// Spectrum's AY ports (#FFFD select, #BFFD data), which also carries the
// TurboSound chip selects. Each player's init writes its table and returns;
// its interrupt routine is a RET.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace tonecast::chip_players {

constexpr uint16_t origin = 0x8000;
constexpr uint16_t init = origin;
constexpr uint16_t ret = 0x7FFF;  // a RET: the interrupt routine
constexpr uint16_t stack = 0xF000;

inline std::vector<uint8_t> joined(const uint8_t* code, std::size_t size, const std::vector<uint8_t>& table)
{
    std::vector<uint8_t> image;
    image.reserve(size + table.size());
    for (std::size_t i = 0; i < size; ++i)
        image.push_back(code[i]);
    for (const uint8_t byte : table)
        image.push_back(byte);
    return image;
}

// SAA table: register, value pairs; step_marker, n selects register 0x1E
// (unused) and waits n DJNZ loops; the end is 0xFF.
constexpr uint8_t saa_step = 0xFE;
constexpr uint8_t saa_end = 0xFF;

inline std::vector<uint8_t> saa_player(const std::vector<uint8_t>& table)
{
    static const uint8_t code[] = {
        0x21, 0x1D, 0x80,        // 8000 LD HL,table
        0x7E,                    // 8003 LD A,(HL)
        0xFE, 0xFF,              // 8004 CP #FF
        0xC8,                    // 8006 RET Z
        0x01, 0xFF, 0x01,        // 8007 LD BC,#01FF
        0xED, 0x79,              // 800A OUT (C),A    register select
        0x23,                    // 800C INC HL
        0xFE, 0xFE,              // 800D CP #FE
        0x7E,                    // 800F LD A,(HL)
        0x23,                    // 8010 INC HL
        0x28, 0x05,              // 8011 JR Z,8018
        0x05,                    // 8013 DEC B        port #00FF
        0xED, 0x79,              // 8014 OUT (C),A    data
        0x18, 0xEB,              // 8016 JR 8003
        0x47,                    // 8018 LD B,A
        0x10, 0xFE,              // 8019 DJNZ 8019
        0x18, 0xE6,              // 801B JR 8003
    };
    return joined(code, sizeof code, table);
}

// AY table: register, value pairs; 0xFE / 0xFF alone select the second /
// first TurboSound chip; ay_select_only, r selects a register; ay_data_only,
// v writes the selected one; the end is 0xFD.
constexpr uint8_t ay_select_only = 0xFB;
constexpr uint8_t ay_data_only = 0xFC;
constexpr uint8_t ay_end = 0xFD;
constexpr uint8_t ts_second = 0xFE;
constexpr uint8_t ts_first = 0xFF;

inline std::vector<uint8_t> ay_player(const std::vector<uint8_t>& table)
{
    static const uint8_t code[] = {
        0x21, 0x29, 0x80,        // 8000 LD HL,table
        0x7E,                    // 8003 LD A,(HL)
        0x23,                    // 8004 INC HL
        0xFE, 0xFD,              // 8005 CP #FD
        0xC8,                    // 8007 RET Z
        0x01, 0xFD, 0xFF,        // 8008 LD BC,#FFFD
        0x38, 0x04,              // 800B JR C,8011
        0xED, 0x79,              // 800D OUT (C),A    chip select
        0x18, 0xF2,              // 800F JR 8003
        0xFE, 0xFB,              // 8011 CP #FB
        0x20, 0x06,              // 8013 JR NZ,801B
        0x7E,                    // 8015 LD A,(HL)
        0x23,                    // 8016 INC HL
        0xED, 0x79,              // 8017 OUT (C),A    select only
        0x18, 0xE8,              // 8019 JR 8003
        0xFE, 0xFC,              // 801B CP #FC
        0x28, 0x02,              // 801D JR Z,8021
        0xED, 0x79,              // 801F OUT (C),A    register select
        0x7E,                    // 8021 LD A,(HL)
        0x23,                    // 8022 INC HL
        0x06, 0xBF,              // 8023 LD B,#BF
        0xED, 0x79,              // 8025 OUT (C),A    data
        0x18, 0xDA,              // 8027 JR 8003
    };
    return joined(code, sizeof code, table);
}

// An interrupt routine that counts frames at #9000 and runs the player at
// the given one: a first sound that long after the start.
constexpr uint16_t late_interrupt = 0x8800;

inline std::vector<uint8_t> late_trigger(uint8_t frame)
{
    return {
        0x21, 0x00, 0x90,  // 8800 LD HL,#9000
        0x34,              // 8803 INC (HL)
        0x7E,              // 8804 LD A,(HL)
        0xFE, frame,       // 8805 CP frame
        0xC0,              // 8807 RET NZ
        0xC3, 0x00, 0x80,  // 8808 JP 8000
    };
}

}  // namespace tonecast::chip_players
