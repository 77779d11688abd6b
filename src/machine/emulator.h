#pragma once

#include <cstdint>

#include "app/enums.h"
#include "machine/debug_info.h"

// Placeholder machine: it takes the driver's calls and renders silence.
// The real emulated computer replaces it.
class Emulator {
public:
    Emulator();
    virtual ~Emulator();

    void reset();
    void load_block(const uint8_t* data, int address, int length);
    void set_debug_enabled(bool value) { debug_info.set_enabled(value); }
    void set_port_read_allowed(bool value) { debug_info.set_port_read_allowed(value); }
    const DebugInfo& get_debug_info() const { return debug_info; }
    void set_channel_mask(int mask) { channel_mask = mask; }

    void set_interrupt_freq(double hz);
    int start(double sample_freq, MixMode mix, uint16_t init, uint16_t interrupt, uint16_t stack,
              uint16_t register_value, MachineType machine);
    void render(float* const* outputs, int count);
    static int get_channel_count(MixMode mix);

private:
    uint8_t memory[65536];
    DebugInfo debug_info;
    double interrupt_freq = 50.0;
    MixMode mix_mode = MixMode::Mono;
    int channel_mask = 0xFF;
    bool started = false;
};
