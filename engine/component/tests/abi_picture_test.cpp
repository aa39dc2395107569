// Picture to text and back through the C ABI, as a host calls them.
#include "glw.h"
#include "loader.h"
#include "testsupport.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Each test loads the built libglw.so from the binary folder, creates one GLW.Application and
// records every message box the engine shows as "icon|title|text". Many tests end by checking that
// no box was shown.
class AbiPicture : public testing::Test {
protected:
    void SetUp() override {
        std::string why;
        lib = glw::EngineLibrary::openFile(glw::test::binFolder() + "libglw.so", &why);
        ASSERT_TRUE(lib) << why;
        app = fn<decltype(&glw_CreateObject)>("glw_CreateObject")("GLW.Application");
        ASSERT_TRUE(app);
        fn<decltype(&glw_SetMessageHandler)>("glw_SetMessageHandler")(
            [](void* user, int icon, int, const char* title, const char* text) {
                static_cast<AbiPicture*>(user)->boxes.push_back(std::to_string(icon) + "|" + title +
                                                                "|" + text);
                return 1;
            },
            this);
    }
    void TearDown() override {
        // When SetUp failed before loading the library, there is nothing to undo.
        if (!lib) return;
        // The handler is cleared before release so the library keeps no pointer to this fixture,
        // which is destroyed after TearDown.
        fn<decltype(&glw_SetMessageHandler)>("glw_SetMessageHandler")(nullptr, nullptr);
        fn<decltype(&glw_Release)>("glw_Release")(app);
    }
    // glw_RenderText as a host of this version calls it: the size of its
    // options told, crop included.
    auto renderSized() {
        // The sized entry is told sizeof *options, the size of this build's struct, so the crop
        // fields at its end are read; the plain entry is used where they must not be.
        auto sized = fn<decltype(&glw_RenderTextSized)>("glw_RenderTextSized");
        return [sized](const char* path, const void* bytes, int64_t size,
                       const glw_render_options* options, glw_render_row row, void* user,
                       glw_error* err) {
            return sized(path, bytes, size, options, sizeof *options, row, user, err);
        };
    }
    template <class F>
    F fn(const char* name) {
        // A missing export is reported by name as a test failure, and the null is still returned.
        auto f = lib->function<F>(name);
        EXPECT_TRUE(f) << name;
        return f;
    }
    int16_t toPicture(const std::string& txt, const std::string& bmp, uint8_t mode,
                      glw_error* err) {
        // Text to picture with mode as given and every other argument fixed; true on success.
        return fn<decltype(&glw_Application_ConvASCIIVersImg)>("glw_Application_ConvASCIIVersImg")(
            app, txt.c_str(), bmp.c_str(), mode, 1.0, "", GLW_TRUE, err);
    }
    // Picture to text at the given zoom, with the remaining arguments fixed.
    int16_t toText(const std::string& pic, const std::string& txt, double zoom, glw_error* err) {
        return fn<decltype(&glw_Application_ConvImgVersASCII)>("glw_Application_ConvImgVersASCII")(
            app, pic.c_str(), txt.c_str(), zoom, 1.0, nullptr, GLW_TRUE, err);
    }

    std::unique_ptr<glw::EngineLibrary> lib;
    glw_object* app = nullptr;
    std::vector<std::string> boxes;
    glw::test::TempDir dir;
};

