#include "machine/z80_callbacks.h"

Z80CbInterface* current_callback = nullptr;

void z80_patch(Z80Registers* /*registers*/)
{
    // Nothing uses the hook in this program.
}
