/*
 * Gives the client interface's virtual destructor its single out-of-line definition.
 */
#include "machine/z80_cb_interface.h"

Z80CbInterface::~Z80CbInterface() = default;