TEST_F(AbiPicture, TextToPictureAndBackWithProgress) {
    std::vector<float> events;
    // The callback gets the progress value through a pointer and appends it to the vector passed
    // as user.
    fn<decltype(&glw_Application_OnProgression)>("glw_Application_OnProgression")(
        app, [](void* user, float* v) { static_cast<std::vector<float>*>(user)->push_back(*v); },
        &events);
    // Two lines of four characters, each ending in CRLF, as the converter expects.
    glw::test::writeFile(dir.file("a.txt"), "MM  \r\nMM  \r\n");
    glw_error err{};
    EXPECT_EQ(toPicture(dir.file("a.txt"), dir.file("a.bmp"), 0, &err), GLW_TRUE);
    EXPECT_EQ(err.number, 0);
    // Three progress events in equal thirds, ending at exactly 100.
    EXPECT_EQ(events, (std::vector<float>{100.0f / 3, 200.0f / 3, 100.0f}));

    int32_t w = 0, h = 0;
    EXPECT_EQ(
        fn<decltype(&glw_PictureSize)>("glw_PictureSize")(dir.file("a.bmp").c_str(), &w, &h, &err),
        0);
    // One pixel per character across: four columns give a width of 4; the height the conversion
    // chose is 3.
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 3);

    events.clear();
    // At zoom 1 each pixel row comes back as one text line, so the three-row picture gives three
    // lines and three progress events.
    EXPECT_EQ(toText(dir.file("a.bmp"), dir.file("b.txt"), 1, &err), GLW_TRUE);
    // M (level 128) painted in inverted grey is 127, read back a colon; a
    // space (42) gives 213, a space again.
    EXPECT_EQ(glw::test::readFile(dir.file("b.txt")), "::  \r\n::  \r\n    \r\n");
    EXPECT_EQ(events.size(), 3u);
    EXPECT_TRUE(boxes.empty());
}

// A picture that cannot be read is reported to the user in a message box (icon 16, its title
// carrying number 53), while err stays 0 and no text file is written.
TEST_F(AbiPicture, PictureFailureIsABoxNotAnError) {
    glw_error err{};
    EXPECT_EQ(toText(dir.file("absent.png"), dir.file("b.txt"), 1, &err), GLW_FALSE);
    EXPECT_EQ(err.number, 0);
    EXPECT_EQ(boxes, std::vector<std::string>{"16|Erreur n°53|Fichier introuvable : " +
                                              dir.file("absent.png")});
    EXPECT_FALSE(std::filesystem::exists(dir.file("b.txt")));

    // glw_PictureSize on the same missing file uses err instead: it returns -1 with number 53.
    int32_t w = -1, h = -1;
    EXPECT_EQ(fn<decltype(&glw_PictureSize)>("glw_PictureSize")(dir.file("absent.png").c_str(), &w,
                                                                &h, &err),
              -1);
    EXPECT_EQ(err.number, 53);
}

// Each cell's colour is the mean of the pixels it covers, the very pixels the
// text's characters were chosen from.
TEST_F(AbiPicture, CellColoursAreTheMeansOfTheCells) {
    // 4 x 2: red, red, green, blue over white, white, green, blue.
    glw::test::writeFile(dir.file("c.bmp"),
                         glw::test::bitmap24(4, 2,
                                             {0x0000FF, 0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF,
                                              0xFFFFFF, 0x00FF00, 0xFF0000}));
    // Arguments are path, columns, rows, an output array of columns x rows colours, and err; 0 is
    // returned on success. Colours hold red in the low byte, so 0x0000FF is red.
    auto cells = fn<decltype(&glw_PictureCellColours)>("glw_PictureCellColours");
    glw_error err{};
    std::vector<int32_t> full(8, -1);
    // With one cell per pixel, each mean is just that pixel's colour.
    ASSERT_EQ(cells(dir.file("c.bmp").c_str(), 4, 2, full.data(), &err), 0) << err.description;
    EXPECT_EQ(full, (std::vector<int32_t>{0x0000FF, 0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF,
                                          0xFFFFFF, 0x00FF00, 0xFF0000}));
    // Two cells: the left half is (red + white) / 2, the right half (green + blue) / 2.
    std::vector<int32_t> halves(2, -1);
    ASSERT_EQ(cells(dir.file("c.bmp").c_str(), 2, 1, halves.data(), &err), 0);
    // Left cell: red, red, white, white averages red 255, green 127.5 and blue 127.5, so green is
    // checked to within 1 of 128. Right cell: green, blue, green, blue gives red 0, green and blue
    // about 128.
    EXPECT_EQ(halves[0] & 0xFF, 0xFF);
    EXPECT_NEAR((halves[0] >> 8) & 0xFF, 128, 1);
    EXPECT_NEAR((halves[1] >> 8) & 0xFF, 128, 1);
    EXPECT_NEAR((halves[1] >> 16) & 0xFF, 128, 1);
    EXPECT_EQ(halves[1] & 0xFF, 0);

    struct Refused {
        const char* path;
        int32_t columns, rows;
        int number;
    };
    // Zero columns or negative rows give 5, 2^20 x 2^20 cells gives 7, and a missing file gives
    // 53. Every refusal returns -1, and none shows a message box.
    for (const Refused& r :
         {Refused{"c.bmp", 0, 1, 5}, Refused{"c.bmp", 1, -1, 5},
          Refused{"c.bmp", 1 << 20, 1 << 20, 7}, Refused{"absent.png", 1, 1, 53}}) {
        EXPECT_EQ(cells(dir.file(r.path).c_str(), r.columns, r.rows, full.data(), &err), -1);
        EXPECT_EQ(err.number, r.number) << r.path << " " << r.columns << "x" << r.rows;
    }
    // A null output array is refused with 5 as well.
    EXPECT_EQ(cells(dir.file("c.bmp").c_str(), 1, 1, nullptr, &err), -1);
    EXPECT_EQ(err.number, 5);
    EXPECT_TRUE(boxes.empty());
}

