/* The C entry table of libglwvideo.so, the module that writes and reads AVI
 * files through FFmpeg. The engine loads it on the first video call, so that
 * opening the engine never loads FFmpeg and the codec libraries it pulls in.
 *
 * Only plain C types cross: the engine keeps the Video class, its events,
 * its cancel flag, the messages and the compression chooser; the module
 * only turns bitmaps into frames and frames into bitmaps. Each call answers
 * 0 (done), an AVI error code (AVIERR_*, a negative number) or a positive
 * run-time error number (GLW_VIDEO_OUT_OF_MEMORY, GLW_VIDEO_INTERNAL_ERROR)
 * when the module ran out of memory or met a failure of its own: no C++
 * exception ever leaves the module. */
#ifndef GLW_VIDEO_MODULE_H
#define GLW_VIDEO_MODULE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The exported function that gives the table, of type glw_video_module_fn. */
#define GLW_VIDEO_MODULE_ENTRY "glw_video_module"

#define GLW_VIDEO_OUT_OF_MEMORY 7
#define GLW_VIDEO_INTERNAL_ERROR 51

/* The largest frame cut into a bitmap, in pixels: 8192 x 8192, 192 MB at 24
 * bits, far above any real video's frames. */
#define GLW_VIDEO_MAX_FRAME_PIXELS (INT64_C(1) << 26)

/* The largest frame a video file of fileBytes bytes may declare: 16 pixels
 * for each of its bytes (a real video's first picture alone takes well over
 * a byte for 16 pixels; a few hundred bytes of blank frames declaring
 * gigabytes of pixels take far less), and never less than a full HD frame.
 * Decoders hold several frames of that size at once. */
static inline int64_t glw_video_backed_frame_pixels(int64_t fileBytes) {
    const int64_t always = INT64_C(1) << 21; /* 2048 x 1024, above 1920 x 1080 */
    const int64_t backed =
        fileBytes > GLW_VIDEO_MAX_FRAME_PIXELS / 16 ? GLW_VIDEO_MAX_FRAME_PIXELS : fileBytes * 16;
    return backed > always ? backed : always;
}

/* A codec the writer can use on this machine. */
typedef struct glw_video_codec {
    const char* name;  /* "raw", "mjpeg", ... */
    const char* label; /* the French label a dialog shows, UTF-8 */
    int32_t usesQuality, usesKeyFrames, usesDataRate;
} glw_video_codec;

typedef struct glw_video_compression {
    const char* codec;
    int32_t quality;       /* 0 to 100, -1 the default */
    int32_t keyFrameEvery; /* 0 the codec's default */
    int32_t dataRate;      /* kbit/s, 0 none */
} glw_video_compression;

/* A bitmap as the engine holds it: its BITMAPINFOHEADER (40 bytes, as the
 * engine decoded it), the information block as the file stores it (header,
 * colour table or masks) and the pixel block. Lent for the call only. */
typedef struct glw_video_bitmap {
    uint8_t infoHeader[40];
    const uint8_t* info;
    size_t infoSize;
    const uint8_t* pixels;
    size_t pixelSize;
} glw_video_bitmap;

/* What the reader found in the first video stream of a file. */
typedef struct glw_video_stream {
    int64_t start;  /* index of its first frame */
    int64_t length; /* frames its header announces; -1 none although the index holds some */
    int32_t width, height;
} glw_video_stream;

/* What the media reader found in the first video stream of any file. */
typedef struct glw_media_info {
    int32_t width, height;    /* every frame comes out at this size */
    int32_t rateNum, rateDen; /* frames per second as a fraction; 0/0 unknown */
    int64_t frames;           /* frames expected, 0 unknown */
    int32_t framesAnnounced;  /* 1: frames is what the file's header says, not a guess */
} glw_media_info;

