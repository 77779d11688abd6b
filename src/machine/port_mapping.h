#pragma once

namespace tonecast {

// The I/O decoding in force: none until the machine is known, then the
// CPC's (sound chip behind the 8255), the Spectrum's or the SAM Coupé's.
enum class PortMapping : int { Undetected = 0, Cpc = 1, Zx = 2, Sam = 3 };

}  // namespace tonecast
