// The engine without a usable video module beside it: a copy of libglw.so
// (with the Qt picture readers, as an installation has them) in a folder of
// its own, where libglwvideo.so is missing, is not a library, or is a
// library without the module's entry. Video calls fail with error 48 and a
// French reason; pictures keep converting.
#include "engine_messages.h"
#include "glw.h"
#include "loader.h"
#include "testsupport.h"
#include "video_fixtures.h"
#include "video_module.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

struct BrokenModuleCase {
    const char* name;
    const char* moduleFrom; // the file copied as libglwvideo.so; "" none, "@text" a text file
    const char* reason;     // what the description says after the number's own text
};

const BrokenModuleCase kBroken[] = {
    {"missing", "", "module vidéo introuvable ou impossible à charger : "},
    {"notALibrary", "@text", "module vidéo introuvable ou impossible à charger : "},
    {"anotherLibrary", "libglwqtpicture.so", "module vidéo incomplet : "},
};

class BrokenVideoModule : public testing::TestWithParam<BrokenModuleCase> {
protected:
    void SetUp() override {
        const std::string bin = glw::test::binFolder();
        for (const char* f : {"libglw.so", "libglwqtpicture.so"})
            fs::copy_file(bin + f, engine.file(f));
        const std::string from = GetParam().moduleFrom;
        if (from == "@text")
            glw::test::writeFile(engine.file("libglwvideo.so"), "pas une bibliothèque\n");
        else if (!from.empty())
            fs::copy_file(bin + from, engine.file("libglwvideo.so"));
        std::string why;
        lib = glw::EngineLibrary::openFile(engine.file("libglw.so"), &why);
        ASSERT_TRUE(lib) << why;
        glw::test::recordEngineMessages(*lib, &messages);
    }
    void TearDown() override {
        if (lib) glw::test::recordEngineMessages(*lib, nullptr);
    }
    template <class F>
    F fn(const char* name) {
        auto f = lib->function<F>(name);
        EXPECT_TRUE(f) << name;
        return f;
    }
    // The error a video call must give.
    void expectModuleError(const glw_error& err) {
        EXPECT_EQ(err.number, 48);
        const std::string expected =
            std::string("Erreur de chargement de la DLL : ") + GetParam().reason;
        EXPECT_EQ(std::string(err.description).rfind(expected, 0), 0u) << err.description;
        EXPECT_NE(std::string(err.description).find("libglwvideo.so"), std::string::npos)
            << err.description;
    }

    glw::test::TempDir engine, work;
    std::unique_ptr<glw::EngineLibrary> lib;
    std::vector<std::string> messages;
};

TEST_P(BrokenVideoModule, VideoCallsFailWithTheReasonPicturesStillConvert) {
    glw_object* video = fn<decltype(&glw_CreateObject)>("glw_CreateObject")("GLW.Video");
    ASSERT_TRUE(video);
    glw::test::writeFrames(work.path(), 2, 8, 6);
    int32_t window = 0;
    glw_error err{};
    EXPECT_EQ(fn<decltype(&glw_Video_Bmp2Avi)>("glw_Video_Bmp2Avi")(
                  video, &window, work.file("00000000.bmp").c_str(), work.file("v.avi").c_str(), 24,
                  &err),
              GLW_FALSE);
    expectModuleError(err);
    EXPECT_FALSE(fs::exists(work.file("v.avi")));
    // Asked again, the same reason: the loader is not tried twice.
    err = {};
    fs::create_directory(work.file("frames"));
    EXPECT_EQ(fn<decltype(&glw_Video_Avi2Bmp)>("glw_Video_Avi2Bmp")(
                  video, work.file("none.avi").c_str(), work.file("frames").c_str(), &err),
              GLW_FALSE);
    expectModuleError(err);
    EXPECT_EQ(fn<decltype(&glw_VideoCodecs)>("glw_VideoCodecs")(), nullptr);
    EXPECT_TRUE(messages.empty());
    fn<decltype(&glw_Release)>("glw_Release")(video);

    // Text to picture and back (the bitmap read through the Qt readers).
    glw_object* app = fn<decltype(&glw_CreateObject)>("glw_CreateObject")("GLW.Application");
    ASSERT_TRUE(app);
    glw::test::writeFile(work.file("a.txt"), "MM  \r\nMM  \r\n");
    EXPECT_EQ(fn<decltype(&glw_Application_ConvASCIIVersImg)>("glw_Application_ConvASCIIVersImg")(
                  app, work.file("a.txt").c_str(), work.file("a.bmp").c_str(), 0, 1.0, "", GLW_TRUE,
                  &err),
              GLW_TRUE);
    EXPECT_EQ(fn<decltype(&glw_Application_ConvImgVersASCII)>("glw_Application_ConvImgVersASCII")(
                  app, work.file("a.bmp").c_str(), work.file("b.txt").c_str(), 1.0, 1.0, nullptr,
                  GLW_TRUE, &err),
              GLW_TRUE);
    EXPECT_EQ(err.number, 0) << err.description;
    EXPECT_EQ(glw::test::readFile(work.file("b.txt")), "::  \r\n::  \r\n    \r\n");
    fn<decltype(&glw_Release)>("glw_Release")(app);
}

