/* The component ABI of libglw.so, in plain C so that any language can call
 * the engine.
 *
 * Method M of class C is glw_C_M(self, parameters in the order of the class,
 * err). Strings are UTF-8; a returned char* is freed with glw_FreeString.
 * Booleans are int16_t (true -1, false 0). Errors that reach the host fill
 * *err (err may be NULL); number 0 means no error. */
#ifndef GLW_H
#define GLW_H

#include <stddef.h>
#include <stdint.h>

#if defined(GLW_BUILDING_LIBRARY)
#define GLW_API __attribute__((visibility("default")))
#else
#define GLW_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct glw_object glw_object;

typedef struct glw_error {
    int32_t number;
    char description[512];
} glw_error;

#define GLW_TRUE ((int16_t)-1)
#define GLW_FALSE ((int16_t)0)

/* Objects: "GLW.Application" or "GLW.Video"; NULL for an unknown name. */
GLW_API glw_object* glw_CreateObject(const char* className);
GLW_API void glw_Release(glw_object* self);
GLW_API void glw_FreeString(char* text);

/* Message boxes: icon 16 critical, 32 question, 48 exclamation, 64
 * information; buttons 0 OK, 1 OK/Cancel, 4 Yes/No; the answer 1 OK, 2
 * Cancel, 6 Yes, 7 No. NULL restores the default (stderr). */
typedef int (*glw_message_handler)(void* user, int icon, int buttons, const char* title,
                                   const char* text);
GLW_API void glw_SetMessageHandler(glw_message_handler handler, void* user);
/* The same handler with one more parameter: error is the number of the error
 * an error box reports (critical icon, title "Erreur n°53"), 0 for any other
 * message, so that a host never reads the number back out of the title.
 * There is one handler: each setter replaces what the other installed. */
typedef int (*glw_error_message_handler)(void* user, int icon, int buttons, const char* title,
                                         const char* text, int32_t error);
GLW_API void glw_SetErrorMessageHandler(glw_error_message_handler handler, void* user);

/* ---- GLW.Application ---- */
typedef void (*glw_progression_handler)(void* user, float* PourcentageAccompli);
GLW_API void glw_Application_OnProgression(glw_object* self, glw_progression_handler handler,
                                           void* user);

GLW_API int32_t glw_Application_ConvCoul(glw_object* self, uint8_t bLum, uint8_t bRendu,
                                         glw_error* err);
GLW_API uint8_t glw_Application_Luminosite(glw_object* self, int32_t Coul, glw_error* err);
GLW_API void glw_Application_About(glw_object* self, glw_error* err);
GLW_API void glw_Application_APropos(glw_object* self, glw_error* err);
GLW_API void glw_Application_Annule(glw_object* self, glw_error* err);
GLW_API int32_t glw_Application_OuvrirGLW(glw_object* self, const char* OuvrirUnFichier,
                                          glw_error* err);

/* -- Application: picture to text and text to picture -- */
GLW_API int16_t glw_Application_ConvImgVersASCII(glw_object* self, const char* sCheImg,
                                                 const char* sCheTxt, double iZoom,
                                                 double dDeformeHauteur, const char* sLesCaracteres,
                                                 int16_t MontreProgression, glw_error* err);
GLW_API int16_t glw_Application_ConvASCIIVersImg(glw_object* self, const char* sCheminTXT,
                                                 const char* sCheminIMG, uint8_t bRendu,
                                                 double dDeformeHauteur, const char* sLesCaracteres,
                                                 int16_t MontreProgression, glw_error* err);
/* Not a method: the size in pixels of a picture file, for hosts that choose
 * the zoom from a number of columns. Returns 0, or -1 with err filled. */
GLW_API int glw_PictureSize(const char* path, int32_t* width, int32_t* height, glw_error* err);
/* Not a method: the average colour (0x00BBGGRR) of each cell of a picture
 * cut into columns x rows cells, rows top first, into colours (columns x rows
 * values). The picture is read and scaled exactly as ConvImgVersASCII scales
 * it, so a text of columns x rows characters written from that picture gets
 * the colour of each character's own pixel. Returns 0, or -1 with err filled
 * (5 for a size below 1 or a NULL colours, 7 for more cells than a text may
 * hold, and the picture's errors). */
GLW_API int glw_PictureCellColours(const char* path, int32_t columns, int32_t rows,
                                   int32_t* colours, glw_error* err);

