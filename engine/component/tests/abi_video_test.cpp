// The Video class through the C ABI: methods, events, cancel and the
// compression chooser seam, as a host in another language calls them.
#include "engine_messages.h"
#include "glw.h"
#include "loader.h"
#include "testsupport.h"
#include "video_fixtures.h"

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

// Each test gets libglw.so opened from the build folder, a GLW.Video object, five frames written
// into in, and the engine's messages recorded; TearDown undoes this in reverse order.
class AbiVideo : public testing::Test {
protected:
    void SetUp() override {
        std::string why;
        lib = glw::EngineLibrary::openFile(glw::test::binFolder() + "libglw.so", &why);
        ASSERT_TRUE(lib) << why;
        video = fn<decltype(&glw_CreateObject)>("glw_CreateObject")("GLW.Video");
        ASSERT_TRUE(video);
        glw::test::writeFrames(in.path(), 5, 8, 6);
        glw::test::recordEngineMessages(*lib, &messages);
    }
    void TearDown() override {
        // A failed ASSERT in SetUp only leaves SetUp, and TearDown still runs, so a library that
        // never opened is not used here.
        if (!lib) return;
        glw::test::recordEngineMessages(*lib, nullptr);
        // Clearing the chooser keeps the engine from calling a chooser whose user pointer is a
        // ChooserSeen on an ended test's stack.
        fn<decltype(&glw_SetCompressionChooser)>("glw_SetCompressionChooser")(nullptr, nullptr);
        fn<decltype(&glw_Release)>("glw_Release")(video);
    }
    template <class F>
    F fn(const char* name) {
        // A name the library does not export is a non-fatal failure here; the empty function is
        // still returned to the caller.
        auto f = lib->function<F>(name);
        EXPECT_TRUE(f) << name;
        return f;
    }
    // Always starts from the first frame file, 00000000.bmp, in the fixture's input folder; the
    // window is passed by pointer so tests can check the engine leaves it as given.
    int16_t bmp2avi(int32_t* window, const std::string& avi, glw_error* err) {
        return fn<decltype(&glw_Video_Bmp2Avi)>("glw_Video_Bmp2Avi")(
            video, window, in.file("00000000.bmp").c_str(), avi.c_str(), 24, err);
    }

    std::unique_ptr<glw::EngineLibrary> lib;
    glw_object* video = nullptr;
    glw::test::TempDir in, out;
    std::vector<std::string> messages;
};

TEST_F(AbiVideo, CodecListOneALineWithFlags) {
    char* list = fn<decltype(&glw_VideoCodecs)>("glw_VideoCodecs")();
    ASSERT_TRUE(list);
    const std::string text = list;
    fn<decltype(&glw_FreeString)>("glw_FreeString")(list);
    EXPECT_EQ(text.rfind("raw\tImages pleines (non compressées)\t\n", 0), 0u) << text;
    EXPECT_NE(text.find("\nmpeg4\tMPEG-4 partie 2 (XVID)\tqkd\n"), std::string::npos) << text;
}

// answer and codec are what the chooser gives back; owner, codecs and given record what the engine
// handed it.
struct ChooserSeen {
    int answer;
    const char* codec;
    int32_t owner = 0;
    std::string codecs;
    glw_compression_options given{};
};

int recordingChooser(void* user, int32_t owner, const char* codecs, glw_compression_options* o) {
    auto* seen = static_cast<ChooserSeen*>(user);
    seen->owner = owner;
    seen->codecs = codecs;
    // The options are copied before codec is overwritten, so given holds what the engine proposed;
    // snprintf cuts the name to the buffer and always ends it with a zero.
    seen->given = *o;
    std::snprintf(o->codec, sizeof o->codec, "%s", seen->codec);
    return seen->answer;
}