/* A face of fixed pitch and the characters rasterised in it. */
typedef struct glw_glyph_set {
    int32_t cellWidth, cellHeight; /* every character's cell, in pixels */
    int32_t fellBack;              /* 1: the family asked for gave way to monospace */
    char family[128];              /* the face used, UTF-8, cut to fit */
    int32_t advances[256];         /* in whole pixels; -1 for a character not rasterised */
    /* The coverage of each character (0 to 255), cellWidth x cellHeight
     * bytes row by row; NULL for a character that draws nothing. */
    const uint8_t* masks[256];
} glw_glyph_set;

/* What glyphsCreate answers besides 0 and GLW_VIDEO_OUT_OF_MEMORY: no face
 * of fixed pitch on this machine. */
#define GLW_VIDEO_NO_FIXED_FACE 53

/* What writerAddAudio answers besides 0 and failures: the source has no
 * sound (or is no file FFmpeg reads), or its sound cannot be decoded or
 * encoded again on this machine. The video is written without sound. */
#define GLW_VIDEO_NO_AUDIO 54
#define GLW_VIDEO_AUDIO_UNREADABLE 55

typedef struct glw_avi_writer glw_avi_writer;
typedef struct glw_avi_reader glw_avi_reader;
typedef struct glw_media_reader glw_media_reader;