// The rows in memory are the text the conversion writes, with the colours
// of the cells, and the caller may stop them.
struct Rendered {
    // Each row's text is copied using its length, not a terminator.
    std::vector<std::string> rows;
    std::vector<int32_t> colours;
    int stopAfter = -1;
    // The row callback appends columns colours only when a colour array is passed. It returns 1 to
    // stop once the number of rows reaches stopAfter; the default -1 is never reached, so
    // rendering runs to the end.
    static int onRow(void* user, int32_t, int32_t, const char* text, int32_t length,
                     const int32_t* colours, int32_t columns) {
        auto& r = *static_cast<Rendered*>(user);
        r.rows.emplace_back(text, static_cast<size_t>(length));
        if (colours) r.colours.insert(r.colours.end(), colours, colours + columns);
        return static_cast<int>(r.rows.size()) == r.stopAfter ? 1 : 0;
    }
};

TEST_F(AbiPicture, RowsInMemoryAreTheWrittenText) {
    // Rows running from black to white and back, in four grey levels; the text file gives the
    // expected rows that the in-memory rendering must match.
    const std::vector<int32_t> greys = {0x000000, 0x3C3C3C, 0x828282, 0xFFFFFF,
                                        0xFFFFFF, 0x828282, 0x3C3C3C, 0x000000};
    glw::test::writeFile(dir.file("g.bmp"), glw::test::bitmap24(4, 2, greys));
    glw_error err{};
    ASSERT_EQ(toText(dir.file("g.bmp"), dir.file("g.txt"), 1, &err), GLW_TRUE);
    ASSERT_EQ(glw::test::readFile(dir.file("g.txt")), "MH: \r\n :HM\r\n");

    auto render = fn<decltype(&glw_RenderText)>("glw_RenderText");
    glw_render_options options{};
    options.zoom = 1;
    options.heightFactor = 1;
    // Colours on: with one cell per pixel, the colours come back exactly as the greys written.
    options.colours = 1;
    Rendered all;
    EXPECT_EQ(render(dir.file("g.bmp").c_str(), nullptr, 0, &options, &Rendered::onRow, &all, &err),
              GLW_TRUE);
    EXPECT_EQ(err.number, 0);
    EXPECT_EQ(all.rows, (std::vector<std::string>{"MH: ", " :HM"}));
    EXPECT_EQ(all.colours, greys);

    // Four columns but one line at most: the zoom shrinks to a half.
    options.columns = 4;
    options.maxRows = 1;
    // Colours off: no colours reach the row callback.
    options.colours = 0;
    Rendered fitted;
    EXPECT_EQ(
        render(dir.file("g.bmp").c_str(), nullptr, 0, &options, &Rendered::onRow, &fitted, &err),
        GLW_TRUE);
    EXPECT_EQ(fitted.rows, (std::vector<std::string>{"::"})); // the mean level, 111
    EXPECT_TRUE(fitted.colours.empty());

    // A character outside the code page is "?", as in the written text.
    options = glw_render_options{};
    options.zoom = 1;
    options.heightFactor = 1;
    // A three-character ramp: the two darkest pixels take its first character, which lies outside
    // the code page and comes back as "?", the middle grey takes "." and white takes a space.
    options.ramp = "█. ";
    Rendered blocks;
    EXPECT_EQ(
        render(dir.file("g.bmp").c_str(), nullptr, 0, &options, &Rendered::onRow, &blocks, &err),
        GLW_TRUE);
    EXPECT_EQ(blocks.rows, (std::vector<std::string>{"??. ", " .??"}));

    // Value-initialising the struct clears the ramp and the fitting fields set above.
    options = glw_render_options{};
    options.zoom = 1;
    options.heightFactor = 1;
    Rendered stopped;
    // The callback asks to stop after the first row: the call returns false, yet err stays 0, so a
    // stop asked for by the caller is not an error.
    stopped.stopAfter = 1;
    EXPECT_EQ(
        render(dir.file("g.bmp").c_str(), nullptr, 0, &options, &Rendered::onRow, &stopped, &err),
        GLW_FALSE);
    EXPECT_EQ(err.number, 0);
    EXPECT_EQ(stopped.rows.size(), 1u);
    EXPECT_TRUE(boxes.empty());
}

