// Hostile input to the picture <-> text conversions: the files in data/bad/
// (each named after the fault it once showed) and pictures or texts whose
// declared sizes no real file needs.
#include "application/application.h"
#include "application/picture_buffer.h"
#include "glw/errors.h"
#include "record_boxes.h"
#include "testsupport.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

const std::string kBad = GLW_TEST_DATA "/bad/";

class HostileText : public testing::Test {
protected:
    glw::test::TempDir dir;
    glw::test::RecordBoxes boxes;
    glw::Application app;
    std::string bmp = dir.file("out.bmp");

    // The error a text-to-picture conversion raises (number 0 for none).
    glw::BasicError convert(const std::string& txt, double deform = 1) {
        try {
            app.ConvASCIIVersImg(txt, bmp, 1, deform, "", false);
        } catch (const glw::BasicError& e) {
            return e;
        }
        return glw::BasicError(0, "");
    }
    void expectEmptyFirstLine(const glw::BasicError& e) {
        EXPECT_EQ(e.number(), glw::kInvalidCall);
        EXPECT_NE(std::string(e.what()).find("la première ligne du texte est vide"),
                  std::string::npos)
            << e.what();
        EXPECT_FALSE(std::filesystem::exists(bmp));
    }
};

// A text whose first line is empty, converted after a wider one: the raster
// went to no width while rows of the older one were still copied.
TEST_F(HostileText, EmptyFirstLineAfterAWiderText) {
    const std::string good = dir.file("good.txt");
    glw::test::writeFile(good, "MH:\r\nMH:\r\n");
    ASSERT_EQ(convert(good).number(), 0);
    std::filesystem::remove(bmp);
    expectEmptyFirstLine(convert(kBad + "empty-first-line-after-wider-text.txt"));
}

// The same text squeezed in height: a picture of no width was drawn into
// the raster row by row.
TEST_F(HostileText, EmptyFirstLineSqueezed) {
    expectEmptyFirstLine(convert(kBad + "empty-first-line-squeezed.txt", 0.01));
}

} // namespace
