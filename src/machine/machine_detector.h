#pragma once

#include <cstdint>

#include "machine/detected_machine.h"

namespace tonecast {

// One port write of the player.
struct PortWrite {
    uint16_t port = 0;
    uint8_t value = 0;
};

// Tells the machine from the port writes of a player that runs with no
// machine chosen yet: the first write that fits a machine's sound-chip ports
// decides, and is kept so that the machine, once timed, can take it; a
// player that only ever toggled the Spectrum's speaker is a beeper tune.
// The player runs for at most the budget in T-states.
class MachineDetector {
public:
    static constexpr int default_budget = 4000000;
    // How far a player that has made no sound within the budget is followed
    // for its first sound-port write: 60 s at the clock of detection (4 MHz).
    static constexpr int late_budget = 240000000;

    explicit MachineDetector(int budget_tstates = default_budget) : budget(budget_tstates) {}

    // Nothing seen yet.
    void reset();
    // Returns true when this write decides the machine. Writes after that
    // are not looked at.
    bool note_write(uint16_t port, uint8_t value);

    bool is_decided() const { return deciding != DetectedMachine::None; }
    // A chip write decided, or the speaker toggled: the player makes sound.
    bool has_sound() const { return is_decided() || speaker_toggled; }
    int get_budget() const { return budget; }
    // The machine the deciding write fits, else ZxBeeper when the speaker
    // toggled, else None.
    DetectedMachine get_result() const;
    // The write that decided the machine (meaningful once is_decided).
    const PortWrite& get_deciding_write() const { return deciding_write; }

private:
    // The machine whose sound-chip ports include port, or None.
    static DetectedMachine machine_of(uint16_t port);
    void note_speaker(uint8_t value);

    int budget;
    DetectedMachine deciding = DetectedMachine::None;
    PortWrite deciding_write;
    bool speaker_known = false;
    bool speaker_high = false;
    bool speaker_toggled = false;
};

}  // namespace tonecast