GLW_TEST_TABLE(BrokenVideoModule, kBroken);

// The table's size is its version: the module serves an engine whose table
// is no larger than its own, and refuses one that expects more.
TEST(VideoModuleTable, ServesAnEngineOfItsSizeOrSmaller) {
    std::string why;
    auto module = glw::EngineLibrary::openFile(glw::test::binFolder() + "libglwvideo.so", &why);
    ASSERT_TRUE(module) << why;
    auto entry = module->function<glw_video_module_fn>(GLW_VIDEO_MODULE_ENTRY);
    ASSERT_TRUE(entry);
    const glw_video_module_table* table = entry(sizeof(glw_video_module_table));
    ASSERT_TRUE(table);
    EXPECT_EQ(table->size, sizeof(glw_video_module_table));
    EXPECT_EQ(entry(sizeof(glw_video_module_table) - sizeof(void*)), table);
    EXPECT_EQ(entry(sizeof(glw_video_module_table) + sizeof(void*)), nullptr);
}

} // namespace

namespace {

// An installed system keeps the modules in a folder of their own beside the
// engine (lib/<triplet>/glyphwright/): the engine finds them there.
TEST(ModuleFolder, TheModulesInTheEnginesOwnFolderAreFound) {
    glw::test::TempDir engine, work;
    const std::string bin = glw::test::binFolder();
    fs::copy_file(bin + "libglw.so", engine.file("libglw.so"));
    fs::create_directory(engine.file("glyphwright"));
    for (const char* f : {"libglwqtpicture.so", "libglwvideo.so"})
        fs::copy_file(bin + f, engine.file(std::string("glyphwright/") + f));
    std::string why;
    auto lib = glw::EngineLibrary::openFile(engine.file("libglw.so"), &why);
    ASSERT_TRUE(lib) << why;
    const auto create = lib->function<decltype(&glw_CreateObject)>("glw_CreateObject");
    const auto bmp2avi = lib->function<decltype(&glw_Video_Bmp2Avi)>("glw_Video_Bmp2Avi");
    ASSERT_TRUE(create && bmp2avi);
    glw_object* video = create("GLW.Video");
    ASSERT_TRUE(video);
    glw::test::writeFrames(work.path(), 2, 8, 6);
    int32_t window = 0;
    glw_error err{};
    EXPECT_EQ(bmp2avi(video, &window, work.file("00000000.bmp").c_str(), work.file("v.avi").c_str(),
                      24, &err),
              GLW_TRUE)
        << err.description;
    EXPECT_TRUE(fs::exists(work.file("v.avi")));
    lib->function<decltype(&glw_Release)>("glw_Release")(video);
}

} // namespace
