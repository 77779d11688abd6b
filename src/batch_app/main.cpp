#include "batch/batch.h"
#include "batch_app/batch_cli.h"

int main(int argc, char** argv)
{
    BatchOptions options;
    int exit_status = 0;
    if (!BatchCli().parse(argc, argv, options, exit_status))
        return exit_status;
    return Batch().run(options);
}
