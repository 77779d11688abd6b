#pragma once

// The libebur128 state behind a LoudnessMeter, shared with AlbumLoudness
// only: the meter's header stays free of libebur128.
#include "collection/loudness_meter.h"

#ifdef TONECAST_HAVE_EBUR128
#include <ebur128.h>

namespace tonecast {

struct LoudnessMeter::Codec {
    ebur128_state* state = nullptr;
};

}  // namespace tonecast
#endif
