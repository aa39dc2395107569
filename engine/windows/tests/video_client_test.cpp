// A C++ host of GLW.Video: the object created by its ProgID, the events of
// __Video received through its connection point and counted, the counter
// moved and AnnuleOperation called from inside a handler, and the errors
// that reach the host read back through IErrorInfo.
#include "com_host_support.h"
#include "glw_h.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <ocidl.h>
#include <olectl.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kFrames = 5;
constexpr int kWidth = 7, kHeight = 3; // rows of 21 bytes and 3 of padding

using glw::test::Bstr;
using glw::test::Connection;
using glw::test::createByProgId;
using glw::test::findConnectionPoint;
using glw::test::wide;

// The sink of __Video: keeps the values of both events; on the
// ProgressionBMP2AVI numbered moveAt it stores moveTo into the counter; on
// the event (of either kind) numbered cancelAt it calls AnnuleOperation.
class VideoSink final : public glw::test::EventSink {
public:
    VideoSink() : EventSink(DIID___Video) {}
    HRESULT onEvent(DISPID id, DISPPARAMS* params) override {
        if (!params || params->cArgs != 1) {
            ++malformed;
            return DISP_E_BADPARAMCOUNT;
        }
        VARIANTARG& argument = params->rgvarg[0];
        if (id == 1 && V_VT(&argument) == (VT_R4 | VT_BYREF)) {
            percents.push_back(*V_R4REF(&argument));
            // Not read back by the conversion.
            *V_R4REF(&argument) = -1.0f;
        } else if (id == 2 && V_VT(&argument) == (VT_I4 | VT_BYREF)) {
            counters.push_back(*V_I4REF(&argument));
            if (static_cast<int>(counters.size()) == moveAt) *V_I4REF(&argument) = moveTo;
        } else {
            ++malformed;
            return DISP_E_MEMBERNOTFOUND;
        }
        if (static_cast<int>(percents.size() + counters.size()) == cancelAt && video)
            video->AnnuleOperation();
        return S_OK;
    }

    std::vector<float> percents;
    std::vector<LONG> counters;
    int malformed = 0;
    int cancelAt = 0;
    int moveAt = 0;
    LONG moveTo = 0;
    _Video* video = nullptr;
};

std::string frameName(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "%08d.bmp", i);
    return name;
}

class VideoHost : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(::CoInitialize(nullptr)));
        CLSID clsid{};
        ASSERT_EQ(
            createByProgId(L"GLW.Video", IID__Video, reinterpret_cast<void**>(&video), &clsid),
            S_OK);
        ASSERT_TRUE(clsid == CLSID_Video);
        CLSID versioned{};
        ASSERT_EQ(::CLSIDFromProgID(L"GLW.Video.1", &versioned), S_OK);
        ASSERT_TRUE(versioned == CLSID_Video);
        sink.video = video;
        std::filesystem::create_directory(dir.file("frames"));
        std::filesystem::create_directory(dir.file("out"));
        for (int i = 0; i < kFrames; ++i) {
            std::vector<int32_t> colours;
            for (int p = 0; p < kWidth * kHeight; ++p)
                colours.push_back((i * 40 + p * 7) * 0x010305 & 0xFFFFFF);
            glw::test::writeFile(dir.file("frames/" + frameName(i)),
                                 glw::test::bitmap24(kWidth, kHeight, colours));
        }
        ASSERT_EQ(connection.advise(video, DIID___Video, &sink), S_OK);
    }
    void TearDown() override {
        connection.release();
        if (video) video->Release();
        EXPECT_EQ(sink.references, 1u) << "the object keeps no sink once released";
        ::CoUninitialize();
    }
    // Bmp2Avi of the frames' folder into name, at the default rate.
    VARIANT_BOOL join(const std::string& name, LONG window = 0) {
        Bstr first(dir.file("frames/" + frameName(0)));
        VARIANT destination;
        ::VariantInit(&destination);
        V_VT(&destination) = VT_BSTR;
        V_BSTR(&destination) = ::SysAllocString(wide(dir.file(name)).c_str());
        VARIANT_BOOL result = 12345;
        hr = video->Bmp2Avi(&window, first.value, destination, 24, &result);
        ::VariantClear(&destination);
        windowAfter = window;
        return result;
    }
    VARIANT_BOOL cut(const std::string& name, const std::string& folder) {
        Bstr file(dir.file(name));
        Bstr into(dir.file(folder));
        VARIANT_BOOL result = 12345;
        hr = video->Avi2Bmp(file.value, into.value, &result);
        return result;
    }
    std::vector<std::string> filesIn(const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.file(folder)))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    glw::test::TempDir dir;
    // Message boxes recorded, and the compression dialog answered "full
    // frames" with no window (the dialog itself: dialog_display_test.sh).
    glw::test::ScopedEnv boxes{
        {{"GLW_RECORD_BOXES", dir.file("boxes.txt")}, {"GLW_COMPRESSION_ANSWER", "raw"}}};
    _Video* video = nullptr;
    VideoSink sink;
    Connection connection;
    HRESULT hr = E_FAIL;
    LONG windowAfter = 0;
};

