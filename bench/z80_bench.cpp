// Emulated T-states per second of the Z80 core driven as the emulator drives
// it: one Z80Wrapper::run per instruction, memory behind virtual callbacks that
// test a debug flag like the emulator's.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "machine/z80_cb_interface.h"
#include "machine/z80_wrapper.h"

namespace tonecast {

namespace {

class BenchMachine : public Z80CbInterface {
public:
    BenchMachine() { std::memset(memory, 0, sizeof(memory)); }

    std::uint8_t read_memory(std::uint16_t address) override
    {
        if (debug_enabled) {
            ++debug_reads;
        }
        return memory[address];
    }

    void write_memory(std::uint16_t address, std::uint8_t value) override
    {
        memory[address] = value;
        if (debug_enabled) {
            ++debug_writes;
        }
    }

    std::uint8_t read_port(std::uint16_t /*port*/) override { return 0xFF; }

    void write_port(std::uint16_t port, std::uint8_t value) override { last_port_write = port ^ value; }

    std::uint8_t memory[65536];
    bool debug_enabled = false;
    long debug_reads = 0;
    long debug_writes = 0;
    unsigned last_port_write = 0;
};

// A loop of loads, 8- and 16-bit arithmetic, indexed memory traffic, a port
// write, a call and a block move (source: pasmo, org 0).
const std::uint8_t kProgram[] = {
    0x31, 0x00, 0xF0,        // 0000 start: ld sp,0xf000
    0x21, 0x00, 0x80,        // 0003 outer: ld hl,0x8000
    0x11, 0x00, 0x90,        //             ld de,0x9000
    0x01, 0x40, 0x00,        //             ld bc,0x0040
    0xED, 0xB0,              //             ldir
    0xDD, 0x21, 0x00, 0x80,  //             ld ix,0x8000
    0x06, 0x20,              //             ld b,32
    0xDD, 0x7E, 0x00,        // 0014 loop:  ld a,(ix+0)
    0xDD, 0x86, 0x01,        //             add a,(ix+1)
    0xDD, 0x77, 0x02,        //             ld (ix+2),a
    0xDD, 0x23,              //             inc ix
    0x2A, 0x00, 0x70,        //             ld hl,(0x7000)
    0x11, 0x23, 0x01,        //             ld de,0x0123
    0x19,                    //             add hl,de
    0x22, 0x00, 0x70,        //             ld (0x7000),hl
    0x78,                    //             ld a,b
    0xE6, 0x07,              //             and 7
    0x0E, 0xFD,              //             ld c,0xfd
    0xED, 0x79,              //             out (c),a
    0xCD, 0x38, 0x00,        //             call work
    0x10, 0xDF,              //             djnz loop
    0xC3, 0x03, 0x00,        //             jp outer
    0x7C,                    // 0038 work:  ld a,h
    0xE6, 0x0F,              //             and 0x0f
    0xF6, 0xA0,              //             or 0xa0      keeps HL in 0xA000-0xAFFF
    0x67,                    //             ld h,a
    0x7E,                    //             ld a,(hl)
    0xEE, 0x5A,              //             xor 0x5a
    0x77,                    //             ld (hl),a
    0xE6, 0x0F,              //             and 0x0f
    0x28, 0x01,              //             jr z,skip
    0x1C,                    //             inc e
    0xC5,                    // 0047 skip:  push bc
    0x47,                    //             ld b,a
    0xCB, 0x20,              //             sla b
    0xC1,                    //             pop bc
    0xC9,                    //             ret
};

void BM_Z80WrapperRun(benchmark::State& state)
{
    BenchMachine machine;
    std::memcpy(machine.memory, kProgram, sizeof(kProgram));
    for (int k = 0; k < 0x100; ++k) {
        machine.memory[0x8000 + k] = static_cast<std::uint8_t>(k * 7);
    }
    Z80Wrapper cpu;
    cpu.set_callback(&machine);
    cpu.reset();
    // One slice of the emulator: 0.0125 s of a 3.5 MHz Spectrum.
    const int slice = 43750;
    std::int64_t tstates = 0;
    std::int64_t steps = 0;
    for (auto _ : state) {
        int now = 0;
        while (now < slice) {
            now += cpu.run(slice - now);
            ++steps;
        }
        tstates += now;
    }
    if (*cpu.reg_16(PC) >= sizeof(kProgram)) {
        state.SkipWithError("the program left its loop");
    }
    benchmark::DoNotOptimize(machine.last_port_write);
    state.counters["Tstates/s"] = benchmark::Counter(static_cast<double>(tstates), benchmark::Counter::kIsRate);
    state.counters["steps/s"] = benchmark::Counter(static_cast<double>(steps), benchmark::Counter::kIsRate);
    state.counters["T/step"] = static_cast<double>(tstates) / static_cast<double>(steps);
}
BENCHMARK(BM_Z80WrapperRun);

}  // namespace

}  // namespace tonecast
