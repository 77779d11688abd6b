#pragma once

#include <cstdint>
#include <memory>

#include "common/enums.h"
#include "machine/debug_info.h"
#include "machine/frame_observer.h"
#include "machine/detected_machine.h"
#include "machine/intel8255.h"
#include "machine/machine_detector.h"
#include "machine/port_mapping.h"
#include "machine/z80_cb_interface.h"
#include "machine/z80_wrapper.h"
#include "sound/ay38910.h"
#include "sound/ay38910_cb_interface.h"
#include "sound/saa1099.h"
#include "sound/sound_path.h"

namespace tonecast {

class EmulatorProbe;

// The emulated computer: a Z80 with 64 KB of RAM, one AY-3-8910 reached
// through Spectrum ports or the CPC's 8255 (two AYs on a TurboSound
// Spectrum), or the SAM Coupé's SAA1099, and the sound path that carries
// the chips' output to the output rate. Time is one count of Z80 T-states;
// the chip is rendered lazily, up to the start of the instruction that
// changes one of its registers. An emulator shares no state with another,
// so each thread may run its own.
class Emulator : public Z80CbInterface, public Ay38910CbInterface {
public:
    Emulator();
    ~Emulator() override;

    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;

    void reset();
    // Copies a song block to address (taken modulo 65536); the block is cut
    // at 0xFFFF rather than wrapping to 0x0000.
    void load_block(const uint8_t* data, int address, int length);
    // Without the debug record memory is plain RAM, which the Z80 then
    // reaches directly rather than through read_memory and write_memory.
    void set_debug_enabled(bool value)
    {
        debug_info.set_enabled(value);
        cpu.set_direct_memory(value ? nullptr : memory);
    }
    void set_port_read_allowed(bool value) { debug_info.set_port_read_allowed(value); }
    const DebugInfo& get_debug_info() const { return debug_info; }
    // Where the Z80's reports of unrecognised instructions go.
    void set_message_sink(MessageSink* sink)
    {
        messages = sink;
        cpu.set_message_sink(sink);
    }
    void set_channel_mask(int mask) { sound.set_channel_mask(mask); }
    // With a separated mix, one output per chip channel (6 on a SAM or a
    // TurboSound Spectrum) instead of three; set before start.
    void set_split_channels(bool value) { split_channels = value; }
    // The outputs that render writes, once started.
    bool needs_headroom() const { return sound.needs_headroom(); }
    int get_output_count() const
    {
        return SoundPath::get_output_count(sound.get_mix_mode(), sound.get_layout(), split_channels);
    }
    // Told the sound state at each interrupt once the sound has started; null for none.
    void set_frame_observer(FrameObserver* observer) { frame_observer = observer; }

    void set_interrupt_freq(double hz);
    // 0 once the machine is known and running; -1 when automatic detection
    // saw no sound-chip port write within its budget. Auto first detects
    // the machine (detect_machine), then starts the one it found.
    int start(double sample_freq, MixMode mix, uint16_t init, uint16_t interrupt, uint16_t stack,
              uint16_t register_value, MachineType machine);
    // What the last automatic start found; None after a forced machine.
    DetectedMachine get_detected_machine() const { return detected; }
    // Whether the machine runs two AY chips (found on a Spectrum, forced or not).
    bool is_turbosound() const { return turbosound; }
    // Writes count samples to each output channel, continuing the song.
    // Before a successful start it writes silence.
    void render(float* const* outputs, int count);
    static int get_channel_count(MixMode mix) { return SoundPath::get_channel_count(mix); }

    // Z80CbInterface
    uint8_t read_memory(uint16_t address) override;
    void write_memory(uint16_t address, uint8_t value) override;
    uint8_t read_port(uint16_t port) override;
    void write_port(uint16_t port, uint8_t value) override;

    // Ay38910CbInterface
    void before_register_change() override;
    void write_port_a(int value) override;
    int read_port_a() override;
    void write_port_b(int value) override;
    int read_port_b() override;

private:
    friend class EmulatorProbe; // tests look at the timeline and the sound path

    // The counters are rebased by this much once past it, long before an
    // int overflows.
    static constexpr int time_wrap = 0x3FFFFFFF;
    // The byte the interrupt acknowledge reads: nothing drives the bus, so
    // it reads #FF (RST #38 in mode 0, the vector at I * 256 + #FF in mode 2).
    static constexpr uint8_t interrupt_vector = 0xFF;
    // The speaker's full swing: that of one chip channel at full volume.
    static constexpr float speaker_swing = 16384.0f;
    // How far ahead of the start a Spectrum is watched for a select of the
    // second TurboSound chip: players select it in their init or in their
    // first frames; two seconds leave room for a slow start at little cost,
    // the CPU running alone.
    static constexpr double turbosound_window_seconds = 2.0;
    static constexpr double default_interrupt_freq = 50.0;
    // Until detection knows the machine, time runs at the CPC's CPU clock.
    static constexpr double undetected_cpu_clock = 4000000.0;
    // Memory at reset: RET over the first page, RST 38H up to the end of a
    // Spectrum's ROM, NOP above.
    static constexpr int ret_fill_end = 0x0100;
    static constexpr int rom_end = 0x4000;
    static constexpr int memory_size = 0x10000;
    // The AY gives one sample of each channel every 8 of its clocks.
    static constexpr double ay_clocks_per_sample = 8.0;
    // The CPU runs ahead of the chip by at most this much time: the most
    // that fits in the free half of the FIFO.
    static constexpr double slice_seconds = SoundPath::buffer_seconds * 0.5;