TEST_F(VideoHost, EachFrameRaisesItsEventAndComesBackTheSame) {
    EXPECT_EQ(join("v.avi", 4321), VARIANT_TRUE);
    EXPECT_EQ(hr, S_OK);
    // The window handle is read, never written.
    EXPECT_EQ(windowAfter, 4321);
    EXPECT_EQ(sink.counters, (std::vector<LONG>{1, 2, 3, 4, 5}));
    EXPECT_TRUE(sink.percents.empty());

    EXPECT_EQ(cut("v.avi", "out"), VARIANT_TRUE);
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(sink.malformed, 0);
    ASSERT_EQ(sink.percents.size(), 5u);
    for (size_t i = 0; i < sink.percents.size(); ++i)
        EXPECT_FLOAT_EQ(sink.percents[i], static_cast<float>((i + 1) * 100.0 / 5)) << i;
    ASSERT_EQ(filesIn("out").size(), 5u);
    // Raw frames: the same pixels (the written header has no resolution).
    for (int i = 0; i < kFrames; ++i) {
        const std::string given = glw::test::readFile(dir.file("frames/" + frameName(i)));
        const std::string got = glw::test::readFile(dir.file("out/" + frameName(i)));
        ASSERT_EQ(got.size(), given.size()) << i;
        EXPECT_EQ(got.substr(54), given.substr(54)) << i;
        EXPECT_EQ(got.substr(0, 38), given.substr(0, 38)) << i;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("boxes.txt")));
}

// AnnuleOperation from inside a handler: the conversion returns False with
// no message, and what was written stays.
struct CancelCase {
    const char* name;
    bool joining;   // Bmp2Avi, else Avi2Bmp
    int cancelAt;   // the event whose handler cancels
    int framesLeft; // frames in the video, or files written
};

class VideoHostCancel : public VideoHost, public testing::WithParamInterface<CancelCase> {};

TEST_P(VideoHostCancel, AnnuleOperationFromAHandlerStopsWithFalse) {
    const CancelCase& c = GetParam();
    if (c.joining) {
        sink.cancelAt = c.cancelAt;
        EXPECT_EQ(join("v.avi"), VARIANT_FALSE);
        EXPECT_EQ(hr, S_OK);
        EXPECT_EQ(sink.counters.size(), static_cast<size_t>(c.cancelAt));
        // The video holds the frames written before the cancel.
        sink.cancelAt = 0;
        sink.percents.clear();
        EXPECT_EQ(cut("v.avi", "out"), VARIANT_TRUE);
    } else {
        ASSERT_EQ(join("v.avi"), VARIANT_TRUE);
        sink.counters.clear();
        sink.cancelAt = c.cancelAt;
        EXPECT_EQ(cut("v.avi", "out"), VARIANT_FALSE);
        EXPECT_EQ(hr, S_OK);
        EXPECT_EQ(sink.percents.size(), static_cast<size_t>(c.cancelAt));
    }
    std::vector<std::string> expected;
    for (int i = 0; i < c.framesLeft; ++i)
        expected.push_back(frameName(i));
    EXPECT_EQ(filesIn("out"), expected);
    EXPECT_FALSE(std::filesystem::exists(dir.file("boxes.txt")));
}

