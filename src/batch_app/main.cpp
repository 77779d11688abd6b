#include <cstdio>
#include <exception>
#include <new>

#include "common/command_line.h"
#include "batch/batch.h"
#include "batch_app/batch_cli.h"

int main(int argc, char** argv)
{
    // UTF-8 arguments and byte-exact console streams on every system, as tonecast has them.
    tonecast::CommandLine command_line(argc, argv);
    tonecast::BatchOptions options;
    int exit_status = 0;
    if (!tonecast::BatchCli().parse(command_line.argc(), command_line.argv(), options, exit_status))
        return exit_status;
    // A song's failures are the song's; what is left (the plan, the
    // manifest) ends the run with a line, never with an abort.
    try {
        return tonecast::Batch().run(options);
    } catch (const std::bad_alloc&) {
        std::fputs("tonecast-batch: out of memory\n", stderr);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "tonecast-batch: %s\n", failure.what());
    }
    return 1;
}