// A file's decoded rows kept for the next call give the same text; a file
// that changed in between is read afresh.
TEST_F(AbiPicture, RememberedRowsFollowTheFile) {
    const std::string file = dir.file("g.bmp");
    auto render = fn<decltype(&glw_RenderText)>("glw_RenderText");
    // Renders the file with or without remember, so a rendering from kept rows can be compared
    // with a fresh one.
    auto rows = [&](bool remember) {
        glw_render_options options{};
        options.zoom = 1;
        options.heightFactor = 1;
        options.remember = remember ? 1 : 0;
        Rendered r;
        glw_error err{};
        EXPECT_EQ(render(file.c_str(), nullptr, 0, &options, &Rendered::onRow, &r, &err), GLW_TRUE)
            << err.description;
        return r.rows;
    };
    const std::vector<int32_t> dark = {0x000000, 0x3C3C3C, 0x828282, 0xFFFFFF};
    const std::vector<int32_t> light = {0xFFFFFF, 0x828282, 0x3C3C3C, 0x000000};
    glw::test::writeFile(file, glw::test::bitmap24(2, 2, dark));
    const auto first = rows(true);
    EXPECT_EQ(first, (std::vector<std::string>{"MH", ": "}));
    // Called again with remember: the kept rows must give the same text as the first reading.
    EXPECT_EQ(rows(true), first); // from the kept rows
    EXPECT_EQ(rows(false), first);
    // The same size, other pixels: the kept rows are not this file's any more.
    glw::test::writeFile(file, glw::test::bitmap24(2, 2, light));
    // Both with remember and without, the new pixels' text comes back.
    EXPECT_EQ(rows(true), (std::vector<std::string>{" :", "HM"}));
    EXPECT_EQ(rows(false), (std::vector<std::string>{" :", "HM"}));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(AbiPicture, RowsInMemoryRefusals) {
    glw::test::writeFile(dir.file("g.bmp"), glw::test::bitmap24(2, 2, {0, 0, 0, 0}));
    auto render = fn<decltype(&glw_RenderText)>("glw_RenderText");
    struct Refused {
        const char* name;
        const char* path;
        double zoom, factor;
        int32_t columns, maxRows;
        bool withOptions;
        int number;
    };
    // Null options or negative columns give 5, a zero zoom or zero height factor gives 380, a zoom
    // of 2^22 gives 7, and a missing file gives 53; in each case no row is delivered.
    const Refused cases[] = {
        {"noOptions", "g.bmp", 1, 1, 0, 0, false, 5},
        {"negativeColumns", "g.bmp", 1, 1, -1, 0, true, 5},
        {"zeroZoom", "g.bmp", 0, 1, 0, 0, true, 380},
        {"zeroFactor", "g.bmp", 1, 0, 0, 0, true, 380},
        {"tooLarge", "g.bmp", 1 << 22, 1, 0, 0, true, 7},
        {"missing", "absent.png", 1, 1, 0, 0, true, 53},
    };
    for (const Refused& c : cases) {
        glw_render_options options{};
        options.zoom = c.zoom;
        options.heightFactor = c.factor;
        options.columns = c.columns;
        options.maxRows = c.maxRows;
        Rendered rows;
        glw_error err{};
        EXPECT_EQ(render(dir.file(c.path).c_str(), nullptr, 0, c.withOptions ? &options : nullptr,
                         &Rendered::onRow, &rows, &err),
                  GLW_FALSE)
            << c.name;
        EXPECT_EQ(err.number, c.number) << c.name << ": " << err.description;
        EXPECT_TRUE(rows.rows.empty()) << c.name;
    }
    EXPECT_TRUE(boxes.empty());
}

// A crop through the ABI: the rows and colours of the rectangle cut out
// and saved as its own picture, in the engine's text and a likeness style,
// the size (columns) applying to the rectangle; refusals say why.
TEST_F(AbiPicture, CropGivesThePartCutOut) {
    // 6 x 4 colours, and the 3 x 2 part at (2, 1).
    std::vector<int32_t> whole, part;
    // Red is x*40 and green y*60, so every pixel's colour differs; a crop taken at the wrong place
    // would show up in the colours. For example, pixel (2, 1) is 80 | 60<<8 | 26<<16.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            const int32_t c = (x * 40) | (y * 60) << 8 | ((x * y * 13) % 256) << 16;
            whole.push_back(c);
            if (x >= 2 && x < 5 && y >= 1 && y < 3) part.push_back(c);
        }
    glw::test::writeFile(dir.file("whole.bmp"), glw::test::bitmap24(6, 4, whole));
    // part.bmp holds the same 3 x 2 rectangle as pixels, so rendering it uncropped is what the
    // crop of whole.bmp must give.
    glw::test::writeFile(dir.file("part.bmp"), glw::test::bitmap24(3, 2, part));
    auto render = renderSized();
    struct Case {
        const char* name;
        const char* style;
        int32_t columns;
    };
    // Each style with and without a column count, which is measured on the rectangle, not on the
    // whole picture.
    const Case cases[] = {{"classic", "", 0},
                          {"classicColumns", "", 6},
                          {"ramp", "ramp", 3},
                          {"dither", "dither", 2},
                          {"shape", "shape", 3}};
    for (const Case& c : cases) {
        glw_render_options options{};
        options.zoom = 1;
        options.columns = c.columns;
        options.heightFactor = 1;
        options.colours = 1;
        options.style = c.style;
        glw_error err{};
        Rendered cut, cropped;
        EXPECT_EQ(render(dir.file("part.bmp").c_str(), nullptr, 0, &options, &Rendered::onRow, &cut,
                         &err),
                  GLW_TRUE)
            << c.name << ": " << err.description;
        // The crop is set only after the uncropped rendering, so apart from it both calls use the
        // same options.
        options.cropX = 2;
        options.cropY = 1;
        options.cropWidth = 3;
        options.cropHeight = 2;
        EXPECT_EQ(render(dir.file("whole.bmp").c_str(), nullptr, 0, &options, &Rendered::onRow,
                         &cropped, &err),
                  GLW_TRUE)
            << c.name << ": " << err.description;
        EXPECT_FALSE(cut.rows.empty()) << c.name;
        EXPECT_EQ(cropped.rows, cut.rows) << c.name;
        EXPECT_EQ(cropped.colours, cut.colours) << c.name;
    }

    struct Refused {
        const char* name;
        int32_t x, y, width, height;
        const char* reason;
    };
    // 4 + 3 goes past the width of 6, a width of 0 is empty, and x = -1 is negative. Each gives
    // 380, with the reason after the description's prefix.
    const Refused refused[] = {
        {"outside", 4, 0, 3, 2, "recadrage 4,0,3,2 hors de l'image, qui fait 6 x 4 pixels"},
        {"empty", 0, 0, 0, 2, "recadrage 0,0,0,2 vide (largeur ou hauteur 0)"},
        {"negative", -1, 0, 2, 2, "recadrage -1,0,2,2 à une position négative"},
    };
    for (const Refused& r : refused) {
        glw_render_options options{};
        options.zoom = 1;
        options.heightFactor = 1;
        options.cropX = r.x;
        options.cropY = r.y;
        options.cropWidth = r.width;
        options.cropHeight = r.height;
        Rendered rows;
        glw_error err{};
        EXPECT_EQ(render(dir.file("whole.bmp").c_str(), nullptr, 0, &options, &Rendered::onRow,
                         &rows, &err),
                  GLW_FALSE)
            << r.name;
        EXPECT_EQ(err.number, 380) << r.name;
        EXPECT_EQ(std::string(err.description),
                  std::string("Valeur de propriété incorrecte : ") + r.reason)
            << r.name;
        EXPECT_TRUE(rows.rows.empty()) << r.name;
    }
    EXPECT_TRUE(boxes.empty());
}

