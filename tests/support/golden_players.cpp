/*
 * Packs the assembled test players into complete .AY files and returns them with their file names.
 * song_of describes one song as a memory block with its entry points, file_of gathers songs under
 * one author and a description, and build_ay turns the result into bytes. Several songs may share
 * an image and differ in their entry points or length, so one assembled player serves more than
 * one case.
 */
#include "support/golden_players.h"

#include <iterator>

#include "machine/asm/test_players.h"
#include "support/ay_builder.h"

namespace tonecast {

namespace tp = test_players;

namespace {

// N is deduced from the array, so the copy takes the whole image and no separate size has to be
// kept in step with the assembled code.
template <std::size_t N>
AySong song_of(const std::string& name, uint16_t length, const uint8_t (&image)[N], uint16_t origin, uint16_t init,
               uint16_t interrupt)
{
    AySong song;
    song.name = name;
    song.length = length;
    // Z80 pushes go downwards from here, so an image must end well below this address.
    song.stack = 0xF000;
    song.init = init;
    song.interrupt = interrupt;
    song.blocks = {AyBlock{origin, std::vector<uint8_t>(std::begin(image), std::end(image)), -1}};
    return song;
}

AyFile file_of(const std::string& misc, std::vector<AySong> songs)
{
    AyFile file;
    file.author = "Tonecast tests";
    file.misc = misc;
    file.songs = std::move(songs);
    return file;
}

} // namespace

std::vector<GoldenPlayer> golden_players()
{
    // Lengths in interrupt periods: 150 is 3 s at 50 Hz, 0 none given.
    const AyFile song = file_of(
        "tone A gliding, envelope on B, noise on C",
        {song_of("Glide", 150, tp::song::image, tp::song::origin, tp::song::song_init, tp::song::song_play),
         song_of("Glide, no length", 0, tp::song::image, tp::song::origin, tp::song::song_init, tp::song::song_play)});
    // Three songs from one image: the entry points select the player. 100 periods are 2 s at 50
    // Hz.
    const AyFile tones = file_of(
        "steady tones and a level blinking at every interrupt",
        {song_of("Spectrum tone", 100, tp::tone::image, tp::tone::origin, tp::tone::zx_tone_init, tp::tone::zx_tone_play),
         song_of("Blink", 100, tp::tone::image, tp::tone::origin, tp::tone::zx_blink_init, tp::tone::zx_blink_play),
         song_of("CPC tone", 100, tp::tone::image, tp::tone::origin, tp::tone::cpc_tone_init,
                 tp::tone::cpc_tone_play)});
    const AyFile levels = file_of(
        "fixed levels: steps on A, a chord of three levels",
        {song_of("Steps", 50, tp::levels::image, tp::levels::origin, tp::levels::steps_init, tp::levels::steps_play),
         song_of("Chord", 50, tp::levels::image, tp::levels::origin, tp::levels::chord_init, tp::levels::chord_play)});
    const AyFile cpc = file_of("a CPC player that reads a register back",
                               {song_of("Readback", 50, tp::cpc::image, tp::cpc::origin, tp::cpc::cpc_init,
                                        tp::cpc::cpc_play)});
    // Length 0: the file itself gives a conversion no end for this song.
    const AyFile debug = file_of("every access that the debug report lists",
                                 {song_of("Debug", 0, tp::debug::image, tp::debug::origin, tp::debug::dbg_init,
                                          tp::debug::dbg_play)});
    const AyFile silent = file_of("the border port only: no machine fits",
                                  {song_of("Silent", 0, tp::interrupts::image, tp::interrupts::origin,
                                           tp::interrupts::silent_init, tp::interrupts::silent_play)});
    // The golden table finds the files by these names, so a renamed entry needs the same change
    // there.
    return {
        {"song.ay", build_ay(song)},     {"tones.ay", build_ay(tones)}, {"levels.ay", build_ay(levels)},
        {"cpc.ay", build_ay(cpc)},       {"debug.ay", build_ay(debug)}, {"silent.ay", build_ay(silent)},
    };
}

}  // namespace tonecast
