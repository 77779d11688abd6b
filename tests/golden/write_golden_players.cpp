// Writes the golden-output table's test players into a folder, for
// tools/record_golden.py. Usage: tonecast_golden_players <folder>
#include <cstdio>
#include <fstream>
#include <string>

#include "support/golden_players.h"

using namespace tonecast;

int main(int argc, char** argv)
{
    // Exit status 2 means wrong usage and 1 means a file that could not be written.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    for (const GoldenPlayer& player : golden_players()) {
        const std::string path = std::string(argv[1]) + "/" + player.name;
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(player.bytes.data()), static_cast<std::streamsize>(player.bytes.size()));
        // A failed open also leaves the stream failed, so this one test covers both. The first
        // failure ends the run and leaves the earlier players in the folder.
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