    // The player's entry points and the registers' start value.
    struct PlayerStart {
        uint16_t init;
        uint16_t interrupt;
        uint16_t stack;
        uint16_t register_value;
    };

    void setup_player(uint16_t init, uint16_t interrupt, uint16_t stack, uint16_t register_value);
    void setup_player(const PlayerStart& player)
    {
        setup_player(player.init, player.interrupt, player.stack, player.register_value);
    }
    // Runs the player from the song's start with no machine chosen, until a
    // port write decides the machine or the detector's budget runs out. A
    // deciding write is held back, with the rest of its step, for
    // start_detected.
    DetectedMachine detect_machine(const PlayerStart& player);
    // The second phase of an automatic start: the found machine takes over
    // where detection stopped, or a beeper tune starts over from the song's
    // start as a Spectrum.
    int start_detected(DetectedMachine found, const PlayerStart& player);
    // Detection, then the TurboSound probe and the late starters' restart.
    int start_automatic(const PlayerStart& player);
    // Goes on detecting past the budget, up to the late budget, for a player
    // whose first sound comes late.
    DetectedMachine detect_late();
    // Runs the CPU alone from where it stands, decoding nothing, for the
    // TurboSound window: whether it selects the second chip. The machine's
    // state is spoilt; the caller starts over from the song's start.
    bool probe_turbosound();
    // The state of the song's start again, on the given machine.
    void start_over(const PlayerStart& player, MachineType machine, bool two_chips);
    // Messages of the CPU go nowhere while a run is repeated.
    void mute_cpu(bool muted);
    // Clocks, mapping and timing of a machine, from the current time on.
    void start_machine(MachineType machine);
    // The deciding write reaches the found machine at the start of its step,
    // as every sound-chip write does; then the step's time is counted.
    void finish_deciding_step();
    void set_machine_clocks(MachineType machine);
    void update_int_period();
    void update_timing();
    void sync_chip();
    void run_slice();
    // The chips render the samples due into the FIFO's planes.
    void render_chips(int16_t* const* spans, int count);
    void write_zx_chip(uint16_t port, uint8_t value);
    void write_sam_chip(uint16_t port, uint8_t value);
    // A write to the ULA (A0 = 0): bit 4 drives the speaker.
    void write_speaker(uint8_t value);
    // A write while no machine is chosen: only the detector looks at it,
    // and the speaker takes its level from port #FE.
    void note_undetected_write(uint16_t port, uint8_t value);
    void save_song_start();
    void restore_song_start();
    uint16_t current_pc() const { return *pc_register; }
    [[gnu::noinline]] void note_frame();
    // Out of line, so that read_memory reaches it by a jump and keeps no frame.
    [[gnu::noinline]] uint8_t read_uninit_memory(uint16_t address);

    // One Z80 step: the interrupt when its time has come (at most one per
    // step), then one instruction, or the halted wait up to stop.
    void step(int stop)
    {
        take_due_interrupt();
        cur_time += cpu.run(stop - cur_time);
    }
    void take_due_interrupt()
    {
        if (cur_time >= next_int_time) {
            next_int_time += int_period;
            if (frame_observer && chip_clock > 0.0)
                note_frame();
            cpu.interrupt(interrupt_vector);
        }
    }

    uint8_t memory[memory_size];
    Ay38910 sound_chip;
    Ay38910 second_chip;  // TurboSound's
    Ay38910* selected_chip = &sound_chip;
    Saa1099 saa;
    Z80Wrapper cpu;
    Intel8255 ppi;
    PortMapping port_mapping = PortMapping::Undetected;
    double interrupt_freq = default_interrupt_freq;
    double cpu_clock = undetected_cpu_clock;
    double chip_clock = 0.0;
    double chip_ticks_per_tstate = 0.0;  // chip_clock / cpu_clock, once the machine is known
    double chip_clocks_per_sample = ay_clocks_per_sample;
    bool turbosound = false;
    bool split_channels = false;
    // The TurboSound probe is running, and whether it saw the second chip selected.
    bool probing = false;
    bool second_chip_selected = false;
    MessageSink* messages = nullptr;
    double sample_freq = 0.0;
    double chip_time_frac = 0.0;
    int cur_time = 0;
    int chip_time = 0;
    int next_int_time = 0;
    int int_period = 0; // set by reset
    SoundPath sound;
    DebugInfo debug_info;
    FrameObserver* frame_observer = nullptr;
    const uint16_t* pc_register = nullptr;
    // The speaker: whether a write has set its level yet, and the level.
    bool speaker_known = false;
    bool speaker_high = false;
    MachineDetector detector;
    DetectedMachine detected = DetectedMachine::None;
    // T-states of the step whose port write decided the machine, counted
    // once the machine has taken that write.
    int deciding_step_tstates = 0;
    // Memory and debug record as the song's start left them, kept while
    // detecting so that a beeper tune can start over as a Spectrum.
    std::unique_ptr<uint8_t[]> start_memory;
    std::unique_ptr<DebugInfo> start_debug;
};

}  // namespace tonecast
