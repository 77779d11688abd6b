/*
 * Steps the chip one output sample at a time directly on its fields, and flattens those fields
 * into integers for comparison. Each sample is written before tones, noise and envelope advance,
 * so a change is first heard one sample later. Progress stays in the chip, so successive calls
 * continue the same waveform.
 */
#include "sound/ay38910_probe.h"

namespace tonecast {

void Ay38910Probe::render_literal(Ay38910& chip, int16_t* const* outputs, int count)
{
    for (int i = 0; i < count; ++i) {
        for (int c = 0; c < 3; ++c) {
            Ay38910::ChannelState& ch = chip.channels[c];
            outputs[c][i] = static_cast<int16_t>(((chip.gate >> (3 + c)) & 1) ? ch.output * ch.amplitude : 0);
        }
        for (Ay38910::ChannelState& ch : chip.channels) {
            ch.counter -= 1;
            if (ch.counter <= 0) {
                ch.counter = ch.period;
                ch.output = static_cast<uint8_t>(ch.output ^ ch.toggle);
            }
        }
        chip.noise_counter -= chip.noise_step;
        if (chip.noise_counter <= 0) {
            // The noise level flips when the two lowest bits differ. From a shift value of 1 they
            // do: it flips, then the register becomes 0x24001 and shifts to 0x12000.
            if (((chip.noise_shift >> 1) ^ chip.noise_shift) & 1) {
                chip.noise_output = static_cast<uint8_t>(chip.noise_output ^ 0xFF);
                // Rebuilt only on a noise flip, so the gate otherwise keeps its earlier value.
                chip.gate = static_cast<uint8_t>(chip.regs[7] | chip.noise_output);
            }
            if (chip.noise_shift & 1)
                chip.noise_shift ^= 0x24000;
            chip.noise_shift >>= 1;
            chip.noise_counter += chip.noise_period;
        }
        if (!chip.env_stopped) {
            chip.env_counter -= 2;
            if (chip.env_counter <= 0) {
                // A short period can need several steps per sample: with period 1 and counter 1,
                // the counter drops to -1 and two steps bring it back to 1.
                while (chip.env_counter <= 0) {
                    chip.env_counter += chip.env_period;
                    chip.env_step -= 1;
                }
                if (chip.env_step < 0) {
                    if (chip.env_hold) {
                        if (chip.env_alternate)
                            chip.env_attack ^= 31;
                        chip.env_stopped = true;
                        // With step 0 the held table index is env_attack itself, after any flip
                        // above.
                        chip.env_step = 0;
                    } else {
                        if (chip.env_alternate)
                            chip.env_attack ^= 31;
                        // Wrapping keeps the overshoot: -1 becomes 31, -2 becomes 30.
                        chip.env_step &= 31;
                    }
                }
                chip.env_level = Ay38910::get_volume_table()[chip.env_attack ^ chip.env_step];
                for (Ay38910::ChannelState& ch : chip.channels)
                    if (ch.uses_envelope)
                        ch.amplitude = chip.env_level;
            }
        }
    }
}

// A field left out here could differ between two chips without the comparison noticing.
std::vector<int64_t> Ay38910Probe::state(const Ay38910& chip)
{
    std::vector<int64_t> s = {chip.selected, chip.previous_mixer};
    for (uint8_t r : chip.regs)
        s.push_back(r);
    for (const Ay38910::ChannelState& ch : chip.channels) {
        s.insert(s.end(), {ch.amp_register, ch.tone_disable_bit, ch.period, ch.counter, ch.toggle, ch.amplitude,
                           ch.output, ch.uses_envelope});
    }
    s.insert(s.end(), {chip.noise_shift, chip.noise_period, chip.noise_counter, chip.noise_step, chip.noise_output,
                       chip.gate, chip.env_period, chip.env_counter, chip.env_level, chip.env_hold,
                       chip.env_alternate, chip.env_stopped, chip.env_attack, chip.env_step});
    return s;
}

}  // namespace tonecast
