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
    return tonecast::Batch().run(options);
}
