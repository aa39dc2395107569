// A crop of a picture gives the text of the same rectangle cut out
// beforehand and saved as a picture of its own, through every reader, in
// the engine's text and the likeness styles, with the cells' colours; a
// JPEG is decoded at the scale the crop needs; a rectangle that is not in
// the picture is refused with its reason.
#include "core/likeness_style.h"
#include "core/picture_reader.h"
#include "core/render_text.h"

#include "glw/default_ramp.h"
#include "glw/errors.h"
#include "picture_fixtures.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using glw::core::Crop;
using glw::core::PictureSource;

// The colours of the lossless pictures (256 at most, so that a GIF holds
// them): make_fixtures.sh paints its GIF the same way.
int32_t paletteColour(int x, int y) {
    return (x * 3 % 8) * 36 | ((y * 5 % 8) * 36) << 8 | ((x + y) % 4 * 85) << 16;
}

// Grey blocks of 8 x 8, each one level: a JPEG of them decodes to the very
// same blocks at any scale, cut out or not (each block is coded alone, and
// a grey picture has the same chroma everywhere).
int32_t blockGrey(int x, int y) {
    return glw::test::grey(((x / 8) * 53 + (y / 8) * 97 + 20) % 256);
}

std::vector<int32_t> paint(int width, int height, const std::function<int32_t(int, int)>& colour,
                           int left = 0, int top = 0) {
    std::vector<int32_t> colours;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            colours.push_back(colour(left + x, top + y));
    return colours;
}

// A text and the colours of its cells.
struct Text {
    std::vector<std::string> rows;
    std::vector<std::vector<uint8_t>> rgb;
    bool operator==(const Text&) const = default;
};

// The text of a picture file, or of a crop of it, at a zoom: the engine's
// text (style "") or a likeness style.
Text render(PictureSource& source, const std::string& path, const Crop& crop, double zoom,
            const std::string& style) {
    const glw::core::PartSize part =
        glw::core::croppedSize(crop, source.pictureWidth(), source.pictureHeight());
    const glw::core::TextGrid grid = glw::core::textGridOf(part.width, part.height, zoom, 1.0);
    Text text;
    if (style.empty()) {
        glw::core::RenderOptions options;
        options.grid = grid;
        options.crop = crop;
        options.characterOfSum =
            glw::core::charactersBySum(glw::core::rampTable(glw::kDefaultRamp));
        EXPECT_TRUE(glw::core::renderText(source, path, options, [&](const glw::core::TextRow& r) {
            text.rows.emplace_back(r.characters, static_cast<size_t>(r.columns));
            text.rgb.emplace_back(r.rgb, r.rgb + 3 * r.columns);
            return true;
        }));
    } else {
        glw::core::StyleOptions options;
        options.style = style == "dither" ? glw::core::Style::Dither : glw::core::Style::Ramp;
        EXPECT_TRUE(glw::core::renderStyledText(
            source, path, grid, options,
            [&](const glw::core::StyledRow& r) {
                text.rows.emplace_back(r.utf8);
                text.rgb.emplace_back(r.rgb, r.rgb + 3 * r.columns);
                return true;
            },
            crop));
    }
    return text;
}

Text render(const std::string& path, const Crop& crop, double zoom, const std::string& style) {
    auto source = glw::core::openPicture(path);
    return render(*source, path, crop, zoom, style);
}

struct CropCase {
    const char* name;
    const char* format; // the file's ending: Qt writes it, except GIF (checked in)
    std::string style;  // "" the engine's text
    double zoom;
};

const CropCase kCropCases[] = {
    {"bmp", "bmp", "", 0.5},
    {"bmpRamp", "bmp", "ramp", 0.5},
    {"bmpGrown", "bmp", "", 1.5},
    {"png", "png", "", 0.5},
    {"pngDither", "png", "dither", 0.4},
    {"gif", "gif", "", 0.5},
    {"gifRamp", "gif", "ramp", 0.3},
    // No reader of the engine's own: Qt's.
    {"qtPpm", "ppm", "", 0.5},
    {"qtPpmRamp", "ppm", "ramp", 0.5},
    // Decoded whole, cut out or not.
    {"jpeg", "jpg", "", 0.5},
    {"jpegRamp", "jpg", "ramp", 0.5},
    // Decoded at a quarter, cut out or not.
    {"jpegQuarter", "jpg", "", 0.125},
    {"jpegQuarterRamp", "jpg", "ramp", 0.125},
};

class CropOfAPicture : public testing::TestWithParam<CropCase> {
protected:
    glw::test::TempDir dir;
};

