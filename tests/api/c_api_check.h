#ifndef TONECAST_TESTS_C_API_CHECK_H
#define TONECAST_TESTS_C_API_CHECK_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Each returns NULL when its checks hold, else what failed. */
const char* c_check_render_wav(const char* ay_path, int song, double seconds, const char* wav_path);
/* Also gives the WAV bytes rendered in memory (1.5 s, separated, 24-bit). */
const char* c_check_memory_and_floats(const char* ay_path, const unsigned char** wav, size_t* wav_size);
const char* c_check_failures(const char* missing_path);

#ifdef __cplusplus
}
#endif

#endif
