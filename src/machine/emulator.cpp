#include "machine/emulator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/message_sink.h"
#include "endings/frame_hash.h"
#include "machine/machine_ports.h"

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

// The machines that start takes as given; any other value is detected.
bool is_forced(MachineType machine)
{
    return machine == MachineType::Zx || machine == MachineType::Cpc || machine == MachineType::Zcpc ||
           machine == MachineType::Sam;
}

} // namespace

Emulator::Emulator() : ppi(sound_chip)
{
    cpu.set_callback(this);
    sound_chip.set_callback(this);
    second_chip.set_callback(this);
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
    second_chip.reset();
    selected_chip = &sound_chip;
    saa.reset();
    turbosound = false;
    probing = false;
    second_chip_selected = false;
    chip_clocks_per_sample = ay_clocks_per_sample;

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
    detector.reset();
    detected = DetectedMachine::None;
    deciding_step_tstates = 0;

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
    case MachineType::Sam:
        cpu_clock = 6000000.0;
        chip_clock = Saa1099::clock;
        port_mapping = PortMapping::Sam;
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
    sample_freq = sample_rate;
    sound.set_mix_mode(mix);
    const PlayerStart player{init, interrupt, stack, register_value};
    detected = DetectedMachine::None;
    if (!is_forced(machine))
        return start_automatic(player);
    if (machine == MachineType::Zx) {
        // A forced Spectrum too may have a second chip, heard from time 0.
        save_song_start();
        setup_player(player);
        start_over(player, machine, probe_turbosound());
        return 0;
    }
    setup_player(player);
    start_machine(machine);
    return 0;
}

int Emulator::start_automatic(const PlayerStart& player)
{
    DetectedMachine found = detect_machine(player);
    const bool late = found == DetectedMachine::None;
    if (late)
        found = detect_late();
    if (found == DetectedMachine::Zx) {
        if (probe_turbosound()) {
            start_over(player, MachineType::Zx, true);
            detected = DetectedMachine::ZxTurboSound;
            return 0;
        }
        if (!late) {
            // Detection again, which leaves the machine exactly as the
            // first run did; its messages were given the first time.
            restore_song_start();
            mute_cpu(true);
            found = detect_machine(player);
            mute_cpu(false);
        }
    }
    if (late && found != DetectedMachine::None) {
        // A late first sound starts over from the song's start on the found
        // machine, with the silence that comes before it.
        const MachineType machine = found == DetectedMachine::Cpc   ? MachineType::Cpc
                                    : found == DetectedMachine::Sam ? MachineType::Sam
                                                                    : MachineType::Zx;
        start_over(player, machine, false);
        detected = found;
        return 0;
    }
    return start_detected(found, player);
}

DetectedMachine Emulator::detect_late()
{
    // As detect_machine, stopping at the first write that makes sound.
    while (cur_time < MachineDetector::late_budget) {
        const int stop = next_int_time;
        take_due_interrupt();
        const int tstates = cpu.run(stop - cur_time);
        if (detector.has_sound()) {
            deciding_step_tstates = tstates;
            break;
        }
        cur_time += tstates;
    }
    return detector.get_result();
}

bool Emulator::probe_turbosound()
{
    mute_cpu(true);
    probing = true;
    second_chip_selected = false;
    port_mapping = PortMapping::Undetected;
    if (detector.is_decided()) {
        // The write that decided the Spectrum is the probe's first.
        const PortWrite write = detector.get_deciding_write();
        write_port(write.port, write.value);
        cur_time += deciding_step_tstates;
        deciding_step_tstates = 0;
    }
    const int end = cur_time + static_cast<int>(turbosound_window_seconds * cpu_clock);
    while (cur_time < end && !second_chip_selected)
        step(next_int_time);
    probing = false;
    mute_cpu(false);
    return second_chip_selected;
}

void Emulator::start_over(const PlayerStart& player, MachineType machine, bool two_chips)
{
    restore_song_start();
    setup_player(player);
    turbosound = two_chips;
    start_machine(machine);
}