// A host built before the crop passes a struct that ends with remember:
// whatever lies past it is never read as a crop. The sized entry reads what
// the size it is told covers, and no more.
TEST_F(AbiPicture, OptionsPastTheCallersStructAreNotRead) {
    // A uniform grey picture of 6 x 4 pixels, so four rows at zoom 1.
    std::vector<int32_t> colours(6 * 4, 0x808080);
    glw::test::writeFile(dir.file("grey.bmp"), glw::test::bitmap24(6, 4, colours));
    auto render = fn<decltype(&glw_RenderText)>("glw_RenderText");
    auto sized = fn<decltype(&glw_RenderTextSized)>("glw_RenderTextSized");
    glw_render_options options{};
    options.zoom = 1;
    options.heightFactor = 1;
    // What an older struct's caller has past its end: anything.
    options.cropX = 12345;
    options.cropY = -7;
    options.cropWidth = 99999;
    options.cropHeight = 3;
    // The size of a struct that ends with remember, as an older host's struct does.
    const size_t before = offsetof(glw_render_options, remember) + sizeof(int32_t);
    struct Call {
        const char* name;
        std::function<int16_t(Rendered&, glw_error&)> run;
        int16_t ok;
        size_t rows;
    };
    // The plain entry and the sized entry told the older size both ignore the crop and give four
    // rows; told the whole size, the sized entry reads the crop and refuses it with 380.
    const Call calls[] = {
        {"theFirstEntry",
         [&](Rendered& r, glw_error& e) {
             return render(dir.file("grey.bmp").c_str(), nullptr, 0, &options, &Rendered::onRow, &r,
                           &e);
         },
         GLW_TRUE, 4},
        {"sizedBeforeTheCrop",
         [&](Rendered& r, glw_error& e) {
             return sized(dir.file("grey.bmp").c_str(), nullptr, 0, &options, before,
                          &Rendered::onRow, &r, &e);
         },
         GLW_TRUE, 4},
        {"sizedWhole",
         [&](Rendered& r, glw_error& e) {
             return sized(dir.file("grey.bmp").c_str(), nullptr, 0, &options, sizeof options,
                          &Rendered::onRow, &r, &e);
         },
         GLW_FALSE, 0},
    };
    for (const Call& c : calls) {
        SCOPED_TRACE(c.name);
        Rendered r;
        glw_error err{};
        EXPECT_EQ(c.run(r, err), c.ok) << err.description;
        EXPECT_EQ(r.rows.size(), c.rows);
        EXPECT_EQ(err.number, c.ok == GLW_TRUE ? 0 : 380) << err.description;
    }
}

