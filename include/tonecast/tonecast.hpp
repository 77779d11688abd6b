#pragma once

// Tonecast's C++ API: renders the songs of .AY chip-music files, the Z80
// music players of ZX Spectrum and Amstrad CPC software, to audio.
//
//     tonecast::Converter converter;
//     tonecast::Status status = converter.open_file("music.ay");
//     tonecast::ConversionSettings settings;      // stereo, 16-bit, 44100 Hz, main song
//     tonecast::WavFileSink wav("music.wav");
//     if (status) status = converter.render(settings, {&wav});
//     if (!status) std::fprintf(stderr, "Error: %s\n", status.message().c_str());
//
// Everything is in namespace tonecast; the C API is tonecast/tonecast.h.

#include "tonecast/converter.hpp"
#include "tonecast/progress_listener.hpp"
#include "tonecast/settings.hpp"
#include "tonecast/sinks.hpp"
#include "tonecast/status.hpp"
#include "tonecast/version.hpp"