/* Not a method: picture to text in memory. The picture, a file (path) or
 * bytes in memory (path NULL, bytes and size; borrowed for the call), is
 * turned into the text ConvImgVersASCII would write for it, and each row goes
 * to row() as soon as it exists, top first: its characters in UTF-8 (length
 * bytes, no line end) and, when options->colours is non-zero, the colour
 * 0x00BBGGRR of each of its cells (the pixel whose brightness chose the
 * character), else NULL. row() returns non-zero to stop the run. Nothing is
 * shown and no file or event is made.
 *
 * The size: with columns above 0, that many characters a line (and, with
 * maxRows above 0, at most that many lines); else zoom. heightFactor is
 * ConvImgVersASCII's dDeformeHauteur (-1 for 1; 0.5 for terminal cells twice
 * as high as wide). ramp is UTF-8, darkest first (NULL or "": "MH:. "), each
 * character taken as its Windows-1252 byte ("?" when the code page lacks it).
 *
 * True (-1) when every row went out, false (0) when row() stopped the run or
 * on a failure, which fills err: 5 for a NULL options or row or no picture,
 * 380 for a zoom or a height factor that gives no text or a crop outside
 * the picture, 7 for a text too large, 5 or 380 for a style or tone control
 * it does not know, and the picture's errors (53, 70, 75, 481 with the file
 * named). */
typedef struct glw_render_options {
    double zoom;         /* above 0; used when columns is 0 */
    int32_t columns;     /* above 0: characters a line; the zoom follows */
    int32_t maxRows;     /* above 0 with columns: at most that many lines */
    double heightFactor; /* 1 (or -1) keeps the picture's proportions */
    const char* ramp;    /* NULL or "": the default ramp */
    int32_t colours;     /* non-zero: each row comes with its cells' colours */
    /* The style: NULL or "" for ConvImgVersASCII's own text (above). Else,
     * made for likeness, with any Unicode ramp: "ramp" (every character of
     * the ramp its share of the levels; NULL or "" ramp: "@%#*+=-:. "), "dither" (the same with the
     * error spread, Floyd-Steinberg), "shape" (each cell the character of the ramp, or of printable
     * ASCII, whose drawing in the font matches it best). The tone controls below apply to these
     * styles only; zero leaves each as it is. */
    const char* style;
    double brightness;     /* -1 to 1 */
    double contrast;       /* above 0; 0 stands for 1 */
    double gamma;          /* above 0; 0 stands for 1 */
    int32_t autoLevels;    /* non-zero: the picture's levels stretched to 0-255 */
    int32_t invert;        /* non-zero: light characters on a dark ground */
    double sharpen;        /* 0 or above */
    const char* font;      /* "shape": the font family; NULL or "": DejaVu Sans Mono */
    int32_t orderedDither; /* "dither": non-zero for an ordered (Bayer) pattern */
    int32_t sortRamp;      /* "ramp", "dither": non-zero orders the ramp by ink */
    int32_t remember;      /* non-zero: the file's decoded rows are kept (one file, 96 MiB at
                              the most) for the next call on the same unchanged file that
                              decodes at the same size, e.g. a preview one column wider */
    /* A rectangle of the picture, in its pixels (left, top, width, height),
     * that the text is made of alone: the size (columns, zoom) applies to it.
     * All four 0: the whole picture. A rectangle that is empty, negative or
     * not wholly inside the picture is refused (380, the reason given). */
    int32_t cropX, cropY, cropWidth, cropHeight;
} glw_render_options;
typedef int (*glw_render_row)(void* user, int32_t row, int32_t rows, const char* text,
                              int32_t length, const int32_t* colours, int32_t columns);
/* glw_RenderText reads the options of its earlier versions, up to remember:
 * a host built before the crop keeps working. */
GLW_API int16_t glw_RenderText(const char* path, const void* bytes, int64_t size,
                               const glw_render_options* options, glw_render_row row, void* user,
                               glw_error* err);
/* The same, reading the options that optionsSize bytes hold (pass
 * sizeof(glw_render_options)): a caller built with a shorter struct keeps
 * working, the fields it does not have taking 0. */
GLW_API int16_t glw_RenderTextSized(const char* path, const void* bytes, int64_t size,
                                    const glw_render_options* options, size_t optionsSize,
                                    glw_render_row row, void* user, glw_error* err);

/* Not a method: text to picture in memory. text (length bytes, borrowed for
 * the call) holds what ConvASCIIVersImg reads from its text file: Windows-1252
 * bytes, lines ended by CR LF. It is painted into the very picture that
 * ConvASCIIVersImg(bRendu, dDeformeHauteur, ramp) would save, and each row of
 * it goes to row(), top first, as width x 3 bytes of 8-bit red, green, blue.
 * row() returns non-zero to stop the run. Nothing is shown and no file or
 * event is made. ramp is UTF-8, darkest first (NULL or "": "MH:. ").
 *
 * True (-1) when every row went out, false (0) when row() stopped the run or
 * on a failure, which fills err: 5 for a NULL row, a NULL text or a negative
 * length, for a text without a CR LF or whose first line is empty, 11 for a
 * height factor of 0, 6 for a ramp of 32,767 characters or more, 7 for a
 * picture too large. */