// Rows kept for the next call never give the text of another crop: each
// change of crop, with remember, gives what a call without it gives.
TEST_F(AbiPicture, RememberedRowsFollowTheCrop) {
    std::vector<int32_t> colours;
    // Red rises by 16 and green falls by 16 from one pixel to the next, so all sixteen colours
    // differ.
    for (int i = 0; i < 16; ++i)
        colours.push_back((i * 16) | (255 - i * 16) << 8);
    glw::test::writeFile(dir.file("g.bmp"), glw::test::bitmap24(4, 4, colours));
    auto render = renderSized();
    const auto rows = [&](bool remember, int32_t x, int32_t y, int32_t w, int32_t h) {
        glw_render_options options{};
        options.zoom = 1;
        options.heightFactor = 1;
        options.colours = 1;
        options.remember = remember ? 1 : 0;
        options.cropX = x;
        options.cropY = y;
        options.cropWidth = w;
        options.cropHeight = h;
        Rendered r;
        glw_error err{};
        EXPECT_EQ(
            render(dir.file("g.bmp").c_str(), nullptr, 0, &options, &Rendered::onRow, &r, &err),
            GLW_TRUE)
            << err.description;
        return std::make_pair(r.rows, r.colours);
    };
    // All-zero crops are accepted, unlike the zero-width crop refused above. The list changes the
    // crop between every two calls and returns to all zeros after other crops, so rows kept from
    // one crop would show up under the next.
    const int32_t crops[][4] = {{0, 0, 0, 0}, {1, 1, 2, 2}, {0, 0, 2, 2},
                                {2, 0, 2, 4}, {0, 0, 0, 0}, {0, 3, 4, 1}};
    for (const auto& c : crops)
        EXPECT_EQ(rows(true, c[0], c[1], c[2], c[3]), rows(false, c[0], c[1], c[2], c[3]))
            << c[0] << "," << c[1] << "," << c[2] << "," << c[3];
    // On a picture 4 wide, the 2 x 2 crop at (1, 1) covers indices 5, 6, 9 and 10.
    EXPECT_EQ(rows(true, 1, 1, 2, 2).second,
              (std::vector<int32_t>{colours[5], colours[6], colours[9], colours[10]}));
}