void Emulator::mute_cpu(bool muted)
{
    cpu.set_message_sink(muted ? &MessageSink::discarded() : messages);
}

DetectedMachine Emulator::detect_machine(const PlayerStart& player)
{
    save_song_start();
    setup_player(player);
    port_mapping = PortMapping::Undetected;
    detector.reset();
    // The stepping of a slice, except that the step whose write decides is
    // not counted yet: the machine takes that write at the step's start.
    while (cur_time < detector.get_budget()) {
        const int stop = next_int_time;
        take_due_interrupt();
        const int tstates = cpu.run(stop - cur_time);
        if (detector.is_decided()) {
            deciding_step_tstates = tstates;
            break;
        }
        cur_time += tstates;
    }
    return detector.get_result();
}

int Emulator::start_detected(DetectedMachine found, const PlayerStart& player)
{
    switch (found) {
    case DetectedMachine::Zx:
        start_machine(MachineType::Zx);
        finish_deciding_step();
        break;
    case DetectedMachine::Cpc:
        start_machine(MachineType::Cpc);
        finish_deciding_step();
        break;
    case DetectedMachine::Sam:
        start_machine(MachineType::Sam);
        finish_deciding_step();
        break;
    case DetectedMachine::ZxBeeper:
        // A player that only ever toggled the speaker starts over from the
        // song's start, so that its sound begins at time 0.
        restore_song_start();
        setup_player(player);
        start_machine(MachineType::Zx);
        break;
    case DetectedMachine::ZxTurboSound: // found by the probe, which starts it itself
    case DetectedMachine::None:
        break;
    }
    start_memory.reset();
    start_debug.reset();
    detected = found;
    return found == DetectedMachine::None ? -1 : 0;
}

void Emulator::start_machine(MachineType machine)
{
    set_machine_clocks(machine);
    const bool sam = machine == MachineType::Sam;
    chip_clocks_per_sample = sam ? Saa1099::clocks_per_sample : ay_clocks_per_sample;
    sound.set_layout(sam ? ChipLayout::Saa : turbosound ? ChipLayout::TurboSound : ChipLayout::Ay, split_channels);
    update_timing();
}

void Emulator::finish_deciding_step()
{
    const PortWrite write = detector.get_deciding_write();
    write_port(write.port, write.value);
    cur_time += deciding_step_tstates;
    deciding_step_tstates = 0;
}

void Emulator::save_song_start()
{
    start_memory.reset(new uint8_t[memory_size]);
    std::memcpy(start_memory.get(), memory, memory_size);
    start_debug.reset(new DebugInfo(debug_info));
}

void Emulator::restore_song_start()
{
    // The reset keeps no setting of the run but the rates and the mix.
    const double rate = interrupt_freq;
    const double output_rate = sample_freq;
    const MixMode mix = sound.get_mix_mode();
    reset();
    set_interrupt_freq(rate);
    sample_freq = output_rate;
    sound.set_mix_mode(mix);
    std::memcpy(memory, start_memory.get(), memory_size);
    debug_info = *start_debug;
    start_memory.reset();
    start_debug.reset();
}

void Emulator::render(float* const* outputs, int count)
{
    if (chip_clock <= 0.0) {
        // Not started: no sample will ever arrive, so the caller gets silence.
        const int channels = get_output_count();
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
        // The chips render straight into the FIFO.
        int16_t* spans[SoundPath::max_planes];
        const int piece = std::min(left, sound.get_write_spans(spans));
        if (piece <= 0)
            break; // full FIFO: cannot happen while render keeps it below half
        render_chips(spans, piece);
        sound.commit_write(piece);
        left -= piece;
    }
    chip_time = cur_time;
    chip_time_frac = ticks - due * chip_clocks_per_sample;
}

