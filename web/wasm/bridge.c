/* The page's way into the C API's callbacks: C functions that hand each
 * block of samples and each progress report to the JavaScript functions the
 * loader sets on the module (onBlock, onProgress), so that no function
 * pointer has to be made from JavaScript. */

#include <emscripten.h>

#include "tonecast/tonecast.h"

EM_JS(int, tonecast_web_block, (const float* const* channels, int channel_count, int frame_count), {
    return Module.onBlock ? Module.onBlock(channels, channel_count, frame_count) : 0;
});

EM_JS(void, tonecast_web_progress, (double done_frames, double total_frames), {
    if (Module.onProgress) Module.onProgress(done_frames, total_frames);
});

static int on_block(const float* const* channels, int channel_count, int frame_count, void* user_data)
{
    (void)user_data;
    return tonecast_web_block(channels, channel_count, frame_count);
}

static void on_progress(long long done_frames, long long total_frames, void* user_data)
{
    (void)user_data;
    tonecast_web_progress((double)done_frames, (double)total_frames);
}

/* Progress of this converter's renders goes to Module.onProgress, or nowhere. */
EMSCRIPTEN_KEEPALIVE void tonecast_web_report_progress(tonecast_converter* converter, int enabled)
{
    tonecast_set_progress(converter, enabled ? on_progress : NULL, NULL);
}

/* tonecast_render_floats with every block going to Module.onBlock. */
EMSCRIPTEN_KEEPALIVE int tonecast_web_render_floats(tonecast_converter* converter, const tonecast_settings* settings)
{
    return tonecast_render_floats(converter, settings, on_block, NULL);
}

/* tonecast_plan's frame count as a double (exact below 2^53), with the seconds at *record_seconds. */
EMSCRIPTEN_KEEPALIVE int tonecast_web_plan(tonecast_converter* converter, const tonecast_settings* settings,
                                           double* record_frames, double* record_seconds)
{
    long long frames = 0;
    int status = tonecast_plan(converter, settings, &frames, record_seconds);
    *record_frames = (double)frames;
    return status;
}