TEST_F(AbiVideo, TheChooserGetsTheWindowAndItsAnswerDecides) {
    auto setChooser = fn<decltype(&glw_SetCompressionChooser)>("glw_SetCompressionChooser");
    // Answer 0 declines the dialog: the conversion returns GLW_FALSE yet reports no error number
    // and shows no message.
    ChooserSeen cancelled{0, "raw", 0, {}, {}};
    setChooser(recordingChooser, &cancelled);
    // An arbitrary handle, checked to reach the chooser unchanged as its owner and to come back
    // unchanged through the pointer.
    int32_t window = 0x2A00017;
    glw_error err{};
    EXPECT_EQ(bmp2avi(&window, out.file("a.avi"), &err), GLW_FALSE);
    EXPECT_EQ(err.number, 0);
    EXPECT_EQ(window, 0x2A00017);
    EXPECT_EQ(cancelled.owner, 0x2A00017);
    EXPECT_STREQ(cancelled.given.codec, "raw");
    EXPECT_EQ(cancelled.given.quality, -1);
    EXPECT_EQ(cancelled.codecs.rfind("raw\t", 0), 0u);
    EXPECT_TRUE(messages.empty());

    // Answer 1 with ffv1 lets the conversion run, and the written file must really use the codec
    // the chooser named.
    ChooserSeen confirmed{1, "ffv1", 0, {}, {}};
    setChooser(recordingChooser, &confirmed);
    std::vector<int32_t> counters;
    fn<decltype(&glw_Video_OnProgressionBMP2AVI)>("glw_Video_OnProgressionBMP2AVI")(
        video,
        [](void* user, int32_t* n) { static_cast<std::vector<int32_t>*>(user)->push_back(*n); },
        &counters);
    EXPECT_EQ(bmp2avi(&window, out.file("b.avi"), &err), GLW_TRUE);
    // One progress event per frame, counted from 1: the fixture's five frames give 1 to 5.
    EXPECT_EQ(counters, (std::vector<int32_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(glw::test::probeVideo(out.file("b.avi")).codec, "ffv1");
}

// The handler below is a captureless lambda, so it converts to a C function pointer; everything it
// needs to cancel reaches it through this user pointer.
struct CancelAt {
    glw::EngineLibrary* lib;
    glw_object* video;
    int events = 0;
};

TEST_F(AbiVideo, AnnuleOperationFromTheHandlerStopsAvi2Bmp) {
    glw_error err{};
    int32_t window = 0;
    ASSERT_EQ(bmp2avi(&window, out.file("v.avi"), &err), GLW_TRUE);
    CancelAt cancel{lib.get(), video};
    fn<decltype(&glw_Video_OnProgressionAVI2BMP)>("glw_Video_OnProgressionAVI2BMP")(
        video,
        [](void* user, float*) {
            auto* c = static_cast<CancelAt*>(user);
            // Cancels on the second event; events counts every call, so the test can show no event
            // follows the cancel.
            if (++c->events == 2)
                c->lib->function<decltype(&glw_Video_AnnuleOperation)>("glw_Video_AnnuleOperation")(
                    c->video, nullptr);
        },
        &cancel);
    auto avi2bmp = fn<decltype(&glw_Video_Avi2Bmp)>("glw_Video_Avi2Bmp");
    EXPECT_EQ(avi2bmp(video, out.file("v.avi").c_str(), out.path().c_str(), &err), GLW_FALSE);
    EXPECT_EQ(err.number, 0);
    EXPECT_EQ(cancel.events, 2);
    // 54 bytes are the two BMP headers (14 and 40), so a larger second frame means frames before
    // the cancel were written with pixels.
    EXPECT_TRUE(glw::test::readFile(out.file("00000001.bmp")).size() > 54);
    // A null source is refused with error 5, the same object still usable after the cancel.
    EXPECT_EQ(avi2bmp(video, nullptr, out.path().c_str(), &err), GLW_FALSE);
    EXPECT_EQ(err.number, 5);
}

} // namespace

namespace {

// One frame of the ASCII-art video through the C entry: the rows of the
// picture, a stop from either callback, and calls that cannot be made.
struct FrameCallCase {
    const char* name;
    // Each flag replaces one argument of the call with a value it cannot take: a null source, no
    // row callback, or a NaN time.
    bool nullSource, nullRow, notANumber;
    int stopAtProgress; // the progress call that answers stop; 0 never
    int stopAtRow;      // the row call that answers stop; 0 never
    int16_t result;
    int32_t error;
};

const FrameCallCase kFrameCalls[] = {
    {"everyRow", false, false, false, 0, 0, GLW_TRUE, 0},
    {"stoppedWhileDecoding", false, false, false, 2, 0, GLW_FALSE, 0},
    {"stoppedByARow", false, false, false, 0, 3, GLW_FALSE, 0},
    {"noSource", true, false, false, 0, 0, GLW_FALSE, 5},
    {"noRow", false, true, false, 0, 0, GLW_FALSE, 5},
    {"aTimeThatIsNotANumber", false, false, true, 0, 0, GLW_FALSE, 5},
};

struct FrameCalls {
    int stopAtProgress = 0, stopAtRow = 0;
    int progressCalls = 0, rowCalls = 0, rows = 0, width = 0;
    bool ordered = true;
};

// Gives nonzero exactly on the call whose count equals stopAtProgress; counts start at 1, so 0
// never stops.
int frameProgress(void* user, int32_t, int32_t) {
    auto* k = static_cast<FrameCalls*>(user);
    return ++k->progressCalls == k->stopAtProgress;
}

int frameRow(void* user, int32_t row, int32_t rows, const uint8_t*, int32_t width) {
    auto* k = static_cast<FrameCalls*>(user);
    // Rows must come 0, 1, 2 in turn; once one is out of place, ordered stays false.
    k->ordered = k->ordered && row == k->rowCalls;
    k->rows = rows;
    k->width = width;
    return ++k->rowCalls == k->stopAtRow;
}

class AbiVideoFrame : public AbiVideo, public testing::WithParamInterface<FrameCallCase> {};

TEST_P(AbiVideoFrame, RowsStopsAndRefusals) {
    const FrameCallCase& c = GetParam();
    const std::string clip = out.file("clip.mkv");
    // A ten-frame 64x48 MPEG-4 clip made by ffmpeg, which must exist at /usr/bin/ffmpeg, so the
    // decoding path is exercised on a real file.
    const auto made = glw::test::runProgram(
        "/usr/bin/ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25",
                            "-frames:v", "10", "-c:v", "mpeg4", clip});
    ASSERT_EQ(made.status, 0) << made.err;
    FrameCalls calls;
    calls.stopAtProgress = c.stopAtProgress;
    calls.stopAtRow = c.stopAtRow;
    glw_error err{};
    const int16_t result = fn<decltype(&glw_AsciiVideoFrame)>("glw_AsciiVideoFrame")(
        c.nullSource ? nullptr : clip.c_str(), nullptr, c.notANumber ? std::nan("") : 0, 0.5,
        &frameProgress, c.nullRow ? nullptr : &frameRow, &calls, &err);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(err.number, c.error) << err.description;
    EXPECT_TRUE(calls.ordered);
    if (c.result == GLW_TRUE) {
        // Half of ten frames: the sixth is drawn, every row of it given.
        EXPECT_EQ(calls.progressCalls, 6);
        EXPECT_GT(calls.width, 0);
        EXPECT_EQ(calls.rowCalls, calls.rows);
        EXPECT_EQ(calls.rows % 2, 0);
        EXPECT_EQ(calls.width % 2, 0);
    }
    if (c.stopAtProgress) {
        EXPECT_EQ(calls.progressCalls, c.stopAtProgress);
        // A stop while decoding comes before any row is given.
        EXPECT_EQ(calls.rowCalls, 0);
    }
    // A stop from a row ends the rows at once: no row call follows the one that answered stop.
    if (c.stopAtRow) EXPECT_EQ(calls.rowCalls, c.stopAtRow);
    // Nothing is written beside the clip.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out.path()),
                            std::filesystem::directory_iterator()),
              1);
}

GLW_TEST_TABLE(AbiVideoFrame, kFrameCalls);

} // namespace
