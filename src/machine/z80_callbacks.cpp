#include "machine/z80_callbacks.h"

void z80_patch(Z80Registers* /*registers*/)
{
    // Nothing uses the hook in this program.
}