typedef int (*glw_picture_row)(void* user, int32_t row, int32_t rows, const uint8_t* rgb,
                               int32_t width);
GLW_API int16_t glw_RenderPicture(const char* text, int64_t length, uint8_t bRendu,
                                  double dDeformeHauteur, const char* ramp, glw_picture_row row,
                                  void* user, glw_error* err);

/* -- Application: banner lettering -- */
/* The lettering of *sTxt in font *bRendu (1 to 3): R lines ended by CR LF,
 * as a new string (NULL on error). *sTxt is UTF-8 (NULL stands for ""); the
 * library never frees the string it points to on entry. Whenever the method
 * ran (no error, or error 9 or 6) *sTxt points on return to a new string, the
 * text lower-cased, which the caller frees with glw_FreeString; on any other
 * error it is left as it was. *bRendu is read, never written. Errors: 9 a
 * font other than 1 to 3, 6 a text of 32,767 characters or more, 5 a NULL
 * sTxt or bRendu. */
GLW_API char* glw_Application_GenerateurTexte(glw_object* self, char** sTxt, uint8_t* bRendu,
                                              glw_error* err);

/* ---- GLW.Video ---- */
typedef void (*glw_bmp2avi_handler)(void* user, int32_t* FichierEnCours);
typedef void (*glw_avi2bmp_handler)(void* user, float* PourcentageAccompli);
GLW_API void glw_Video_OnProgressionBMP2AVI(glw_object* self, glw_bmp2avi_handler handler,
                                            void* user);
GLW_API void glw_Video_OnProgressionAVI2BMP(glw_object* self, glw_avi2bmp_handler handler,
                                            void* user);
GLW_API void glw_Video_AnnuleOperation(glw_object* self, glw_error* err);

/* -- Video: BMP folder to AVI and AVI to BMP files -- */
/* Bmp2Avi joins the BMP files of the folder of sCheminPremierBMP, sorted by
 * name, into the AVI file sCheminDestAVI (the Variant's string form) at
 * iFPS frames per second (1-30 kept, 31-50 -> 30, else 24; pass 24 for the
 * default). FormhWnd is read, never written: the native id of the host
 * window that owns the compression dialog (0 for none).
 *
 * The compression choice goes through the process's chooser, which answers
 * 1 (confirmed, *options filled), 0 (cancelled: Bmp2Avi stops and returns
 * false, without a message) or an error code (Bmp2Avi reports it and
 * returns false). With no chooser installed the options are taken as they
 * come: uncompressed full frames. The command line passes its options; a Qt
 * host installs glw::compressionDialogChooser from the glwcompressiondialog
 * library (engine/video/dialog/compression_dialog.h), which shows the
 * dialog owned by the window whose id it is given. `codecs` lists the
 * codecs this machine can write, one a line: "name\tlabel\tflags", flags
 * a string of q (quality), k (key frames), d (data rate) for the settings
 * the codec heeds. */
typedef struct glw_compression_options {
    char codec[32];        /* "raw" (full frames), "mjpeg", "mpeg4", "ffv1", "huffyuv",
                              "cinepak", "msvideo1" */
    int32_t quality;       /* 0 (smallest) to 100 (best); -1 the default, 75 */
    int32_t keyFrameEvery; /* a key frame every N frames; 0 the codec's default */
    int32_t dataRate;      /* kbit/s to aim at; 0 none (the quality decides) */
} glw_compression_options;
typedef int (*glw_compression_chooser)(void* user, int32_t ownerWindow, const char* codecs,
                                       glw_compression_options* options);
/* NULL restores the default chooser. */
GLW_API void glw_SetCompressionChooser(glw_compression_chooser chooser, void* user);
/* The codec list handed to choosers; free it with glw_FreeString. */
GLW_API char* glw_VideoCodecs(void);

GLW_API int16_t glw_Video_Bmp2Avi(glw_object* self, int32_t* FormhWnd,
                                  const char* sCheminPremierBMP, const char* sCheminDestAVI,
                                  int16_t iFPS, glw_error* err);
