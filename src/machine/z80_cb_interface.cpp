/*
 * Gives the interface's virtual destructor its single definition, outside the header.
 */
#include "machine/z80_cb_interface.h"

namespace tonecast {

Z80CbInterface::~Z80CbInterface() = default;

}  // namespace tonecast