TEST_F(AbiPicture, TextFailureReachesTheHost) {
    // A text with no line end is refused through err with number 5, not through a message box, and
    // no picture is written.
    glw::test::writeFile(dir.file("a.txt"), "pas de fin de ligne");
    glw_error err{};
    EXPECT_EQ(toPicture(dir.file("a.txt"), dir.file("a.bmp"), 1, &err), GLW_FALSE);
    EXPECT_EQ(err.number, 5);
    // rfind from position 0 checks that the description begins with this text.
    EXPECT_EQ(std::string(err.description).rfind("Argument ou appel de procédure incorrect", 0),
              0u);
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(std::filesystem::exists(dir.file("a.bmp")));
}

} // namespace

namespace {

// The installer runs regsvr32 on every library it installs; the modules
// beside the engine (Qt picture readers, video) register nothing and must
// not fail.
TEST(EngineModules, RegisterNothingAndSucceed) {
    // The configuration folders point into a temporary folder, so any registry file the tool
    // writes would appear there.
    glw::test::TempDir config;
    const std::map<std::string, std::string> env{{"XDG_CONFIG_HOME", config.path()},
                                                 {"XDG_CONFIG_DIRS", config.path()}};
    for (const char* name : {"libglwqtpicture.so", "libglwvideo.so"}) {
        const std::string module = glw::test::binFolder() + name;
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"/s", module},
              std::vector<std::string>{"/u", "/s", module}}) {
            // Registering (/s) and unregistering (/u /s) each module must both exit with status 0.
            auto r = glw::test::runProgram(glw::test::binFolder() + "regsvr32", args, env);
            EXPECT_EQ(r.status, 0) << name << ": " << r.err;
        }
    }
    // After both modules have been registered and unregistered, no component registry file exists,
    // so nothing was ever written.
    EXPECT_FALSE(std::filesystem::exists(config.file("Glyphwright/components.ini")));
}

} // namespace