typedef struct glw_video_module_table {
    /* The table's size is its version: members are only ever added at the
     * end, and an engine takes a table at least as large as its own. */
    uint32_t size; /* sizeof(glw_video_module_table) of the module */

    /* The codecs this machine can write, "raw" first; the array lives as
     * long as the module. */
    const glw_video_codec* (*codecs)(int32_t* count);

    /* The steps of writing one video stream into an AVI file. Destroying a
     * writer completes its file if release was not called. */
    glw_avi_writer* (*writerCreate)(void);
    int32_t (*writerOpen)(glw_avi_writer* w, const char* path);
    int32_t (*writerCreateStream)(glw_avi_writer* w, int32_t width, int32_t height, int32_t rate);
    int32_t (*writerCompress)(glw_avi_writer* w, const glw_video_compression* options);
    int32_t (*writerSetFormat)(glw_avi_writer* w, const glw_video_bitmap* first);
    /* One frame at a position (frame index position - 1), forwards only. */
    int32_t (*writerWrite)(glw_avi_writer* w, int64_t position, const glw_video_bitmap* bitmap);
    int32_t (*writerRelease)(glw_avi_writer* w);
    void (*writerDestroy)(glw_avi_writer* w);

    /* Reading: open finds the first video stream and describes it;
     * openDecoder answers AVIERR_NOCOMPRESSOR when no decoder takes it.
     * Then each next gives the following frame of the range the header
     * announces as a packed 24-bit bottom-up DIB (40-byte header, then rows
     * of whole words), valid until the next call, and its index; *dib is
     * NULL after the last one. Frames that fail to decode or convert are
     * passed over. */
    glw_avi_reader* (*readerCreate)(void);
    int32_t (*readerOpen)(glw_avi_reader* r, const char* path, glw_video_stream* stream);
    int32_t (*readerOpenDecoder)(glw_avi_reader* r);
    int32_t (*readerNext)(glw_avi_reader* r, const uint8_t** dib, size_t* size, int64_t* index);
    void (*readerDestroy)(glw_avi_reader* r);

    /* The stream description at rateNum/rateDen frames per second, in place
     * of writerCreateStream. */
    int32_t (*writerCreateStreamAtRate)(glw_avi_writer* w, int32_t width, int32_t height,
                                        int32_t rateNum, int32_t rateDen);
    /* Any video (or picture) FFmpeg demuxes and decodes, not only AVI.
     * open finds the first video stream and opens its decoder; it answers 0,
     * AVIERR_FILEOPEN (not a file it reads), AVIERR_UNSUPPORTED (no video
     * stream), AVIERR_NOCOMPRESSOR (no decoder) or AVIERR_BADFORMAT (no
     * usable frame size). next converts the following frame, in the order
     * frames are shown, into bgr: 24-bit BGR rows top first, stride bytes
     * apart, at the size open gave; *got is 0 after the last frame. damaged
     * counts the packets so far that could not be read or decoded. */
    glw_media_reader* (*mediaReaderCreate)(void);
    int32_t (*mediaReaderOpen)(glw_media_reader* r, const char* path, glw_media_info* info);
    int32_t (*mediaReaderNext)(glw_media_reader* r, uint8_t* bgr, int32_t stride, int32_t* got);
    int32_t (*mediaReaderDamaged)(glw_media_reader* r);
    void (*mediaReaderDestroy)(glw_media_reader* r);

    /* The face of that family (the system's monospace face when it is
     * missing or proportional) at pixelSize pixels, and the Windows-1252
     * characters codes[0 .. count - 1] rasterised in it; the set lives until
     * glyphsDestroy. */
    int32_t (*glyphsCreate)(const char* family, double pixelSize, const uint8_t* codes,
                            size_t count, glw_glyph_set** set);
    void (*glyphsDestroy)(glw_glyph_set* set);

    /* Other containers than AVI, and sound. writerOpenAs opens a file of
     * that container ("avi", "matroska", "mp4", "webm"; AVIERR_UNSUPPORTED
     * for another name), in place of writerOpen. writerTakes answers 1 when
     * the container stores the writer's codec of that name (also "h264"
     * and "vp9", which the codec list does not offer), 0 when it does not,
     * -1 when this machine has no encoder for that codec. writerAddAudio, between writerCompress
     * and writerSetFormat, carries the first audio stream of the file at source along: copied when
     * the container takes its codec, else encoded again; its time keeps its distance to the start
     * of source's video, each frame's sound is written with it and the rest at writerRelease. It
     * answers 0, GLW_VIDEO_NO_AUDIO, GLW_VIDEO_AUDIO_UNREADABLE (then the video has no sound) or a
     * failure. */
    int32_t (*writerOpenAs)(glw_avi_writer* w, const char* path, const char* container);
    int32_t (*writerTakes)(const char* container, const char* codec);
    int32_t (*writerAddAudio)(glw_avi_writer* w, const char* source);
    /* As mediaReaderNext, with the time the frame is shown from (seconds
     * since the start of the video stream, never going back) and how long
     * it is shown (seconds, 0 unknown), from the decoder's timestamps. */
    int32_t (*mediaReaderNextTimed)(glw_media_reader* r, uint8_t* bgr, int32_t stride, int32_t* got,
                                    double* start, double* duration);

    /* Frames drawn in characters, written without a conversion.
     * writerPreferSubsampled, between writerCompress and writerSetFormat,
     * asks for the 4:2:0 form of codecs that have one (Motion JPEG, MPEG-4,
     * H.264, VP9). After writerSetFormat, writerYuvRange answers 1 when the
     * stream takes 4:2:0 planes of full range (0 to 255), 0 of video range
     * (16 to 235), -1 when it takes none. writerWriteYuv writes one frame of
     * such planes at the stream's size: Y, then U and V at half the width
     * and height (rounded up), rows strides[i] bytes apart. */
    void (*writerPreferSubsampled)(glw_avi_writer* w);
    int32_t (*writerYuvRange)(glw_avi_writer* w);
    int32_t (*writerWriteYuv)(glw_avi_writer* w, int64_t position, const uint8_t* const planes[3],
                              const int32_t strides[3]);

    /* As glyphsCreate, for characters of any code point: slot i of the set
     * (its advances[i] and masks[i]) is the character codePoints[i], for
     * the 256 slots; a slot of code point 0 draws nothing. */
    int32_t (*glyphsCreateOf)(const char* family, double pixelSize, const uint32_t* codePoints,
                              glw_glyph_set** set);
} glw_video_module_table;

/* Gives the module's table, or NULL when it is smaller than the table of
 * engineTableSize bytes the engine was built with. Exported by
 * libglwvideo.so as GLW_VIDEO_MODULE_ENTRY; programs that link the module's
 * code in call it directly. */
typedef const glw_video_module_table* (*glw_video_module_fn)(uint32_t engineTableSize);
const glw_video_module_table* glw_video_module(uint32_t engineTableSize);

#ifdef __cplusplus
}
#endif

#endif
