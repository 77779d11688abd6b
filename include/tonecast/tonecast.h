#ifndef TONECAST_TONECAST_H
#define TONECAST_TONECAST_H

/* Tonecast's C API (C99): renders the songs of .AY chip-music files to WAV
 * files, WAV bytes in memory, or float samples. A thin layer over the C++
 * API of tonecast/tonecast.hpp, for C programs, other languages and the
 * browser build.
 *
 * Call order: tonecast_new; tonecast_open_file or tonecast_open_memory;
 * then the file's texts and songs and any number of renders, each with a
 * settings object (tonecast_settings_new, the setters); tonecast_free and
 * tonecast_settings_free at the end. Functions that can fail return a status
 * code, TONECAST_OK (0) or one of TONECAST_E_*; tonecast_last_message gives
 * the message of the converter's last failure, tonecast_status_text a
 * generic text for a code. Strings returned stay valid until the next call
 * on the same converter. Nothing is printed. A converter is used by one
 * thread at a time, except tonecast_cancel, which any thread may call. */

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TONECAST_OK 0
#define TONECAST_E_INVALID_ARGUMENT 1
#define TONECAST_E_CANNOT_OPEN_FILE 2
#define TONECAST_E_INVALID_FILE 3
#define TONECAST_E_SONG_OUT_OF_RANGE 4
#define TONECAST_E_CANNOT_START 5
#define TONECAST_E_SKIP_PAST_END 6
#define TONECAST_E_TOO_LONG 7
#define TONECAST_E_WRITE_FAILED 8
#define TONECAST_E_CANCELLED 9
#define TONECAST_E_NOT_SUPPORTED 10
#define TONECAST_E_NO_FILE 11
#define TONECAST_E_NO_MEMORY 12

#define TONECAST_MIX_MONO 0
#define TONECAST_MIX_STEREO 1
#define TONECAST_MIX_SEPARATED 2

#define TONECAST_FORMAT_INT8 0
#define TONECAST_FORMAT_INT16 1
#define TONECAST_FORMAT_INT24 2
#define TONECAST_FORMAT_FLOAT32 3

#define TONECAST_MACHINE_AUTO 0
#define TONECAST_MACHINE_ZX 1
#define TONECAST_MACHINE_CPC 2
#define TONECAST_MACHINE_ZCPC 3
#define TONECAST_MACHINE_SAM 4

#define TONECAST_SPEAKER_OFF (-1)
#define TONECAST_SPEAKER_1 0
#define TONECAST_SPEAKER_2 1
#define TONECAST_SPEAKER_3 2

typedef struct tonecast_converter tonecast_converter;
typedef struct tonecast_settings tonecast_settings;

/* Receives each block of float samples (full scale 1.0), one array per
 * channel; a non-zero return stops the render with TONECAST_E_WRITE_FAILED. */
typedef int (*tonecast_block_callback)(const float* const* channels, int channel_count, int frame_count,
                                       void* user_data);
/* Hears the recorded samples done so far out of the total. */
typedef void (*tonecast_progress_callback)(long long done_frames, long long total_frames, void* user_data);

const char* tonecast_version(void);
const char* tonecast_status_text(int status);

/* NULL when out of memory. */
tonecast_converter* tonecast_new(void);
void tonecast_free(tonecast_converter* converter);
const char* tonecast_last_message(const tonecast_converter* converter);

int tonecast_open_file(tonecast_converter* converter, const char* path);
int tonecast_open_memory(tonecast_converter* converter, const unsigned char* data, size_t size);

/* The opened file: texts are the file's bytes, NUL-ended; "" before a file is opened. */
const char* tonecast_author(const tonecast_converter* converter);
const char* tonecast_misc(const tonecast_converter* converter);
int tonecast_song_count(const tonecast_converter* converter);
int tonecast_main_song(const tonecast_converter* converter); /* 0-based */
const char* tonecast_song_title(const tonecast_converter* converter, int song);
/* In interrupt periods; 0 when the file states none (or the song does not exist). */
int tonecast_song_length(const tonecast_converter* converter, int song);
int tonecast_song_fade(const tonecast_converter* converter, int song);

/* Settings start as `tonecast` without options: the main song, stereo,
 * 16-bit, 44100 Hz, 50 Hz interrupts, the song's own length or else 90 s,
 * automatic machine, no speaker. Setters return TONECAST_E_INVALID_ARGUMENT
 * for a value out of the range that `tonecast` accepts. */
tonecast_settings* tonecast_settings_new(void);
void tonecast_settings_free(tonecast_settings* settings);
int tonecast_settings_set_song(tonecast_settings* settings, int song);           /* 0-based; -1 main */
int tonecast_settings_set_mix(tonecast_settings* settings, int mix);             /* TONECAST_MIX_* */
int tonecast_settings_set_channels(tonecast_settings* settings, int mask);       /* bit 0 A, 1 B, 2 C */
int tonecast_settings_set_format(tonecast_settings* settings, int format);       /* TONECAST_FORMAT_* */
int tonecast_settings_set_sample_rate(tonecast_settings* settings, double hz);
int tonecast_settings_set_interrupt_rate(tonecast_settings* settings, double hz);
/* Seconds recorded; a negative value takes the song's own length (else 90 s). */
int tonecast_settings_set_duration(tonecast_settings* settings, double seconds);
int tonecast_settings_set_skip(tonecast_settings* settings, double seconds);
int tonecast_settings_set_machine(tonecast_settings* settings, int machine);     /* TONECAST_MACHINE_* */
int tonecast_settings_set_speaker(tonecast_settings* settings, int speaker);     /* TONECAST_SPEAKER_* */
/* With TONECAST_MIX_SEPARATED: 1 gives one output per chip channel (six on
 * a SAM Coupé or a TurboSound Spectrum), 0 (the default) tonecast's three. */
int tonecast_settings_set_split_channels(tonecast_settings* settings, int split);

/* Output channels of the settings' mix (1, 2 or 3; split channels may give 6,
 * which the block callback's channel_count tells), and the frames and
 * seconds the render will record for the opened file. */
int tonecast_channel_count(const tonecast_settings* settings);
int tonecast_plan(tonecast_converter* converter, const tonecast_settings* settings, long long* record_frames,
                  double* record_seconds);

/* The machine the settings' song plays on, found by starting it: "zx",
 * "zx-beeper", "zx-turbosound", "cpc", "zcpc" or "sam"; NULL when none is
 * found (tonecast_last_message says why). */
const char* tonecast_machine(tonecast_converter* converter, const tonecast_settings* settings);

/* Called during the renders of this converter; NULL for none. */
void tonecast_set_progress(tonecast_converter* converter, tonecast_progress_callback callback, void* user_data);
/* Stops a render in progress between blocks (TONECAST_E_CANCELLED); the next render clears it. */
void tonecast_cancel(tonecast_converter* converter);

/* One WAV file holding every channel, the bytes `tonecast -o PATH` writes. */
int tonecast_render_wav(tonecast_converter* converter, const tonecast_settings* settings, const char* path);
/* The same bytes in memory: *data (release it with tonecast_release) and *size. */
int tonecast_render_wav_memory(tonecast_converter* converter, const tonecast_settings* settings,
                               unsigned char** data, size_t* size);
void tonecast_release(void* data);
/* The float samples, block by block. */
int tonecast_render_floats(tonecast_converter* converter, const tonecast_settings* settings,
                           tonecast_block_callback callback, void* user_data);

#ifdef __cplusplus
}
#endif

#endif
