#pragma once

#include <cstdint>

#include "sound/ay38910_cb_interface.h"

namespace tonecast {

class Ay38910Probe;

// AY-3-8910 / YM2149 sound generator: three tone channels, noise, envelope,
// mixer and two I/O ports. One sample per channel every 8 chip clocks, each
// 0..16384. The chip keeps no time of its own: the host renders the samples
// due before each register change, announced by before_register_change.
class Ay38910 {
public:
    Ay38910();
    virtual ~Ay38910();

    void set_callback(Ay38910CbInterface* client) { callback = client; }
    void reset();
    void select_register(int index) { selected = index; }
    void write_register(int value);
    int read_register();
    // Writes count samples of A, B and C into outputs[0..2].
    void render(int16_t* const* outputs, int count);

    // The 16 registers as written, for a hash of the chip's state.
    const uint8_t* get_registers() const { return regs; }
    static constexpr int register_count = 16;

    // The 32 amplitudes shared by all chips (entry 0 silent, 31 full scale).
    static const int32_t* get_volume_table();

private:
    friend class Ay38910Probe; // the tests' literal per-sample reference

    struct ChannelState {
        int32_t amp_register = 0;
        int32_t tone_disable_bit = 0;
        int32_t period = 1;
        int32_t counter = 1;
        int32_t toggle = 0;
        int32_t amplitude = 0;
        uint8_t output = 0;
        bool uses_envelope = false;
    };

    void update_tone_period(int channel);
    void update_noise_period();
    void update_envelope_period();
    void update_mixer();
    void update_amplitude(int channel);
    void restart_envelope();
    void set_envelope_level(int32_t level);
    void hold_tone_if_disabled(ChannelState& ch, int amp_value);
    template <bool packed>
    void write_fast_noise(int16_t* const* outs, const int* noisy, int noisy_count, const int16_t* even,
                          const int16_t* odd, int64_t t, int64_t room);

    Ay38910CbInterface* callback = nullptr;
    int32_t selected = 0;
    uint8_t regs[16] = {};
    int32_t previous_mixer = 0;
    ChannelState channels[3];

    uint32_t noise_shift = 1;
    int32_t noise_period = 1;
    int32_t noise_counter = 1;
    int32_t noise_step = 1;
    uint8_t noise_output = 0xFF;
    uint8_t gate = 0;

    int32_t env_period = 1;
    int32_t env_counter = 1;
    int32_t env_level = 0;
    bool env_hold = true;
    bool env_alternate = false;
    bool env_stopped = false;
    int32_t env_attack = 0;
    int32_t env_step = 31;
};

}  // namespace tonecast
