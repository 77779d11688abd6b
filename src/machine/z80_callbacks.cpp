#include "machine/z80_callbacks.h"

namespace tonecast {

void z80_patch(Z80Registers* /*registers*/)
{
    // Nothing uses the hook in this program.
}

}  // namespace tonecast
