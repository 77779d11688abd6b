#include "machine/emulator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "endings/frame_hash.h"

namespace tonecast {

namespace {

// Player for songs without an interrupt routine: call init, then wait in
// interrupt mode 2, where the song's own vector table takes over.
// DI; CALL init; IM 2; EI; HALT; JR 0x0004
constexpr uint8_t stub_without_interrupt[10] = {
    0xF3, 0xCD, 0x00, 0x00, 0xED, 0x5E, 0xFB, 0x76, 0x18, 0xFA,
};

// Player for songs with one: call init, then call the routine once per
// interrupt (mode 1 enters EI, RET at 0x0038 and returns behind the HALT).
// DI; CALL init; IM 1; EI; HALT; CALL interrupt; JR 0x0004
constexpr uint8_t stub_with_interrupt[13] = {
    0xF3, 0xCD, 0x00, 0x00, 0xED, 0x56, 0xFB, 0x76, 0xCD, 0x00, 0x00, 0x18, 0xF7,
};

constexpr int port_a_high = 0xF4;
// The Spectrum's ULA port as players write it, and its speaker bit.
constexpr int speaker_port_low = 0xFE;
constexpr uint8_t speaker_bit = 0x10;
constexpr int port_c_high = 0xF6;

bool is_zx_select(int port) { return (port & 0xC002) == 0xC000; }
bool is_zx_write(int port) { return (port & 0xC002) == 0x8000; }

} // namespace

Emulator::Emulator() : ppi(sound_chip)
{
    cpu.set_callback(this);
    sound_chip.set_callback(this);
    pc_register = cpu.reg_16(static_cast<int>(Z80Reg16::PC));
    cpu.set_direct_memory(debug_info.is_enabled() ? nullptr : memory);
    reset();
}

Emulator::~Emulator() = default;

void Emulator::reset()
{
    ppi.reset();
    cpu.reset();
    // The refresh register too, so that every run (a beeper tune started
    // over, the next song of a batch) begins as the first one in a process.
    *cpu.reg_8(static_cast<int>(Z80Reg8::R)) = 0;
    sound_chip.reset();

    port_mapping = PortMapping::Undetected;
    interrupt_freq = default_interrupt_freq;
    cpu_clock = undetected_cpu_clock;
    chip_clock = 0.0;
    chip_ticks_per_tstate = 0.0;
    sample_freq = 0.0;
    chip_time_frac = 0.0;
    cur_time = 0;
    chip_time = 0;
    next_int_time = 0;
    update_int_period();
    sound.reset();
    speaker_known = false;
    speaker_high = false;
    speaker_toggled = false;

    std::memset(memory, 0xC9, ret_fill_end);
    std::memset(memory + ret_fill_end, 0xFF, rom_end - ret_fill_end);
    std::memset(memory + rom_end, 0x00, memory_size - rom_end);
    debug_info.reset();
    // The interrupt routine of mode 1: EI at 0x0038, RET (from the fill) at 0x0039.
    memory[0x0038] = 0xFB;
    debug_info.mark_written(0x0038);
    debug_info.mark_written(0x0039);
}

void Emulator::load_block(const uint8_t* data, int address, int length)
{
    address &= 0xFFFF;
    if (address + length > memory_size)
        length = memory_size - address;
    for (int i = 0; i < length; ++i) {
        memory[address + i] = data[i];
        debug_info.mark_written(address + i);
    }
}

void Emulator::setup_player(uint16_t init, uint16_t interrupt, uint16_t stack, uint16_t register_value)
{
    if (interrupt == 0) {
        load_block(stub_without_interrupt, 0, sizeof(stub_without_interrupt));
    } else {
        const uint8_t call[2] = {static_cast<uint8_t>(interrupt & 0xFF), static_cast<uint8_t>(interrupt >> 8)};
        load_block(stub_with_interrupt, 0, sizeof(stub_with_interrupt));
        load_block(call, 0x0009, 2);
    }
    const uint8_t call_init[2] = {static_cast<uint8_t>(init & 0xFF), static_cast<uint8_t>(init >> 8)};
    load_block(call_init, 0x0002, 2);

    static constexpr Z80Reg16 value_pairs[] = {
        Z80Reg16::AF, Z80Reg16::BC, Z80Reg16::DE, Z80Reg16::HL, Z80Reg16::IX,
        Z80Reg16::IY, Z80Reg16::AF_ALT, Z80Reg16::BC_ALT, Z80Reg16::DE_ALT, Z80Reg16::HL_ALT,
    };
    for (Z80Reg16 pair : value_pairs)
        *cpu.reg_16(static_cast<int>(pair)) = register_value;
    *cpu.reg_8(static_cast<int>(Z80Reg8::I)) = 3;
    *cpu.reg_16(static_cast<int>(Z80Reg16::SP)) = stack;
    *cpu.reg_16(static_cast<int>(Z80Reg16::PC)) = 0x0000;
    *cpu.reg_8(static_cast<int>(Z80Reg8::IFF)) = 0;
}

void Emulator::set_interrupt_freq(double hz)
{
    interrupt_freq = hz;
    update_int_period();
}

void Emulator::update_int_period()
{
    int_period = static_cast<int>(std::floor(cpu_clock / interrupt_freq + 0.5));
    // A pending interrupt never lies more than one new period ahead.
    if (next_int_time - cur_time > int_period)
        next_int_time = cur_time + int_period;
}

void Emulator::set_machine_clocks(MachineType machine)
{
    switch (machine) {
    case MachineType::Zx:
        cpu_clock = 3494400.0;
        chip_clock = 1773400.0;
        port_mapping = PortMapping::Zx;
        break;
    case MachineType::Cpc:
        cpu_clock = 4000000.0;
        chip_clock = 1000000.0;
        port_mapping = PortMapping::Cpc;
        break;
    case MachineType::Zcpc:
        cpu_clock = 4000000.0;
        chip_clock = 2000000.0;
        port_mapping = PortMapping::Zx;
        break;
    case MachineType::Auto:
        break;
    }
}

void Emulator::update_timing()
{
    update_int_period();
    chip_ticks_per_tstate = chip_clock / cpu_clock;
    // Sound starts now: CPU time before this moment is never rendered.
    chip_time = cur_time;
    chip_time_frac = 0.0;
    sound.set_rates(chip_clock / chip_clocks_per_sample, sample_freq);
}

int Emulator::start(double sample_rate, MixMode mix, uint16_t init, uint16_t interrupt, uint16_t stack,
                    uint16_t register_value, MachineType machine)
{
    if (machine == MachineType::Auto)
        save_song_start();
    sample_freq = sample_rate;
    sound.set_mix_mode(mix);
    setup_player(init, interrupt, stack, register_value);

    // A forced machine takes its clocks now; anything else is detected.
    port_mapping = PortMapping::Undetected;
    set_machine_clocks(machine);
    if (port_mapping != PortMapping::Undetected)
        update_timing();

    // Detection: run the player until its first sound-chip port write.
    while (port_mapping == PortMapping::Undetected && cur_time < detection_budget)
        step(next_int_time);

    // A player that only ever toggled the speaker is a Spectrum beeper tune:
    // it starts over from the song's start, so its sound begins at time 0.
    if (port_mapping == PortMapping::Undetected && speaker_toggled) {
        restore_song_start();
        return start(sample_rate, mix, init, interrupt, stack, register_value, MachineType::Zx);
    }
    start_memory.reset();
    start_debug.reset();
    return port_mapping == PortMapping::Undetected ? -1 : 0;
}

void Emulator::save_song_start()
{
    start_memory.reset(new uint8_t[memory_size]);
    std::memcpy(start_memory.get(), memory, memory_size);
    start_debug.reset(new DebugInfo(debug_info));
}

void Emulator::restore_song_start()
{
    const double rate = interrupt_freq;
    reset();
    set_interrupt_freq(rate);
    std::memcpy(memory, start_memory.get(), memory_size);
    debug_info = *start_debug;
    start_memory.reset();
    start_debug.reset();
}

void Emulator::render(float* const* outputs, int count)
{
    if (chip_clock <= 0.0) {
        // Not started: no sample will ever arrive, so the caller gets silence.
        const int channels = get_channel_count(sound.get_mix_mode());
        for (int c = 0; c < channels && count > 0; ++c)
            std::fill(outputs[c], outputs[c] + count, 0.0f);
        return;
    }

    int done = 0;
    do {
        done += sound.mix_and_resample(outputs, done, count - done);
        if (sound.is_below_half())
            sync_chip();
        if (sound.is_below_half())
            run_slice();
        if (cur_time > time_wrap) {
            cur_time -= time_wrap;
            chip_time -= time_wrap;
            next_int_time -= time_wrap;
        }
    } while (done < count);
}

void Emulator::run_slice()
{
    const int slice = static_cast<int>(slice_seconds * cpu_clock);
    const int end = cur_time + slice;
    while (cur_time < end)
        step(std::min(end, next_int_time));
}

void Emulator::sync_chip()
{
    const double ticks = chip_ticks_per_tstate * (cur_time - chip_time) + chip_time_frac;
    const int due = static_cast<int>(std::floor(ticks / chip_clocks_per_sample));
    int left = due;
    while (left > 0) {
        // The chip renders straight into the FIFO.
        int16_t* spans[SoundPath::chip_channels];
        const int piece = std::min(left, sound.get_write_spans(spans));
        if (piece <= 0)
            break; // full FIFO: cannot happen while render keeps it below half
        sound_chip.render(spans, piece);
        sound.commit_write(piece);
        left -= piece;
    }
    chip_time = cur_time;
    chip_time_frac = ticks - due * chip_clocks_per_sample;
}

uint8_t Emulator::read_memory(uint16_t address)
{
    if (debug_info.is_enabled() && !debug_info.is_written(address))
        return read_uninit_memory(address);
    return memory[address];
}

uint8_t Emulator::read_uninit_memory(uint16_t address)
{
    debug_info.note_uninit_read(address, current_pc());
    return memory[address];
}

void Emulator::write_memory(uint16_t address, uint8_t value)
{
    memory[address] = value;
    // An address already reported stays reported with its first PC.
    if (debug_info.is_enabled() && !debug_info.is_uninit_read(address))
        debug_info.mark_written(address);
}

uint8_t Emulator::read_port(uint16_t port)
{
    const int high = port >> 8;
    int value = 0xFF;
    bool device = false;
    if (port_mapping == PortMapping::Cpc) {
        if (high == port_a_high) {
            value = ppi.read_port_a();
            device = true;
        }
    } else if (is_zx_select(port)) {
        value = sound_chip.read_register();
        device = true;
    }
    if (!(device && debug_info.is_port_read_allowed()) && debug_info.is_enabled())
        debug_info.note_port_read(high, current_pc());
    return static_cast<uint8_t>(value);
}

void Emulator::write_port(uint16_t port, uint8_t value)
{
    const int high = port >> 8;
    if (port_mapping == PortMapping::Undetected) {
        if ((port & 0xFF) == speaker_port_low) {
            note_speaker_probe(value);
            return; // the speaker's port is no evidence of a CPC
        }
        if (high == port_a_high || high == port_c_high)
            set_machine_clocks(MachineType::Cpc);
        else if (is_zx_select(port) || is_zx_write(port))
            set_machine_clocks(MachineType::Zx);
        else
            return; // fits neither machine: dropped, not recorded
        update_timing();
    }

    if (port_mapping == PortMapping::Cpc) {
        if (high == port_a_high) {
            ppi.write_port_a(value);
            return;
        }
        if (high == port_c_high) {
            ppi.write_port_c(value);
            return;
        }
    } else {
        // A port that both the ULA and the sound chip decode reaches both.
        if ((port & 1) == 0)
            write_speaker(value);
        if (is_zx_select(port)) {
            sound_chip.select_register(value & 0x0F);
            return;
        }
        if (is_zx_write(port)) {
            sound_chip.write_register(value);
            return;
        }
    }
    if (debug_info.is_enabled())
        debug_info.note_port_write(high, current_pc());
}

void Emulator::write_speaker(uint8_t value)
{
    const bool high = (value & speaker_bit) != 0;
    // The first write only sets the level the speaker starts from.
    if (speaker_known && high != speaker_high) {
        const double ticks = chip_ticks_per_tstate * (cur_time - chip_time) + chip_time_frac;
        sound.add_speaker_edge(static_cast<double>(sound.get_written_samples()) + ticks / chip_clocks_per_sample,
                               high ? speaker_swing : -speaker_swing);
    }
    speaker_known = true;
    speaker_high = high;
}

void Emulator::note_speaker_probe(uint8_t value)
{
    const bool high = (value & speaker_bit) != 0;
    if (speaker_known && high != speaker_high)
        speaker_toggled = true;
    speaker_known = true;
    speaker_high = high;
}

void Emulator::note_frame()
{
    FrameHash hash;
    hash.add(sound_chip.get_registers(), Ay38910::register_count);
    frame_observer->frame(hash.finish(speaker_high ? 1 : 0));
}

void Emulator::before_register_change()
{
    if (chip_clock <= 0.0)
        return;
    sync_chip();
}

void Emulator::write_port_a(int) {}

int Emulator::read_port_a() { return 0; }

void Emulator::write_port_b(int) {}

int Emulator::read_port_b() { return 0; }

}  // namespace tonecast
