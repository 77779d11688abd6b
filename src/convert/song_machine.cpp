/*
 * Starts a song on an emulator made for this one call and reports the machine it came up on as a
 * short word, with the channel count derived from that word. The settings are prepared before the
 * start, and the emulator is asked only after the start has succeeded.
 */
#include "convert/song_machine.h"

#include <memory>

#include "ayfile/ay_file_reader.h"
#include "common/message_sink.h"
#include "convert/song_conversion.h"
#include "machine/emulator.h"

namespace tonecast {

namespace {

const char* detected_word(DetectedMachine machine)
{
    switch (machine) {
    case DetectedMachine::Zx: return "zx";
    case DetectedMachine::ZxBeeper: return "zx-beeper";
    case DetectedMachine::ZxTurboSound: return "zx-turbosound";
    case DetectedMachine::Cpc: return "cpc";
    case DetectedMachine::Sam: return "sam";
    case DetectedMachine::None: break;
    }
    return "";
}

const char* forced_word(MachineType machine, bool turbosound)
{
    switch (machine) {
    case MachineType::Zx: return turbosound ? "zx-turbosound" : "zx";
    case MachineType::Cpc: return "cpc";
    case MachineType::Zcpc: return "zcpc";
    case MachineType::Sam: return "sam";
    case MachineType::Auto: break;
    }
    return "";
}

}  // namespace

SongMachine SongMachine::of(const AyFileReader& file, int song, const ConversionSettings& settings)
{
    const auto emulator = std::make_unique<Emulator>();
    SongConversion conversion(*emulator, MessageSink::discarded());
    conversion.prepare(settings);
    SongMachine found;
    // A failed start returns the defaults, an empty word and 3 channels.
    if (conversion.start(file, song, settings) != 0)
        return found;
    // A forced machine is reported as forced, whatever was detected; only a forced Zx depends on
    // the TurboSound flag.
    found.word = settings.machine_type == MachineType::Auto
                     ? detected_word(emulator->get_detected_machine())
                     : forced_word(settings.machine_type, emulator->is_turbosound());
    // Reads the word just set: cpc, zcpc and zx-beeper all give 3.
    found.chip_channels = found.word == "sam" || found.word == "zx-turbosound" ? 6 : 3;
    return found;
}

}  // namespace tonecast