/* Avi2Bmp writes each frame of the first video stream of sFichierAVI into
 * the folder sRepPourBMP (not created) as 00000000.bmp, 00000001.bmp, ...:
 * an AVI file's frames named by their index in the stream, any other video
 * the video module reads (MP4, MKV, WebM, MOV ...) numbered from 0 in the
 * order they are shown. */
GLW_API int16_t glw_Video_Avi2Bmp(glw_object* self, const char* sFichierAVI,
                                  const char* sRepPourBMP, glw_error* err);

/* -- ASCII-art video: a video (or a picture) to a video drawn in characters -- */
/* Not a method: every frame of sVideoIn goes through the picture to text
 * conversion with the preset's Caracteres, Zoom and DeformeHauteur (the text
 * ConvImgVersASCII writes for that frame), is drawn again in the preset's
 * Police and Taille, each character in ConvCoul(brightness of its cell,
 * Rendu) on the colour of the ramp's blank end, and becomes a frame of the
 * video sVideoOut, in the preset's Codec (a FOURCC, or H264 or VP9) at its
 * ImagesParSeconde. The container follows sVideoOut's name: .avi, .mkv,
 * .mp4 or .webm; a codec the container does not take is refused, never
 * replaced. Output frame k shows the source frame shown at k / rate
 * seconds: at any rate the video keeps the source's duration, and the
 * source's sound goes along (copied, or encoded again in a codec the
 * container takes) unless the preset's GarderSon is 0 or noAudio is set.
 * The frame size is the text's columns and lines times the character cell,
 * rounded up to even numbers, or with fitSource the source's. A still
 * picture gives a video of one frame. sVideoOut is written under a
 * temporary name beside it and renamed at the end; it may not name
 * sVideoIn. */
typedef struct glw_asciivideo_options {
    const char* codec; /* NULL or "": the preset's Codec */
    double fps;        /* 0: the preset's ImagesParSeconde, else the source's */
    int32_t fitSource; /* 0: text grid x glyph cell; 1: the source's size */
    /* Read by glw_AsciiVideoSized only, when optionsSize covers them: */
    int32_t noAudio; /* 1: a silent video, whatever the preset says */
} glw_asciivideo_options;
/* Called after each frame is written: frames done, frames expected (0 when
 * unknown). Return non-zero to cancel. */
typedef int (*glw_asciivideo_progress)(void* user, int32_t done, int32_t total);
/* True (-1) when the video is complete, false (0) when cancelled (the
 * output then does not exist, an older file of that name is untouched);
 * failures fill err (number + French description). sConfig NULL or "":
 * the default preset. glw_AsciiVideo reads codec, fps and fitSource only,
 * the options of its first version. */
GLW_API int16_t glw_AsciiVideo(const char* sVideoIn, const char* sVideoOut, const char* sConfig,
                               const glw_asciivideo_options* options,
                               glw_asciivideo_progress progress, void* user, glw_error* err);
/* The same, reading the options that optionsSize bytes hold (pass
 * sizeof(glw_asciivideo_options)): a caller built with a shorter struct
 * keeps working, the fields it does not have taking their defaults. */
GLW_API int16_t glw_AsciiVideoSized(const char* sVideoIn, const char* sVideoOut,
                                    const char* sConfig, const glw_asciivideo_options* options,
                                    size_t optionsSize, glw_asciivideo_progress progress,
                                    void* user, glw_error* err);

/* One frame of the ASCII-art video, to see a preset's look before the long
 * work: the source frame of sVideoIn shown at dSeconds + dShare x the clip's
 * duration (dShare ignored when the duration is unknown; past the end, the
 * last frame; 0, 0 the first), drawn as glw_AsciiVideo draws it with the
 * preset sConfig (NULL or "": the default preset), at the video's frame size
 * (the text grid times the character cell, rounded up to even sizes). Each
 * row goes to row(), top first, as width x 3 bytes of 8-bit red, green,
 * blue, valid during the call; row() returns non-zero to stop. progress(user,
 * decoded, expected) is called after each source frame decoded on the way
 * (expected 0 when unknown) and stops the run when it answers non-zero.
 * Nothing is written. True (-1) when every row went out; false (0) when
 * stopped or on a failure, which fills err (5 for a NULL sVideoIn or row, or
 * a time that is not a number; else as glw_AsciiVideo). */
GLW_API int16_t glw_AsciiVideoFrame(const char* sVideoIn, const char* sConfig, double dSeconds,
                                    double dShare, glw_asciivideo_progress progress,
                                    glw_picture_row row, void* user, glw_error* err);

/* ---- Self-registration in the per-user component registry ---- */
GLW_API int DllRegisterServer(void);
GLW_API int DllUnregisterServer(void);

#ifdef __cplusplus
}
#endif

#endif
