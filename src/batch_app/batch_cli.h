#pragma once

#include "batch/batch_options.h"

namespace tonecast {

// The command line of tonecast-batch, read with CLI11 into BatchOptions.
class BatchCli {
public:
    // true when the batch is to run; otherwise exit_status says how the
    // program ends: 0 after --help or --version, 2 after a usage error
    // (its message on standard error).
    bool parse(int argc, char** argv, BatchOptions& options, int& exit_status);

    // The worker count when --jobs is not given: the processors this
    // process may run on.
    static int default_jobs();
};

}  // namespace tonecast
