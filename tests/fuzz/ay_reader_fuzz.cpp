// Arbitrary bytes as an .AY file: the reader must either reject them with its
// message or hold songs and blocks that every accessor can reach safely.
#include <cstddef>
#include <cstdint>

#include "ayfile/ay_file_reader.h"
#include "fuzz_file.h"

using namespace tonecast;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzFile file(data, size);
    if (!file.ok())
        return 0;
    AyFileReader reader;
    if (reader.load_file(file.path().c_str()) != 0)
        return 0;
    unsigned sum = reader.get_author().size() + reader.get_misc().size() +
                   static_cast<unsigned>(reader.get_main_song());
    for (int song = 0; song < reader.get_song_count(); ++song) {
        sum += reader.get_song_name(song).size() + static_cast<unsigned>(reader.get_song_length(song)) +
               reader.get_register_value(song) + reader.get_stack_address(song) + reader.get_init_address(song) +
               reader.get_interrupt_address(song);
        for (int block = 0; block < reader.get_block_count(song); ++block) {
            const uint8_t* bytes = reader.get_block_data(song, block);
            const int length = reader.get_block_length(song, block);
            sum += reader.get_block_address(song, block);
            // Touch every byte the reader claims to hold, so ASan sees an overrun.
            for (int i = 0; i < length; ++i)
                sum += bytes[i];
        }
    }
    volatile unsigned sink = sum;
    (void)sink;
    return 0;
}
