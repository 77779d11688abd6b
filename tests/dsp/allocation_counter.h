#pragma once

#include <cstddef>

namespace tonecast {

// Counts the global operator new calls of the test program, so that tests
// can show that a piece of code allocates nothing.
std::size_t allocation_count();

}  // namespace tonecast
