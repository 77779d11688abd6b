#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tonecast {

// The temporaries that a run killed while writing left beside its outputs
// (temporary_names): a later run that writes the same names removes them,
// but only those whose writer is gone (no process of the id in the name
// runs here, and no one holds the file's lock) and never a link.
namespace stale_temporaries {

// Looks through one folder for the temporaries of these output file names
// (without the folder); returns how many it removed.
std::size_t reclaim(const std::string& folder, const std::vector<std::string>& file_names);

}  // namespace stale_temporaries

}  // namespace tonecast
