/*
 * Decodes a FLAC file from start to end and discards the samples, keeping only what shows whether
 * the file is whole. libFLAC calls back into on_metadata, on_frame and on_error, which record
 * their findings in one Decoding reached through the data pointer. Afterwards verdict() weighs
 * those findings, and the MD5 comparison made when the decoder finishes has the last word. Without
 * libFLAC, check() gives just a reason.
 */
#include "collection/flac_check.h"

#include <algorithm>
#include <cstdio>

#include "common/native_files.h"

#ifdef TONECAST_HAVE_FLAC
#include <FLAC/stream_decoder.h>
#endif

namespace tonecast {

bool FlacCheck::available()
{
#ifdef TONECAST_HAVE_FLAC
    return true;
#else
    return false;
#endif
}

#ifdef TONECAST_HAVE_FLAC

namespace {

// What the callbacks gather during one check. It sits on the stack of check() and has to stay
// there until the decoder has finished.
struct Decoding {
    FlacCheck::Result result;
    bool has_streaminfo = false;
    bool has_md5 = false;
    std::string first_error;
};

FLAC__StreamDecoderWriteStatus on_frame(const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const[],
                                        void* data)
{
    // blocksize counts samples per channel, the unit of STREAMINFO's total: a stereo block of 4096
    // adds 4096, not 8192.
    static_cast<Decoding*>(data)->result.decoded_frames += frame->header.blocksize;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void on_metadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* block, void* data)
{
    if (block->type != FLAC__METADATA_TYPE_STREAMINFO)
        return;
    Decoding& decoding = *static_cast<Decoding*>(data);
    const FLAC__StreamMetadata_StreamInfo& info = block->data.stream_info;
    decoding.has_streaminfo = true;
    decoding.result.channel_count = static_cast<int>(info.channels);
    decoding.result.bits_per_sample = static_cast<int>(info.bits_per_sample);
    decoding.result.sample_rate = info.sample_rate;
    decoding.result.total_frames = info.total_samples;
    // Sixteen zero bytes mean in FLAC that no MD5 was stored, so one nonzero byte is enough to
    // count it as stated.
    decoding.has_md5 = std::any_of(info.md5sum, info.md5sum + 16, [](FLAC__byte b) { return b != 0; });
}

const char* error_text(FLAC__StreamDecoderErrorStatus status)
{
    switch (status) {
    case FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC:
        return "lost sync (the file is cut short, or holds bytes that are no frame)";
    case FLAC__STREAM_DECODER_ERROR_STATUS_BAD_HEADER:
        return "a frame header is damaged";
    case FLAC__STREAM_DECODER_ERROR_STATUS_FRAME_CRC_MISMATCH:
        return "a frame does not match its CRC";
    default:
        return FLAC__StreamDecoderErrorStatusString[status];
    }
}

// libFLAC reports an error here and then looks for the next frame, so decoding can still reach the
// end of a damaged file. Only the first error is kept, as the later ones often follow from it.
void on_error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* data)
{
    Decoding& decoding = *static_cast<Decoding*>(data);
    if (decoding.first_error.empty())
        decoding.first_error = error_text(status);
}

// Why the decoded stream is not the whole file, or nothing.
std::string verdict(const Decoding& decoding, FLAC__StreamDecoderState state)
{
    const FlacCheck::Result& result = decoding.result;
    // The tests run from the most basic cause to the most specific, and the first that fails gives
    // the reason. Without STREAMINFO the counts below would still be their zero defaults.
    if (!decoding.has_streaminfo)
        return "no FLAC stream (no STREAMINFO block)";
    if (!decoding.first_error.empty())
        return "decoding error: " + decoding.first_error;
    if (state != FLAC__STREAM_DECODER_END_OF_STREAM)
        return std::string("the decoder stopped: ") + FLAC__StreamDecoderStateString[state];
    // Zero is FLAC's way of saying that the total is unknown, so there is nothing to compare the
    // decoded count with.
    if (result.total_frames == 0)
        return "STREAMINFO states no sample count";
    // This has to be tested here because finish also reports success when there is no MD5 to
    // compare.
    if (!decoding.has_md5)
        return "STREAMINFO states no MD5";
    if (result.decoded_frames != result.total_frames)
        return "decodes to " + std::to_string(result.decoded_frames) + " of " + std::to_string(result.total_frames) +
               " samples";
    return "";
}

}  // namespace

FlacCheck::Result FlacCheck::check(const std::string& path)
{
    Decoding decoding;
    std::FILE* file = native::open_file(path, "rb");
    if (!file) {
        decoding.result.reason = "cannot open the file";
        return decoding.result;
    }
    FLAC__StreamDecoder* decoder = FLAC__stream_decoder_new();
    if (!decoder) {
        std::fclose(file);
        decoding.result.reason = "out of memory";
        return decoding.result;
    }
    // MD5 checking is off by default and can be switched on only before the decoder is
    // initialised.
    FLAC__stream_decoder_set_md5_checking(decoder, true);
    // From here on the decoder owns the file and closes it at finish.
    const FLAC__StreamDecoderInitStatus init =
        FLAC__stream_decoder_init_FILE(decoder, file, on_frame, on_metadata, on_error, &decoding);
    if (init != FLAC__STREAM_DECODER_INIT_STATUS_OK) {
        FLAC__stream_decoder_delete(decoder);
        decoding.result.reason = FLAC__StreamDecoderInitStatusString[init];
        return decoding.result;
    }
    FLAC__stream_decoder_process_until_end_of_stream(decoder);
    // The state is read before finish, which resets the decoder and would lose the end-of-stream
    // mark.
    std::string reason = verdict(decoding, FLAC__stream_decoder_get_state(decoder));
    // finish compares the MD5 of what was decoded with the stated one.
    const bool md5_matches = FLAC__stream_decoder_finish(decoder) != 0;
    FLAC__stream_decoder_delete(decoder);
    // A file cut short usually fails the MD5 too, so the mismatch is named only when verdict()
    // found nothing more precise.
    if (reason.empty() && !md5_matches)
        reason = "the samples do not have the MD5 that STREAMINFO states";
    decoding.result.complete = reason.empty();
    decoding.result.reason = reason;
    return decoding.result;
}

#else

FlacCheck::Result FlacCheck::check(const std::string&)
{
    Result result;
    result.reason = "this build has no FLAC decoder";
    return result;
}

#endif

}  // namespace tonecast