TEST_P(CropOfAPicture, GivesTheTextOfThePartCutOut) {
    const CropCase& c = GetParam();
    const std::string format = c.format;
    std::string whole = dir.file("whole." + format), part = dir.file("part." + format);
    Crop crop{7, 5, 22, 17};
    if (format == "gif") {
        whole = GLW_CORE_TEST_DATA "/crop-whole.gif";
        part = GLW_CORE_TEST_DATA "/crop-part.gif";
    } else if (format == "jpg") {
        crop = {16, 8, 32, 24};
        glw::test::writePicture(whole, 64, 48, paint(64, 48, blockGrey));
        glw::test::writePicture(part, 32, 24, paint(32, 24, blockGrey, 16, 8));
    } else {
        glw::test::writePicture(whole, 40, 30, paint(40, 30, paletteColour));
        glw::test::writePicture(part, 22, 17, paint(22, 17, paletteColour, 7, 5));
    }
    const Text cut = render(part, {}, c.zoom, c.style);
    const Text cropped = render(whole, crop, c.zoom, c.style);
    ASSERT_FALSE(cut.rows.empty());
    EXPECT_EQ(cropped, cut);
    // The whole picture gives another text: the crop was applied.
    EXPECT_NE(render(whole, {}, c.zoom, c.style), cut);
}

GLW_TEST_TABLE(CropOfAPicture, kCropCases);

// A crop of the whole picture is the whole picture.
TEST(CropOfAPicture, TheWholeRectangleIsTheWholePicture) {
    glw::test::TempDir dir;
    const std::string path = dir.file("p.png");
    glw::test::writePicture(path, 40, 30, paint(40, 30, paletteColour));
    EXPECT_EQ(render(path, {0, 0, 40, 30}, 0.5, ""), render(path, {}, 0.5, ""));
}

// A source that tells what the decoder was asked for, and may decode the
// picture whole whatever it is asked.
class Spy : public PictureSource {
public:
    Spy(std::unique_ptr<PictureSource> inner, bool whole)
        : inner_(std::move(inner)), whole_(whole) {
        pictureWidth_ = inner_->pictureWidth();
        pictureHeight_ = inner_->pictureHeight();
    }
    void begin(int fitWidth, int fitHeight) override {
        inner_->begin(whole_ ? 0 : fitWidth, whole_ ? 0 : fitHeight);
        width_ = inner_->width();
        height_ = inner_->height();
        reduction_ = inner_->reduction();
    }
    void readRow(uint8_t* rgb) override {
        inner_->readRow(rgb);
        ++rowsRead;
    }
    int rowsRead = 0;

private:
    std::unique_ptr<PictureSource> inner_;
    bool whole_;
};

// A smooth picture of 256 x 192 and the reduction each crop decodes at:
// the crop's text needs as many pixels as the part has, whatever the
// whole's size.
struct ReductionCase {
    const char* name;
    Crop crop;
    double zoom;
    int reduction;
};

const ReductionCase kReductions[] = {
    {"wholeAtAnEighth", {}, 1.0 / 16, 8},
    // 8 columns of a quarter of the width: a quarter, as the part alone
    // would decode (never below twice the columns).
    {"quarterAtAQuarter", {64, 48, 64, 48}, 0.125, 4},
    {"quarterWhole", {64, 48, 64, 48}, 1.0, 1},
    {"halfAtAHalf", {0, 0, 128, 96}, 0.25, 2},
    // Edges off the multiples of the reduction: rounded to the nearest.
    {"offTheGrid", {61, 45, 70, 50}, 1.0 / 16, 8},
};

class JpegCrop : public testing::TestWithParam<ReductionCase> {};

TEST_P(JpegCrop, DecodesAtTheScaleOfThePart) {
    const ReductionCase& c = GetParam();
    glw::test::TempDir dir;
    const std::string path = dir.file("smooth.jpg");
    glw::test::writePicture(path, 256, 192, paint(256, 192, [](int x, int y) {
                                return x | (y + 30) << 8 | ((x + y) / 2) << 16;
                            }));
    Spy reduced(glw::core::openPicture(path), false), full(glw::core::openPicture(path), true);
    const Text fast = render(reduced, path, c.crop, c.zoom, "");
    const Text exact = render(full, path, c.crop, c.zoom, "");
    EXPECT_EQ(reduced.reduction(), c.reduction);
    // Rows below the crop are not read.
    const int64_t bottom = c.crop.whole() ? 192 : c.crop.y + c.crop.height;
    EXPECT_LE(reduced.rowsRead, (bottom + c.reduction - 1) / c.reduction + 1);
    EXPECT_EQ(full.rowsRead, bottom);
    // The same text as the full decode cut, within the rounding of its edges
    // (half a decoded pixel) on a picture whose channels change by one a
    // pixel at the most.
    ASSERT_EQ(fast.rows.size(), exact.rows.size());
    for (size_t y = 0; y < fast.rgb.size(); ++y) {
        ASSERT_EQ(fast.rgb[y].size(), exact.rgb[y].size());
        for (size_t i = 0; i < fast.rgb[y].size(); ++i)
            EXPECT_LE(std::abs(fast.rgb[y][i] - exact.rgb[y][i]), c.reduction / 2 + 3)
                << "row " << y << " byte " << i;
    }
}