INSTANTIATE_TEST_SUITE_P(Table, VideoHostCancel,
                         testing::Values(CancelCase{"joinAtTheThirdFrame", true, 3, 3},
                                         CancelCase{"joinAtTheLastFrame", true, 5, 5},
                                         CancelCase{"cutAtTheFirstFrame", false, 1, 1},
                                         CancelCase{"cutAtTheFourthFrame", false, 4, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VideoHost, ACounterStoredByTheHandlerIsTheNextFramesStart) {
    sink.moveAt = 2;
    sink.moveTo = 6;
    EXPECT_EQ(join("v.avi"), VARIANT_TRUE);
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(sink.counters, (std::vector<LONG>{1, 2, 7, 8, 9}));
}

// The compression dialog's answers, given without a window: confirmed with
// full frames, the video is written; cancelled, the conversion stops with
// False, no message and no event, and no file is left (an older video of
// that name stays as it was).
struct DialogAnswerCase {
    const char* name;
    const char* answer; // GLW_COMPRESSION_ANSWER
    bool olderVideo;    // a file of that name before the call
    VARIANT_BOOL result;
    size_t events;
};

class VideoHostDialog : public VideoHost, public testing::WithParamInterface<DialogAnswerCase> {};

TEST_P(VideoHostDialog, TheDialogsAnswerDecidesTheVideo) {
    const DialogAnswerCase& c = GetParam();
    glw::test::ScopedEnv answer{{{"GLW_COMPRESSION_ANSWER", std::string(c.answer)}}};
    const std::string older = "une vidéo plus ancienne";
    if (c.olderVideo) glw::test::writeFile(dir.file("v.avi"), older);
    EXPECT_EQ(join("v.avi", 77), c.result);
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(windowAfter, 77);
    EXPECT_EQ(sink.counters.size(), c.events);
    EXPECT_FALSE(std::filesystem::exists(dir.file("boxes.txt")));
    if (c.result == VARIANT_TRUE) {
        EXPECT_EQ(cut("v.avi", "out"), VARIANT_TRUE);
        EXPECT_EQ(filesIn("out").size(), static_cast<size_t>(kFrames));
    } else if (c.olderVideo) {
        EXPECT_EQ(glw::test::readFile(dir.file("v.avi")), older);
    } else {
        EXPECT_FALSE(std::filesystem::exists(dir.file("v.avi")));
    }
    // Nothing but the video (or nothing) beside the frames: no temporary
    // file stays.
    EXPECT_EQ(filesIn("").size(), c.result == VARIANT_TRUE || c.olderVideo ? 3u : 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, VideoHostDialog,
    testing::Values(DialogAnswerCase{"fullFramesConfirmed", "raw", false, VARIANT_TRUE, 5},
                    DialogAnswerCase{"fullFramesOverAnOlderVideo", "raw", true, VARIANT_TRUE, 5},
                    DialogAnswerCase{"cancelledWritesNothing", "cancel", false, VARIANT_FALSE, 0},
                    DialogAnswerCase{"cancelledKeepsAnOlderVideo", "cancel", true, VARIANT_FALSE,
                                     0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VideoHost, AnnuleOperationBeforeAConversionIsForgotten) {
    ASSERT_EQ(video->AnnuleOperation(), S_OK);
    EXPECT_EQ(join("v.avi"), VARIANT_TRUE);
    EXPECT_EQ(sink.counters.size(), 5u);
}

// A destination with no string form reaches the host as its error, with
// its classic number and French description, and no file is written.
struct DestinationCase {
    const char* name;
    VARTYPE type;
    int number;
};

class VideoHostErrors : public VideoHost, public testing::WithParamInterface<DestinationCase> {};

TEST_P(VideoHostErrors, ADestinationWithoutStringFormIsTheHostsError) {
    const DestinationCase& c = GetParam();
    Bstr first(dir.file("frames/" + frameName(0)));
    VARIANT destination;
    ::VariantInit(&destination);
    V_VT(&destination) = c.type;
    if (c.type == VT_ERROR) V_ERROR(&destination) = DISP_E_PARAMNOTFOUND;
    LONG window = 0;
    VARIANT_BOOL result = 12345;
    ::SetErrorInfo(0, nullptr);
    EXPECT_EQ(video->Bmp2Avi(&window, first.value, destination, 24, &result),
              MAKE_HRESULT(SEVERITY_ERROR, FACILITY_CONTROL, c.number));
    EXPECT_EQ(result, VARIANT_FALSE);
    EXPECT_TRUE(sink.counters.empty());
    ISupportErrorInfo* supports = nullptr;
    ASSERT_EQ(video->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&supports)),
              S_OK);
    EXPECT_EQ(supports->InterfaceSupportsErrorInfo(IID__Video), S_OK);
    supports->Release();
    IErrorInfo* info = nullptr;
    ASSERT_EQ(::GetErrorInfo(0, &info), S_OK);
    ASSERT_NE(info, nullptr);
    BSTR description = nullptr, source = nullptr;
    EXPECT_EQ(info->GetDescription(&description), S_OK);
    EXPECT_EQ(info->GetSource(&source), S_OK);
    EXPECT_GT(::SysStringLen(description), 0u);
    EXPECT_STREQ(source, L"GLW.Video");
    ::SysFreeString(description);
    ::SysFreeString(source);
    info->Release();
    EXPECT_EQ(filesIn("").size(), 2u) << "frames and out only";
}

INSTANTIATE_TEST_SUITE_P(Table, VideoHostErrors,
                         testing::Values(DestinationCase{"null", VT_NULL, 94},
                                         DestinationCase{"missing", VT_ERROR, 13}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VideoHost, OnlyTheVideoEventsConnect) {
    IConnectionPoint* other = nullptr;
    EXPECT_EQ(findConnectionPoint(video, DIID___Application, &other), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(other, nullptr);
}

} // namespace
