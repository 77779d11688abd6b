/*
 * Forwards each block to the referenced writer, which must outlive the sink.
 */
#include "writers/wav_sink.h"

#include "writers/wav_writter.h"

namespace tonecast {

int WavSink::write(const ChannelBuffer* channels, int count)
{
    return writer.write(channels, count);
}

}  // namespace tonecast
