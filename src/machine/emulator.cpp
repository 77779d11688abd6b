#include "machine/emulator.h"

#include <cstring>

Emulator::Emulator()
{
    reset();
}

Emulator::~Emulator() = default;

void Emulator::reset()
{
    std::memset(memory, 0, sizeof(memory));
    debug_info.reset();
    interrupt_freq = 50.0;
    mix_mode = MixMode::Mono;
    channel_mask = 0xFF;
    started = false;
}

void Emulator::load_block(const uint8_t* data, int address, int length)
{
    address &= 0xFFFF;
    if (address + length > 65536)
        length = 65536 - address;
    for (int i = 0; i < length; ++i) {
        memory[address + i] = data[i];
        debug_info.mark_written(address + i);
    }
}

void Emulator::set_interrupt_freq(double hz)
{
    interrupt_freq = hz;
}

int Emulator::start(double, MixMode mix, uint16_t, uint16_t, uint16_t, uint16_t, MachineType)
{
    mix_mode = mix;
    started = true;
    return 0;
}

void Emulator::render(float* const* outputs, int count)
{
    const int channels = get_channel_count(mix_mode);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < count; ++i)
            outputs[c][i] = 0.0f;
}

int Emulator::get_channel_count(MixMode mix)
{
    switch (mix) {
    case MixMode::Mono: return 1;
    case MixMode::Stereo: return 2;
    case MixMode::Separated: return 3;
    }
    return 0;
}
