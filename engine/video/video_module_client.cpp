/*
 * Finds the video module's function table once, then wraps its opaque writer and reader handles in
 * three owner classes whose methods forward to that table. On Windows the table comes from the
 * linked-in entry. Elsewhere it comes from a shared library found beside the engine, unless
 * useLinkedVideoModule supplied an entry first. Every owner borrows the table through
 * videoModule() in its constructor and passes module answers through outcome. Zero and negative
 * answers come back to the caller, and positive ones are raised.
 */
#include "video_module_client.h"

#include "glw/errors.h"

#include <atomic>

// On Windows the module (module_windows/, over AVIFile) is linked into the
// engine: its entry, glw_video_module, is called directly, no file is loaded.
#ifdef _WIN32
#include "module_windows/avifile_module.h"

#include <windows.h>
#else
#include "glw/modules.h"
#endif

namespace glw {

namespace {

#ifndef _WIN32
// Looked for in the same folder as the code holding videoModule, not on the library search path.
constexpr char kModuleFile[] = "libglwvideo.so";
#endif

std::atomic<glw_video_module_fn> linkedEntry{nullptr};

struct Loaded {
    const glw_video_module_table* table = nullptr;
    std::string why;
};

// The file is opened once; whatever happened is kept, so that every later
// call reports the same reason without trying the loader again.
Loaded load() {
    Loaded m;
    glw_video_module_fn entry = linkedEntry.load();
    // The label used in the version message when no file was opened.
    std::string file = "(lié au programme)";
#ifdef _WIN32
    if (!entry) entry = &glw_video_module;
#else
    if (!entry) {
        file = fileBesideModuleOf(reinterpret_cast<const void*>(&videoModule), kModuleFile);
        std::string why;
        // The handle is not closed, since the table's functions live in that library for the rest
        // of the run.
        void* handle = openModule(file, &why);
        if (!handle) {
            m.why = "module vidéo introuvable ou impossible à charger : " + why;
            return m;
        }
        entry = reinterpret_cast<glw_video_module_fn>(moduleSymbol(handle, GLW_VIDEO_MODULE_ENTRY));
        if (!entry) {
            m.why = "module vidéo incomplet : " + file;
            return m;
        }
    }
#endif
    // The entry is told the table size the engine knows. A smaller table means fields the engine
    // calls may be missing, while a larger one is accepted.
    const glw_video_module_table* table = entry(sizeof(glw_video_module_table));
    if (!table || table->size < sizeof(glw_video_module_table)) {
        m.why = "module vidéo d'une autre version : " + file;
        return m;
    }
    m.table = table;
    return m;
}

} // namespace

// Only takes effect if called before the first videoModule(), because load reads linkedEntry just
// once.
void useLinkedVideoModule(glw_video_module_fn entry) {
    linkedEntry = entry;
}

const glw_video_module_table& videoModule() {
    // A function-local static: load runs on the first call only, with thread-safe initialisation.
    // A failure is kept, so later calls raise the same reason.
    static const Loaded module = load();
    if (!module.table)
        raiseError(kLibraryLoadError, errorDescription(kLibraryLoadError) + " : " + module.why);
    return *module.table;
}

namespace {

// A module answer: 0 and AVI error codes are returned as they are; memory
// running out or a failure inside the module is raised as its error number.
int32_t outcome(int32_t answer) {
    // Positive answers are raised, so callers only ever see 0 or a negative code.
    if (answer > 0) raiseError(answer);
    return answer;
}

// A bitmap lent to the module for one call.
glw_video_bitmap lend(const FDIBPointer& dib) {
    // The pointers alias dib's own bytes; dib must outlive the module call.
    glw_video_bitmap b{};
    core::encodeInfoHeader(dib.infoHeader(), b.infoHeader);
    b.info = dib.BitmapInfoBytes().data();
    b.infoSize = dib.BitmapInfoBytes().size();
    b.pixels = dib.PixelBytes().data();
    b.pixelSize = dib.PixelBytes().size();
    return b;
}

} // namespace

// module_ is declared before writer_, so it is bound before writerCreate is read from it.
ModuleAviWriter::ModuleAviWriter() : module_(videoModule()), writer_(module_.writerCreate()) {
    if (!writer_) raiseError(kOutOfMemory);
}

ModuleAviWriter::~ModuleAviWriter() {
    module_.writerDestroy(writer_);
}

int32_t ModuleAviWriter::open(const std::string& path) {
    return outcome(module_.writerOpen(writer_, path.c_str()));
}

int32_t ModuleAviWriter::openAs(const std::string& path, const std::string& container) {
    return outcome(module_.writerOpenAs(writer_, path.c_str(), container.c_str()));
}

int ModuleAviWriter::takes(const std::string& container, const std::string& codec) {
    // Static, so it asks videoModule() itself; it raises when the module cannot be loaded.
    return videoModule().writerTakes(container.c_str(), codec.c_str());
}

ModuleAviWriter::Sound ModuleAviWriter::addAudioFrom(const std::string& source) {
    const int32_t answer = module_.writerAddAudio(writer_, source.c_str());
    // These two answers are checked before outcome, so they are never raised whatever their value.
    if (answer == GLW_VIDEO_NO_AUDIO) return Sound::None;
    if (answer == GLW_VIDEO_AUDIO_UNREADABLE) return Sound::Unreadable;
    outcome(answer);
    // After outcome, a nonzero answer here can only be negative, which is reported as Failed.
    return answer == 0 ? Sound::Kept : Sound::Failed;
}

int32_t ModuleAviWriter::createStream(int32_t width, int32_t height, int rate) {
    return outcome(module_.writerCreateStream(writer_, width, height, rate));
}

int32_t ModuleAviWriter::makeCompressedStream(const CompressionOptions& options) {
    const glw_video_compression o{options.codec.c_str(), options.quality, options.keyFrameEvery,
                                  options.dataRate};
    return outcome(module_.writerCompress(writer_, &o));
}

#ifdef _WIN32
int32_t ModuleAviWriter::chooseByPlatformDialog(int32_t ownerWindow, CompressionOptions& options) {
    // A window handle is 32 bits wide, sign-extended in a 64-bit process.
    void* owner = LongToHandle(ownerWindow);
    const int32_t answer = glw_avifile_writer_choose(writer_, owner);
    // Only these two answers are raised; the dialog's own error codes are returned as they are.
    if (answer == GLW_VIDEO_OUT_OF_MEMORY || answer == GLW_VIDEO_INTERNAL_ERROR) raiseError(answer);
    if (answer == 1) options.codec = kPlatformDialogCodec;
    return answer;
}
#endif

int32_t ModuleAviWriter::setFormat(const FDIBPointer& first) {
    const glw_video_bitmap b = lend(first);
    return outcome(module_.writerSetFormat(writer_, &b));
}

int32_t ModuleAviWriter::write(int64_t position, const FDIBPointer& dib) {
    const glw_video_bitmap b = lend(dib);
    return outcome(module_.writerWrite(writer_, position, &b));
}

int32_t ModuleAviWriter::createStreamAtRate(int32_t width, int32_t height, int32_t rateNum,
                                            int32_t rateDen) {
    return outcome(module_.writerCreateStreamAtRate(writer_, width, height, rateNum, rateDen));
}

namespace {

// Rows of 24-bit BGR, top first, lent to the module as a top-down DIB.
glw_video_bitmap lendBgr(const uint8_t* rows, int32_t width, int32_t height) {
    // A negative height marks the DIB top-down, so the first row given is the top. Rows are (width
    // * 3 + 3) & ~3 bytes apart, for example 16 for a width of 5.
    const core::BitmapInfoHeader h = core::infoHeader24(width, -height);
    glw_video_bitmap b{};
    core::encodeInfoHeader(h, b.infoHeader);
    b.info = b.infoHeader;
    b.infoSize = core::kInfoHeaderSize;
    b.pixels = rows;
    b.pixelSize = h.biSizeImage;
    return b;
}

} // namespace

int32_t ModuleAviWriter::setFormatBgr(const uint8_t* rows, int32_t width, int32_t height) {
    const glw_video_bitmap b = lendBgr(rows, width, height);
    return outcome(module_.writerSetFormat(writer_, &b));
}

int32_t ModuleAviWriter::writeBgr(int64_t position, const uint8_t* rows, int32_t width,
                                  int32_t height) {
    const glw_video_bitmap b = lendBgr(rows, width, height);
    return outcome(module_.writerWrite(writer_, position, &b));
}

// Takes effect only when called before setFormat, per the header.
void ModuleAviWriter::preferSubsampledChroma() {
    module_.writerPreferSubsampled(writer_);
}

int32_t ModuleAviWriter::yuvRange() {
    return module_.writerYuvRange(writer_);
}

int32_t ModuleAviWriter::writeYuv(int64_t position, const uint8_t* const planes[3],
                                  const int32_t strides[3]) {
    // Each plane is read with its own stride, so padded rows are allowed.
    return outcome(module_.writerWriteYuv(writer_, position, planes, strides));
}

int32_t ModuleAviWriter::release() {
    return outcome(module_.writerRelease(writer_));
}

ModuleAviReader::ModuleAviReader() : module_(videoModule()), reader_(module_.readerCreate()) {
    if (!reader_) raiseError(kOutOfMemory);
}

ModuleAviReader::~ModuleAviReader() {
    module_.readerDestroy(reader_);
}

int32_t ModuleAviReader::open(const std::string& path, glw_video_stream& stream) {
    return outcome(module_.readerOpen(reader_, path.c_str(), &stream));
}

bool ModuleAviReader::openDecoder() {
    // A negative answer gives false, while a positive one is raised.
    return outcome(module_.readerOpenDecoder(reader_)) == 0;
}

const uint8_t* ModuleAviReader::next(size_t& size, int64_t& index) {
    const uint8_t* dib = nullptr;
    // Cleared first so a failed or final call leaves size 0 alongside the null return.
    size = 0;
    return outcome(module_.readerNext(reader_, &dib, &size, &index)) == 0 ? dib : nullptr;
}

ModuleMediaReader::ModuleMediaReader()
    : module_(videoModule()), reader_(module_.mediaReaderCreate()) {
    if (!reader_) raiseError(kOutOfMemory);
}

ModuleMediaReader::~ModuleMediaReader() {
    module_.mediaReaderDestroy(reader_);
}

int32_t ModuleMediaReader::open(const std::string& path, glw_media_info& info) {
    return outcome(module_.mediaReaderOpen(reader_, path.c_str(), &info));
}

int32_t ModuleMediaReader::next(uint8_t* bgr, int32_t stride, bool& got) {
    // Zeroed so got stays false if the module does not write it.
    int32_t frame = 0;
    const int32_t answer = outcome(module_.mediaReaderNext(reader_, bgr, stride, &frame));
    got = frame != 0;
    return answer;
}

int32_t ModuleMediaReader::next(uint8_t* bgr, int32_t stride, bool& got, double& start,
                                double& duration) {
    int32_t frame = 0;
    // Zeroed first, so an unknown start or duration reads as 0.
    start = duration = 0;
    const int32_t answer =
        outcome(module_.mediaReaderNextTimed(reader_, bgr, stride, &frame, &start, &duration));
    got = frame != 0;
    return answer;
}

int32_t ModuleMediaReader::damaged() {
    return module_.mediaReaderDamaged(reader_);
}

} // namespace glw
