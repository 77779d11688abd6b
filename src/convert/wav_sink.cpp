/*
 * Forwards each batch to the WAV writer and returns its status unchanged.
 */
#include "convert/wav_sink.h"

#include "wav/wav_writter.h"

namespace tonecast {

int WavSink::write(const ChannelBuffer* channels, int count)
{
    return writer.write(channels, count);
}

}  // namespace tonecast