void Emulator::render_chips(int16_t* const* spans, int count)
{
    switch (sound.get_layout()) {
    case ChipLayout::Ay:
        sound_chip.render(spans, count);
        break;
    case ChipLayout::TurboSound:
        sound_chip.render(spans, count);
        second_chip.render(spans + 3, count);
        break;
    case ChipLayout::Saa:
        saa.render(spans, count, sound.get_saa_planes());
        break;
    }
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
        if (high == ports::cpc_port_a_high) {
            value = ppi.read_port_a();
            device = true;
        }
    } else if (port_mapping != PortMapping::Sam && ports::is_zx_select(port)) {
        value = selected_chip->read_register();
        device = true;
    }
    if (!(device && debug_info.is_port_read_allowed()) && debug_info.is_enabled())
        debug_info.note_port_read(high, current_pc());
    return static_cast<uint8_t>(value);
}

void Emulator::write_port(uint16_t port, uint8_t value)
{
    if (port_mapping == PortMapping::Undetected) {
        if (!probing)
            note_undetected_write(port, value);
        else if (ports::is_zx_select(port) && value == ports::turbosound_second)
            second_chip_selected = true;
        return;
    }
    const int high = port >> 8;
    if (port_mapping == PortMapping::Cpc) {
        if (high == ports::cpc_port_a_high) {
            ppi.write_port_a(value);
            return;
        }
        if (high == ports::cpc_port_c_high) {
            ppi.write_port_c(value);
            return;
        }
    } else if (port_mapping == PortMapping::Sam) {
        if (ports::is_sam_port(port)) {
            write_sam_chip(port, value);
            return;
        }
    } else {
        // A port that both the ULA and the sound chip decode reaches both.
        if ((port & 1) == 0)
            write_speaker(value);
        if (ports::is_zx_chip(port)) {
            write_zx_chip(port, value);
            return;
        }
    }
    if (debug_info.is_enabled())
        debug_info.note_port_write(high, current_pc());
}

void Emulator::write_zx_chip(uint16_t port, uint8_t value)
{
    if (!ports::is_zx_select(port)) {
        selected_chip->write_register(value);
        return;
    }
    // On a TurboSound Spectrum two values choose the chip instead of a
    // register; each chip keeps its own selected register.
    if (turbosound && (value == ports::turbosound_second || value == ports::turbosound_first)) {
        selected_chip = value == ports::turbosound_second ? &second_chip : &sound_chip;
        return;
    }
    selected_chip->select_register(value & 0x0F);
}

void Emulator::write_sam_chip(uint16_t port, uint8_t value)
{
    // Either port may change the sound (a select steps an externally
    // clocked envelope), so the chip catches up before both.
    sync_chip();
    if (ports::is_sam_select(port))
        saa.select_register(value);
    else
        saa.write_register(value);
}

void Emulator::write_speaker(uint8_t value)
{
    const bool high = (value & ports::speaker_bit) != 0;
    // The first write only sets the level the speaker starts from.
    if (speaker_known && high != speaker_high) {
        const double ticks = chip_ticks_per_tstate * (cur_time - chip_time) + chip_time_frac;
        sound.add_speaker_edge(static_cast<double>(sound.get_written_samples()) + ticks / chip_clocks_per_sample,
                               high ? speaker_swing : -speaker_swing);
    }
    speaker_known = true;
    speaker_high = high;
}

void Emulator::note_undetected_write(uint16_t port, uint8_t value)
{
    // Nothing is decoded, nor recorded: a write that decides the machine is
    // held by the detector until the machine takes it.
    if (ports::is_speaker(port)) {
        speaker_known = true;
        speaker_high = (value & ports::speaker_bit) != 0;
    }
    detector.note_write(port, value);
}

void Emulator::note_frame()
{
    FrameHash hash;
    if (port_mapping == PortMapping::Sam) {
        hash.add(saa.get_registers(), Saa1099::register_count);
    } else {
        hash.add(sound_chip.get_registers(), Ay38910::register_count);
        if (turbosound)
            hash.add(second_chip.get_registers(), Ay38910::register_count);
    }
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