GLW_TEST_TABLE(JpegCrop, kReductions);

// The crop in decoded pixels: edges divided by the reduction and rounded
// to the nearest, halves up, never empty, never outside.
struct DecodedCase {
    const char* name;
    Crop crop;
    int reduction, width, height;
    Crop expected;
};

const DecodedCase kDecoded[] = {
    {"full", {3, 4, 10, 20}, 1, 40, 30, {3, 4, 10, 20}},
    {"aligned", {16, 8, 32, 24}, 8, 8, 6, {2, 1, 4, 3}},
    {"halvesUp", {4, 12, 8, 8}, 8, 8, 6, {1, 2, 1, 1}},
    {"belowAHalf", {3, 11, 8, 8}, 8, 8, 6, {0, 1, 1, 1}},
    {"neverEmpty", {9, 9, 2, 2}, 8, 8, 6, {1, 1, 1, 1}},
    // A picture of 61 x 45 decodes at an eighth to 8 x 6; its last pixels
    // stay inside.
    {"lastPixel", {60, 44, 1, 1}, 8, 8, 6, {7, 5, 1, 1}},
};

class DecodedCrop : public testing::TestWithParam<DecodedCase> {};

TEST_P(DecodedCrop, RoundsEachEdgeToTheNearestPixel) {
    const DecodedCase& c = GetParam();
    const Crop out = glw::core::decodedCrop(c.crop, c.reduction, c.width, c.height);
    EXPECT_EQ(out.x, c.expected.x);
    EXPECT_EQ(out.y, c.expected.y);
    EXPECT_EQ(out.width, c.expected.width);
    EXPECT_EQ(out.height, c.expected.height);
}

GLW_TEST_TABLE(DecodedCrop, kDecoded);

// Rectangles that are not a part of a 40 x 30 picture: refused with 380 and
// the reason, before any row is read.
struct RefusedCase {
    const char* name;
    Crop crop;
    const char* reason;
};

const RefusedCase kRefused[] = {
    {"pastTheRight", {30, 0, 11, 10}, "recadrage 30,0,11,10 hors de l'image, qui fait 40 x 30"},
    {"pastTheBottom", {0, 25, 10, 6}, "hors de l'image"},
    {"startsOutside", {40, 0, 1, 1}, "hors de l'image"},
    {"huge", {2147483647, 0, 2147483647, 1}, "hors de l'image"},
    {"emptyWidth", {5, 5, 0, 10}, "recadrage 5,5,0,10 vide"},
    {"emptyHeight", {5, 5, 10, 0}, "vide"},
    {"negativeWidth", {5, 5, -3, 10}, "de largeur ou de hauteur négative"},
    {"negativeLeft", {-1, 0, 10, 10}, "recadrage -1,0,10,10 à une position négative"},
    {"negativeTop", {0, -4, 10, 10}, "à une position négative"},
};

class RefusedCrop : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedCrop, SaysWhy) {
    const RefusedCase& c = GetParam();
    try {
        glw::core::croppedSize(c.crop, 40, 30);
        FAIL() << "accepted";
    } catch (const glw::BasicError& e) {
        EXPECT_EQ(e.number(), glw::kInvalidPropertyValue);
        EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
    glw::test::TempDir dir;
    const std::string path = dir.file("p.bmp");
    glw::test::writePicture(path, 40, 30, paint(40, 30, paletteColour));
    Spy source(glw::core::openPicture(path), false);
    glw::core::RenderOptions options;
    options.grid = {10, 10};
    options.crop = c.crop;
    int rows = 0;
    EXPECT_EQ(glw::test::errorNumberOf([&] {
                  glw::core::renderText(source, path, options, [&](const glw::core::TextRow&) {
                      ++rows;
                      return true;
                  });
              }),
              glw::kInvalidPropertyValue);
    EXPECT_EQ(source.rowsRead, 0);
    EXPECT_EQ(rows, 0);
}

GLW_TEST_TABLE(RefusedCrop, kRefused);

} // namespace
