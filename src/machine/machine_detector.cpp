#include "machine/machine_detector.h"

#include "machine/machine_ports.h"

namespace tonecast {

void MachineDetector::reset()
{
    deciding = DetectedMachine::None;
    deciding_write = PortWrite{};
    speaker_known = false;
    speaker_high = false;
    speaker_toggled = false;
}

DetectedMachine MachineDetector::machine_of(uint16_t port)
{
    // The CPC first: its ports also fit the Spectrum's loose decoding.
    if (ports::is_cpc_chip(port))
        return DetectedMachine::Cpc;
    if (ports::is_zx_chip(port))
        return DetectedMachine::Zx;
    if (ports::is_sam_chip(port))
        return DetectedMachine::Sam;
    return DetectedMachine::None;
}

bool MachineDetector::note_write(uint16_t port, uint8_t value)
{
    if (is_decided())
        return false;
    // The speaker's port before the chips' ones: a write to #F4FE toggles
    // the speaker and is no evidence of a CPC.
    if (ports::is_speaker(port)) {
        note_speaker(value);
        return false;
    }
    deciding = machine_of(port);
    if (!is_decided())
        return false;
    deciding_write = PortWrite{port, value};
    return true;
}

void MachineDetector::note_speaker(uint8_t value)
{
    const bool high = (value & ports::speaker_bit) != 0;
    if (speaker_known && high != speaker_high)
        speaker_toggled = true;
    speaker_known = true;
    speaker_high = high;
}

DetectedMachine MachineDetector::get_result() const
{
    if (is_decided())
        return deciding;
    return speaker_toggled ? DetectedMachine::ZxBeeper : DetectedMachine::None;
}

}  // namespace tonecast
