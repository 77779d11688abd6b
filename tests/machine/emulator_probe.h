#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "machine/emulator.h"
#include "sound/sound_path_probe.h"

namespace tonecast {

// Test access to the emulator's timeline, memory, registers and FIFO.
class EmulatorProbe {
public:
    explicit EmulatorProbe(Emulator& emulator) : e(emulator) {}

    int cur_time() const { return e.cur_time; }
    int next_int_time() const { return e.next_int_time; }
    int int_period() const { return e.int_period; }
    double cpu_clock() const { return e.cpu_clock; }
    double chip_clock() const { return e.chip_clock; }
    PortMapping port_mapping() const { return e.port_mapping; }
    int fifo_capacity() const { return SoundPathProbe(e.sound).fifo_capacity(); }

    uint8_t peek(int address) const { return e.memory[address & 0xFFFF]; }
    uint16_t peek16(int address) const { return static_cast<uint16_t>(peek(address) | peek(address + 1) << 8); }
    uint16_t reg_16(int index) const { return *e.cpu.reg_16(index); }
    uint8_t reg_8(int index) const { return *e.cpu.reg_8(index); }
    // Leaves the chip with the register selected.
    int chip_register(int index)
    {
        e.sound_chip.select_register(index);
        return e.sound_chip.read_register();
    }

    void setup_player(uint16_t init, uint16_t interrupt, uint16_t stack, uint16_t register_value)
    {
        e.setup_player(init, interrupt, stack, register_value);
    }

    // The planes that the SAA1099 writes for the sound path's mix.
    SaaPlanes saa_planes() const { return e.sound.get_saa_planes(); }
    // The stored samples of one chip channel, oldest first.
    std::vector<int16_t> fifo(int channel) const { return SoundPathProbe(e.sound).fifo(channel); }

    // Moves the whole timeline; only differences between its counters matter.
    void shift_time(int delta)
    {
        e.cur_time += delta;
        e.chip_time += delta;
        e.next_int_time += delta;
    }

private:
    Emulator& e;
};

// A test player assembled from tests/machine/asm into the emulator's memory.
template <std::size_t N>
void load_player(Emulator& emulator, const uint8_t (&image)[N], uint16_t origin)
{
    emulator.load_block(image, origin, static_cast<int>(N));
}

inline std::unique_ptr<Emulator> make_emulator() { return std::make_unique<Emulator>(); }

}  // namespace tonecast
