// Arbitrary bytes as an .AY file, converted song by song for a fraction of a
// second each: whatever the player code does, the run must end cleanly.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "app/tonecast.h"
#include "ayfile/ay_file_reader.h"
#include "fuzz_file.h"

using namespace tonecast;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzFile file(data, size);
    if (!file.ok())
        return 0;
    int song_count = 0;
    {
        AyFileReader reader;
        if (reader.load_file(file.path().c_str()) != 0)
            return 0;
        song_count = reader.get_song_count();
    }
    const std::string output = file.path() + ".wav";
    static const char* const mixes[] = {"mono", "stereo", "separated"};
    for (int song = 0; song < song_count; ++song) {
        const std::string number = std::to_string(song + 1);
        // Vary the output path through the mixes and, now and then, the speaker.
        const char* speaker = song % 4 == 3 ? "2" : "off";
        const char* argv[] = {"tonecast", "-s", number.c_str(), "-d", "0.02", "-f", "8000", "-c", mixes[song % 3],
                              "-a", speaker, "-o", output.c_str(), file.path().c_str(), nullptr};
        auto tonecast = std::make_unique<Tonecast>();
        tonecast->run(14, const_cast<char**>(argv));
        std::remove(output.c_str());
    }
    return 0;
}
