#pragma once

#include <string>
#include <vector>

namespace tonecast {

class MessageSink;

// Checks made before any output is opened, so that a run can never write
// over its own input or write two outputs into one file. Identity counts,
// not spelling: names of existing files are compared as files (links
// included), new ones by their absolute, normalised path (in one case on
// Windows, whose file systems ignore it).

// 0, or -1 after "Error: output file %s is the input file." or "... is
// given twice." for the first offending name (the later of a pair).
int check_output_names(const std::string& input, const std::vector<std::string>& outputs, MessageSink& messages);

// True when writing to the name writes to this process's standard output.
bool is_standard_output(const std::string& name);

}  // namespace tonecast
