#pragma once

namespace tonecast {

// The I/O decoding in force: none until the machine is known, then the
// CPC's (sound chip behind the 8255) or the Spectrum's.
enum class PortMapping : int { Undetected = 0, Cpc = 1, Zx = 2 };

}  // namespace tonecast
