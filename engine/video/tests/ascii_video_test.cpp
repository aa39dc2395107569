#include "application/application.h"
#include "ascii_video.h"
#include "core/default_glyphs.h"
#include "core/likeness_style.h"
#include "core/picture_reader.h"
#include "core/render_text.h"
#include "glw/default_ramp.h"
#include "glyph_masks.h"
#include "video.h"
#include "video/glyph_cache.h"
#include "video_fixtures.h"

#include "glw/cp1252.h"
#include "glw/errors.h"
#include "glw/video_preset.h"
#include "record_boxes.h"
#include "testsupport.h"

#include <filesystem>
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <numeric>
#include <set>
#include <sstream>

namespace {

using glw::test::RecordBoxes;
using glw::test::TempDir;

const std::string kPresets = std::string(GLW_SOURCE_DIR) + "/setup/product/video_cfg/";

// A clip made by ffmpeg, as a user would have one.
void makeClip(const std::string& path, const std::vector<std::string>& codec, int frames,
              const char* source = "testsrc2=size=160x120:rate=25") {
    std::vector<std::string> args = {
        "-v", "error", "-y", "-f", "lavfi", "-i", source, "-frames:v", std::to_string(frames)};
    args.insert(args.end(), codec.begin(), codec.end());
    args.push_back(path);
    const auto made = glw::test::runProgram("/usr/bin/ffmpeg", args);
    ASSERT_EQ(made.status, 0) << made.err;
}

// The texts of a run's frames, by frame number (they come from worker threads).
struct Texts {
    std::mutex mutex;
    std::map<int64_t, std::string> byFrame;
    glw::AsciiFrameText observer() {
        return [this](int64_t frame, const std::string& text) {
            std::lock_guard lock(mutex);
            byFrame[frame] = text;
        };
    }
};

// What glw img2txt writes for a frame cut out of the same clip by avi2bmp.
std::string img2txtOfFrame(const TempDir& dir, const std::string& clip, int frame,
                           const glw::VideoPreset& p) {
    const std::string folder = dir.file("frames");
    std::filesystem::create_directories(folder);
    glw::Video video;
    EXPECT_TRUE(video.Avi2Bmp(clip, folder));
    glw::Application app;
    const std::string txt = dir.file("frame.txt");
    EXPECT_TRUE(app.ConvImgVersASCII(folder + "/" + glw::frameFileName(frame), txt, p.zoom,
                                     p.deformeHauteur, p.caracteres, false));
    return glw::test::readFile(txt);
}

// ---- Each shipped preset on a 5-frame clip ----

struct PresetCase {
    const char* name;
    const char* file;
    const char* rate;           // what ffprobe reads back
    int frames;                 // 0.2 s of video at that rate
    std::vector<int64_t> drawn; // the source frames drawn
};

const PresetCase kPresetCases[] = {
    {"defaut", "Defaut.glwcfg", "25/1", 5, {0, 1, 2, 3, 4}}, // the source's rate
    // At 15 frames a second, frames at 0, 1/15 and 2/15 s: the source's
    // frames shown then (each is shown for 1/25 s).
    {"matrix", "Matrix effect.glwcfg", "15/1", 3, {0, 1, 3}},
};

class EachPreset : public testing::TestWithParam<PresetCase> {};

TEST_P(EachPreset, FramesSizeRateCodecAndTheTextOfImg2txt) {
    TempDir dir;
    const std::string clip = dir.file("clip.avi");
    makeClip(clip, {"-c:v", "mpeg4"}, 5);
    const glw::VideoPreset preset = glw::readVideoPreset(kPresets + GetParam().file);
    Texts texts;
    std::vector<std::pair<int32_t, int32_t>> progress;
    ASSERT_TRUE(glw::AsciiVideo(
        clip, dir.file("out.avi"), preset, {},
        [&](int32_t done, int32_t total) {
            progress.emplace_back(done, total);
            return false;
        },
        texts.observer()));

    const auto probed = glw::test::probeVideo(dir.file("out.avi"));
    ASSERT_TRUE(probed.ok) << probed.raw;
    EXPECT_EQ(probed.codec, "mjpeg");
    EXPECT_EQ(probed.frames, GetParam().frames);
    EXPECT_EQ(probed.rate, GetParam().rate);
    // The text grid times the character cell, rounded up to even numbers.
    const auto grid = glw::core::textGridOf(160, 120, preset.zoom, preset.deformeHauteur);
    const glw::GlyphCache cells(preset.police, preset.taille,
                                glw::GlyphSlots(glw::utf8ToUtf32(preset.caracteres)).codePoints());
    const int64_t w = grid.columns * cells.cellWidth(), h = grid.rows * cells.cellHeight();
    EXPECT_EQ(probed.width, w + (w & 1));
    EXPECT_EQ(probed.height, h + (h & 1));

    std::vector<std::pair<int32_t, int32_t>> expected;
    for (int i = 1; i <= GetParam().frames; ++i)
        expected.emplace_back(i, GetParam().frames);
    EXPECT_EQ(progress, expected);
    std::vector<int64_t> drawn;
    for (const auto& [frame, text] : texts.byFrame)
        drawn.push_back(frame);
    EXPECT_EQ(drawn, GetParam().drawn);
    const int64_t last = GetParam().drawn.back();
    EXPECT_EQ(texts.byFrame[last], img2txtOfFrame(dir, clip, static_cast<int>(last), preset));
}

GLW_TEST_TABLE(EachPreset, kPresetCases);

// ---- A likeness style in the preset: each frame is the styled text of its
// picture, drawn in the preset's font ----

struct StyleCase {
    const char* name;
    const char* style;
    glw::core::Style kind;
    const char* ramp = nullptr; // the preset's own when null
    // The source: a clip of this picture.
    const char* source = "testsrc2=size=160x120:rate=25";
};

const StyleCase kStyleCases[] = {
    {"ramp", "ramp", glw::core::Style::Ramp},
    {"dither", "dither", glw::core::Style::Dither},
    {"shape", "shape", glw::core::Style::Shape},
    // A set without a blank: the matcher adds one, which the text shows as
    // a blank too (half the picture is white).
    {"shapeOfASetWithoutBlank", "shape", glw::core::Style::Shape, "#@%",
     "testsrc2=size=160x120:rate=25,drawbox=x=0:y=0:w=80:h=120:color=white:t=fill"},
};

class StyledFrames : public testing::TestWithParam<StyleCase> {};

TEST_P(StyledFrames, AreTheStyledTextOfEachFrame) {
    TempDir dir;
    const std::string clip = dir.file("clip.avi");
    makeClip(clip, {"-c:v", "ffv1"}, 3, GetParam().source);
    glw::VideoPreset preset = glw::defaultVideoPreset();
    preset.zoom = 0.25;
    preset.style = GetParam().style;
    if (GetParam().ramp) preset.caracteres = GetParam().ramp;
    preset.contraste = 1.5;
    preset.niveauxAuto = true;
    Texts texts;
    ASSERT_TRUE(glw::AsciiVideo(clip, dir.file("out.avi"), preset, {}, {}, texts.observer()));
    ASSERT_EQ(texts.byFrame.size(), 3u);

    glw::core::StyleOptions style;
    style.style = GetParam().kind;
    style.characters = GetParam().ramp ? glw::utf8ToUtf32(GetParam().ramp)
                       : GetParam().kind == glw::core::Style::Shape
                           ? glw::core::printableAscii()
                           : glw::utf8ToUtf32(glw::kDefaultRamp);
    style.tone.contrast = 1.5;
    style.tone.autoLevels = true;
    if (GetParam().kind == glw::core::Style::Shape)
        style.glyphs =
            glw::glyphMasks(style.characters, style.cellWidth, style.cellHeight, preset.police)
                .masks;
    std::filesystem::create_directories(dir.file("frames"));
    glw::Video video;
    ASSERT_TRUE(video.Avi2Bmp(clip, dir.file("frames")));
    auto source = glw::core::openPicture(dir.file("frames/" + glw::frameFileName(1)));
    const auto grid = glw::core::textGridOf(source->pictureWidth(), source->pictureHeight(),
                                            preset.zoom, preset.deformeHauteur);
    std::string expected;
    glw::core::renderStyledText(*source, "", grid, style, [&](const glw::core::StyledRow& row) {
        expected += glw::utf8ToCp1252(row.utf8) + "\r\n";
        return true;
    });
    EXPECT_EQ(texts.byFrame[1], expected);
    if (GetParam().ramp) {
        EXPECT_NE(expected.find(' '), std::string::npos) << expected;
    }
}

GLW_TEST_TABLE(StyledFrames, kStyleCases);

// B-frames wait in the decoder for the frame they are shown before: every
// frame still comes out, in the order they are shown.
TEST(AsciiVideo, BFramesKeepEveryFrameInOrder) {
    TempDir dir;
    const std::string clip = dir.file("bframes.avi");
    makeClip(clip, {"-c:v", "mpeg4", "-bf", "2", "-g", "12"}, 12);
    glw::VideoPreset preset = glw::defaultVideoPreset();
    preset.zoom = 0.25;
    Texts texts;
    ASSERT_TRUE(glw::AsciiVideo(clip, dir.file("out.avi"), preset, {}, {}, texts.observer()));
    EXPECT_EQ(glw::test::probeVideo(dir.file("out.avi")).frames, 12);
    ASSERT_EQ(texts.byFrame.size(), 12u);
    // The reference: the same clip decoded by ffmpeg into a lossless clip
    // of key frames only (the very same pixels), numbered afresh 0 to 11,
    // cut by avi2bmp.
    const auto ref = glw::test::runProgram("/usr/bin/ffmpeg", {"-v", "error", "-i", clip, "-vf",
                                                               "setpts=N/FRAME_RATE/TB", "-c:v",
                                                               "ffv1", dir.file("ref.avi")});
    ASSERT_EQ(ref.status, 0) << ref.err;
    std::filesystem::create_directories(dir.file("frames"));
    glw::Video video;
    ASSERT_TRUE(video.Avi2Bmp(dir.file("ref.avi"), dir.file("frames")));
    glw::Application app;
    int differing = 0;
    for (int i = 0; i < 12; ++i) {
        ASSERT_TRUE(app.ConvImgVersASCII(dir.file("frames/" + glw::frameFileName(i)),
                                         dir.file("f.txt"), preset.zoom, preset.deformeHauteur,
                                         preset.caracteres, false))
            << "frame " << i;
        EXPECT_EQ(texts.byFrame[i], glw::test::readFile(dir.file("f.txt"))) << "frame " << i;
        if (i > 0 && texts.byFrame[i] != texts.byFrame[i - 1]) ++differing;
    }
    EXPECT_GT(differing, 8) << "the clip's frames should differ from each other";
}

// ---- Cancel: no output, an older file untouched, nothing left beside ----

TEST(AsciiVideo, CancelAtFrameTwoLeavesNoOutputAndAnOlderFileUntouched) {
    TempDir dir;
    const std::string clip = dir.file("clip.avi");
    makeClip(clip, {"-c:v", "mjpeg"}, 8);
    for (bool older : {false, true}) {
        const std::string out = dir.file(older ? "older.avi" : "new.avi");
        if (older) glw::test::writeFile(out, "la vidéo d'avant");
        int32_t last = 0;
        EXPECT_FALSE(
            glw::AsciiVideo(clip, out, glw::defaultVideoPreset(), {}, [&](int32_t done, int32_t) {
                last = done;
                return done == 2;
            }));
        EXPECT_EQ(last, 2);
        if (older)
            EXPECT_EQ(glw::test::readFile(out), "la vidéo d'avant");
        else
            EXPECT_FALSE(std::filesystem::exists(out));
    }
    // Only the clip and the older file: no temporary file stays.
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 2u);
}

// ---- What is drawn: colours and background as the presets describe ----

struct LookCase {
    const char* name;
    const char* preset;
    const char* colour;    // the flat source picture
    uint8_t ink[3];        // R, G, B of a character's full coverage
    uint8_t background[3]; // R, G, B of the paper
};

const LookCase kLooks[] = {
    // A white picture is all "@" (the lightest), green 255 on black.
    {"matrixWhite", "Matrix effect.glwcfg", "white", {0, 255, 0}, {0, 0, 0}},
    // A black picture is all "M" (the darkest), grey 0 on white.
    {"defautBlack", "Defaut.glwcfg", "black", {0, 0, 0}, {255, 255, 255}},
};

class Look : public testing::TestWithParam<LookCase> {};

TEST_P(Look, InkAndPaperOfThePreset) {
    TempDir dir;
    const std::string picture = dir.file("flat.png");
    makeClip(picture, {}, 1, (std::string("color=c=") + GetParam().colour + ":size=64x48").c_str());
    glw::AsciiVideoOptions raw;
    raw.codec = "DIB"; // full frames, exact colours
    const glw::VideoPreset preset = glw::readVideoPreset(kPresets + GetParam().preset);
    ASSERT_TRUE(glw::AsciiVideo(picture, dir.file("out.avi"), preset, raw, {}));
    // The one frame, back as raw RGB.
    const auto r = glw::test::runProgram("/usr/bin/ffmpeg",
                                         {"-v", "error", "-i", dir.file("out.avi"), "-f",
                                          "rawvideo", "-pix_fmt", "rgb24", dir.file("frame.rgb")});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string rgb = glw::test::readFile(dir.file("frame.rgb"));
    ASSERT_FALSE(rgb.empty());
    // Every pixel lies between paper and ink, channel by channel (the
    // anti-aliased edges of the characters); some are mostly ink.
    int paper = 0, inked = 0;
    const auto& c = GetParam();
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
        const auto* p = reinterpret_cast<const uint8_t*>(rgb.data() + i);
        double share = 0;
        for (int k = 0; k < 3; ++k) {
            EXPECT_GE(p[k], std::min(c.ink[k], c.background[k]));
            EXPECT_LE(p[k], std::max(c.ink[k], c.background[k]));
            if (c.ink[k] != c.background[k])
                share = std::max(share, double(std::abs(p[k] - c.background[k])) /
                                            std::abs(c.ink[k] - c.background[k]));
        }
        if (share == 0) ++paper;
        if (share >= 0.6) ++inked;
    }
    EXPECT_GT(inked, 0);
    EXPECT_GT(paper, inked);
}

GLW_TEST_TABLE(Look, kLooks);

// ---- Drawn straight into the encoder's 4:2:0 planes: the same picture as
// the full frames, but for the colour shared by each 2 x 2 block ----

std::string rgbOfFirstFrame(const TempDir& dir, const std::string& video, const char* name) {
    const auto r = glw::test::runProgram("/usr/bin/ffmpeg",
                                         {"-v", "error", "-i", video, "-frames:v", "1", "-f",
                                          "rawvideo", "-pix_fmt", "rgb24", dir.file(name)});
    EXPECT_EQ(r.status, 0) << r.err;
    return glw::test::readFile(dir.file(name));
}

struct PlanesCase {
    const char* name;
    const char* preset;
    const char* codec;
    const char* out;
};

const PlanesCase kPlanes[] = {
    // Full range (0 to 255) in Motion JPEG, video range (16 to 235) in H.264.
    {"matrixMjpeg", "Matrix effect.glwcfg", "MJPG", "o.avi"},
    {"defautMjpeg", "Defaut.glwcfg", "MJPG", "o.avi"},
    {"matrixH264", "Matrix effect.glwcfg", "H264", "o.mkv"},
};

class EncoderPlanes : public testing::TestWithParam<PlanesCase> {};

TEST_P(EncoderPlanes, ShowTheFullFramesPicture) {
    TempDir dir;
    const std::string picture = dir.file("p.png");
    makeClip(picture, {}, 1, "testsrc2=size=200x150");
    const glw::VideoPreset preset = glw::readVideoPreset(kPresets + GetParam().preset);
    glw::AsciiVideoOptions raw, coded;
    raw.codec = "DIB";
    coded.codec = GetParam().codec;
    ASSERT_TRUE(glw::AsciiVideo(picture, dir.file("raw.avi"), preset, raw, {}));
    ASSERT_TRUE(glw::AsciiVideo(picture, dir.file(GetParam().out), preset, coded, {}));
    const std::string a = rgbOfFirstFrame(dir, dir.file("raw.avi"), "a.rgb");
    const std::string b = rgbOfFirstFrame(dir, dir.file(GetParam().out), "b.rgb");
    ASSERT_EQ(a.size(), b.size());
    ASSERT_FALSE(a.empty());
    // Brightness at every pixel, colours in every block: a misplaced cell,
    // a shifted plane or a wrong range would move the mean well past this.
    double difference = 0;
    for (size_t i = 0; i < a.size(); ++i)
        difference += std::abs(int(uint8_t(a[i])) - int(uint8_t(b[i])));
    EXPECT_LT(difference / double(a.size()), 6.0);
}

GLW_TEST_TABLE(EncoderPlanes, kPlanes);

// A still picture gives a video of one frame.
TEST(AsciiVideo, AStillPictureGivesOneFrame) {
    TempDir dir;
    makeClip(dir.file("p.png"), {}, 1, "testsrc2=size=64x48");
    ASSERT_TRUE(
        glw::AsciiVideo(dir.file("p.png"), dir.file("p.avi"), glw::defaultVideoPreset(), {}, {}));
    const auto probed = glw::test::probeVideo(dir.file("p.avi"));
    EXPECT_EQ(probed.frames, 1);
    EXPECT_EQ(probed.rate, "25/1");
}

// ---- Fonts: never a proportional face ----

TEST(GlyphCache, AMissingOrProportionalFontFallsBackToMonospace) {
    std::string printable;
    for (int c = 0x21; c < 0x7F; ++c)
        printable += static_cast<char>(c);
    const auto slots = glw::GlyphSlots(glw::utf8ToUtf32(printable)).codePoints();
    const glw::GlyphCache courier("Courier New", 10, slots);
    EXPECT_FALSE(courier.fellBack()) << courier.family(); // its metric twin is monospace
    for (const char* family : {"Police Qui N'Existe Pas", "DejaVu Sans"}) {
        const glw::GlyphCache cache(family, 10, slots);
        EXPECT_TRUE(cache.fellBack()) << family;
        EXPECT_NE(cache.family(), family);
        for (char c : printable)
            EXPECT_EQ(cache.advance(static_cast<unsigned char>(c)), cache.cellWidth())
                << family << " -> " << cache.family() << ", « " << c << " »";
    }
}

// The shape style's built-in font is what the glyph cache draws of the
// font installed (after a change of the font or of the cache, glyph_table
// writes the table again).
TEST(GlyphCache, TheBuiltInFontIsTheInstalledOne) {
    using namespace glw::core;
    const glw::GlyphMaskSet drawn =
        glw::glyphMasks(printableAscii(), kDefaultGlyphWidth, kDefaultGlyphHeight,
                        kDefaultGlyphFamily, kDefaultGlyphPixels);
    std::vector<GlyphMask> builtIn;
    ASSERT_TRUE(builtInGlyphs(printableAscii(), builtIn));
    ASSERT_TRUE(drawn.missing.empty());
    ASSERT_EQ(builtIn.size(), drawn.masks.size());
    for (size_t i = 0; i < builtIn.size(); ++i) {
        EXPECT_EQ(builtIn[i].ch, drawn.masks[i].ch);
        EXPECT_EQ(builtIn[i].coverage, drawn.masks[i].coverage)
            << "« " << static_cast<char>(builtIn[i].ch) << " »";
    }
    // Outside printable ASCII the module draws.
    std::vector<GlyphMask> none;
    EXPECT_FALSE(builtInGlyphs(U"ab\u00e9", none));
    EXPECT_TRUE(none.empty());
}

// ---- Characters beyond Windows-1252 ----

// Each character of a set gets a byte: Windows-1252's own, or one the set
// leaves free; what it draws is that character.
TEST(GlyphSlots, EveryCharacterHasAByteOfItsOwn) {
    const std::u32string set = U"\u2588\u2593\u2592\u2591 .:@\u00e9\u20ac\u2800";
    const glw::GlyphSlots slots(set);
    std::set<unsigned char> bytes;
    for (const char32_t c : set) {
        const unsigned char b = slots.of(c);
        ASSERT_NE(b, 0) << static_cast<uint32_t>(c);
        EXPECT_EQ(slots.codePoints()[b], c);
        bytes.insert(b);
        const int own = glw::cp1252FromCodePoint(c);
        if (own >= 0) {
            EXPECT_EQ(b, own) << "a character of the code page keeps its byte";
            EXPECT_EQ(slots.textByte(b), static_cast<char>(own));
        } else {
            EXPECT_EQ(slots.textByte(b), '?');
        }
    }
    EXPECT_EQ(bytes.size(), set.size());
    EXPECT_EQ(slots.of(U'x'), 0) << "not in the set: nothing drawn";
    EXPECT_EQ(slots.of(U'\u2589'), 0);
}

TEST(GlyphSlots, MoreCharactersThanBytesIsRefusedInFrench) {
    std::u32string set;
    for (char32_t c = 0x4E00; c < 0x4E00 + 300; ++c)
        set += c;
    try {
        glw::GlyphSlots slots(set);
        FAIL() << "no error";
    } catch (const glw::BasicError& e) {
        EXPECT_EQ(e.number(), 380);
        EXPECT_NE(std::string(e.what()).find("Trop de caractères différents à dessiner : 300"),
                  std::string::npos)
            << e.what();
    }
}

TEST(GlyphMasks, CharactersOfAnyCodePointAndThoseTheFaceLacks) {
    // Block elements and box drawing are in DejaVu Sans Mono; a character
    // of a private plane is in no face.
    const glw::GlyphMaskSet drawn =
        glw::glyphMasks(U"\u2588\u2591\u2500\U0010fffd/", 4, 8, "DejaVu Sans Mono");
    ASSERT_EQ(drawn.masks.size(), 4u);
    EXPECT_EQ(drawn.missing, U"\U0010fffd");
    const auto ink = [](const glw::core::GlyphMask& m) {
        return std::accumulate(m.coverage.begin(), m.coverage.end(), 0);
    };
    // The full block inks every sample, the light shade less, both some.
    EXPECT_EQ(drawn.masks[0].ch, U'\u2588');
    EXPECT_GT(ink(drawn.masks[0]), ink(drawn.masks[1]));
    EXPECT_GT(ink(drawn.masks[1]), 0);
    EXPECT_GT(ink(drawn.masks[2]), 0);
}

struct UnicodeRampCase {
    const char* name;
    const char* style; // "" the conversion's own text
};

const UnicodeRampCase kUnicodeRamps[] = {
    {"classique", ""}, {"rampStyle", "ramp"}, {"ditherStyle", "dither"}};

class UnicodeRamp : public testing::TestWithParam<UnicodeRampCase> {};

// A black picture under a ramp of block elements is drawn in full blocks:
// ink nearly everywhere (a blank frame before, or "?"s).
TEST_P(UnicodeRamp, BlackIsDrawnInFullBlocks) {
    TempDir dir;
    const std::string picture = dir.file("black.png");
    makeClip(picture, {}, 1, "color=c=black:size=64x48");
    glw::VideoPreset preset = glw::defaultVideoPreset();
    preset.caracteres = "\u2588\u2593\u2592\u2591 ";
    preset.style = GetParam().style;
    std::string text;
    const glw::AsciiVideoPicture frame = glw::AsciiVideoFrame(
        picture, preset, {}, {}, [&](int64_t, const std::string& t) { text = t; });
    ASSERT_GT(frame.width, 0);
    size_t dark = 0, pixels = 0;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x, ++pixels) {
            const uint8_t* p = frame.bgr.data() + size_t(y) * frame.stride + 3 * size_t(x);
            dark += p[0] + p[1] + p[2] < 3 * 64;
        }
    // The blocks fill the cells but for the face's line gap; "?"s would
    // ink a tenth of them.
    EXPECT_GT(dark, pixels * 6 / 10) << dark << " of " << pixels;
    // The text in Windows-1252 shows what the code page lacks as "?".
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.find_first_not_of("?\r\n"), std::string::npos) << text.substr(0, 80);
}

GLW_TEST_TABLE(UnicodeRamp, kUnicodeRamps);

// ---- Bad input: a clear message, nothing written ----

struct BadCase {
    const char* name;
    std::function<void(const TempDir&)> prepare;
    const char* in;
    const char* out;
    int number;
    const char* fragment; // in the message
};

const BadCase kBad[] = {
    {"notAVideo", [](const TempDir& d) { glw::test::writeFile(d.file("a.avi"), "pas une vidéo"); },
     "a.avi", "o.avi", 321, "n'est pas une vidéo ni une image"},
    {"audioOnly", [](const TempDir& d) { makeClip(d.file("a.wav"), {}, 1, "sine=d=0.2"); }, "a.wav",
     "o.avi", 321, "ne contient aucune image vidéo"},
    {"missing", [](const TempDir&) {}, "absent.avi", "o.avi", 53, "Fichier introuvable"},
    {"sameFile",
     [](const TempDir& d) {
         makeClip(d.file("c.avi"), {"-c:v", "mjpeg"}, 2);
     },
     "c.avi", "c.avi", 55, "est le fichier à lire"},
    {"notAvi",
     [](const TempDir& d) {
         makeClip(d.file("c.avi"), {"-c:v", "mjpeg"}, 2);
     },
     "c.avi", "o.mov", 52, "doit finir par .avi, .mkv, .mp4 ou .webm"},
    {"folderMissing",
     [](const TempDir& d) {
         makeClip(d.file("c.avi"), {"-c:v", "mjpeg"}, 2);
     },
     "c.avi", "nulle/part/o.avi", 76, "Chemin d'accès introuvable"},
    // A drawing wider than 16384 pixels: the advice is one that changes it.
    {"drawingTooLarge",
     [](const TempDir& d) { makeClip(d.file("wide.png"), {}, 1, "testsrc2=size=16000x16"); },
     "wide.png", "o.avi", 7, "caractères) ; baissez Zoom ou Taille dans le préréglage"},
};

class BadInput : public testing::TestWithParam<BadCase> {};

TEST_P(BadInput, SaysWhyAndWritesNothing) {
    TempDir dir;
    GetParam().prepare(dir);
    try {
        glw::AsciiVideo(dir.file(GetParam().in), dir.file(GetParam().out),
                        glw::defaultVideoPreset(), {}, {});
        FAIL() << "no error";
    } catch (const glw::BasicError& e) {
        EXPECT_EQ(e.number(), GetParam().number) << e.what();
        EXPECT_NE(std::string(e.what()).find(GetParam().fragment), std::string::npos) << e.what();
    }
    if (std::string(GetParam().in) != GetParam().out) {
        EXPECT_FALSE(std::filesystem::exists(dir.file(GetParam().out)));
    }
}

GLW_TEST_TABLE(BadInput, kBad);

// ---- The file named, and only it ----

// A picture whose name looks like a numbered series (or a glob) beside the
// files of such a series: the reader takes the one file named, one frame.
struct NamedFileCase {
    const char* name;
    const char* named;               // the picture given, 64 x 48
    std::vector<const char*> others; // 32 x 24 pictures beside it
};

const NamedFileCase kNamedFiles[] = {
    {"percentD", "img%d.png", {"img0.png", "img1.png", "img2.png"}},
    {"percentZeroThreeD", "img%03d.png", {"img000.png", "img001.png", "img002.png"}},
    {"star", "img*.png", {"img0.png", "img1.png", "img2.png"}},
    {"questionMark", "img?.png", {"img0.png", "img1.png", "img2.png"}},
};

class NamedFileOnly : public testing::TestWithParam<NamedFileCase> {};

TEST_P(NamedFileOnly, IsTheOneFileRead) {
    const NamedFileCase& c = GetParam();
    TempDir dir;
    // ffmpeg would take the name for a pattern too: made plain, then renamed.
    makeClip(dir.file("named.png"), {}, 1, "testsrc2=size=64x48");
    std::filesystem::rename(dir.file("named.png"), dir.file(c.named));
    for (const char* other : c.others)
        makeClip(dir.file(other), {}, 1, "testsrc2=size=32x24");
    Texts texts;
    ASSERT_TRUE(glw::AsciiVideo(dir.file(c.named), dir.file("o.avi"), glw::defaultVideoPreset(), {},
                                {}, texts.observer()));
    const auto probed = glw::test::probeVideo(dir.file("o.avi"));
    EXPECT_EQ(probed.frames, 1) << probed.raw;
    ASSERT_EQ(texts.byFrame.size(), 1u);
    // The grid of the 64 x 48 picture, not of the 32 x 24 ones.
    const glw::VideoPreset p = glw::defaultVideoPreset();
    const auto grid = glw::core::textGridOf(64, 48, p.zoom, p.deformeHauteur);
    EXPECT_EQ(texts.byFrame.begin()->second.size(), size_t(grid.columns + 2) * grid.rows);
}

GLW_TEST_TABLE(NamedFileOnly, kNamedFiles);

// A file cut short: the frames that decode are kept, and the user is told.
TEST(AsciiVideo, ATruncatedFileKeepsWhatDecodesAndSaysSo) {
    TempDir dir;
    makeClip(dir.file("c.avi"), {"-c:v", "mjpeg"}, 20);
    const std::string whole = glw::test::readFile(dir.file("c.avi"));
    glw::test::writeFile(dir.file("t.avi"), whole.substr(0, whole.size() / 2));
    RecordBoxes boxes;
    ASSERT_TRUE(
        glw::AsciiVideo(dir.file("t.avi"), dir.file("o.avi"), glw::defaultVideoPreset(), {}, {}));
    const int frames = glw::test::probeVideo(dir.file("o.avi")).frames;
    EXPECT_GT(frames, 0);
    EXPECT_LT(frames, 20);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_NE(boxes.boxes[0].text.find("est tronquée ou abîmée : " + std::to_string(frames) +
                                       " images lues sur 20 annoncées"),
              std::string::npos)
        << boxes.boxes[0].text;
}

// ---- Sound and time: the source's sound goes along, in step, and the video
// keeps its duration at any rate ----

// 2 s of pictures at 25 frames a second, and a 1 kHz tone from 0.5 s to 1.5 s
// (silence around it), in the containers and codecs given.
void makeClipWithTone(const std::string& path, const std::vector<std::string>& codecs) {
    std::vector<std::string> args = {
        "-v",
        "error",
        "-y",
        "-f",
        "lavfi",
        "-i",
        "testsrc2=size=160x120:rate=25:duration=2",
        "-f",
        "lavfi",
        "-i",
        "aevalsrc=if(between(t\\,0.5\\,1.5)\\,0.8*sin(2*PI*1000*t)\\,0):s=44100:d=2"};
    args.insert(args.end(), codecs.begin(), codecs.end());
    args.push_back(path);
    const auto made = glw::test::runProgram("/usr/bin/ffmpeg", args);
    ASSERT_EQ(made.status, 0) << made.err;
}

// The first audio stream as a player hears it: how long it lasts and where
// the tone starts and ends, in seconds.
struct Heard {
    bool ok = false;
    double seconds = 0, toneStart = -1, toneEnd = -1;
};

Heard hear(const std::string& path) {
    constexpr int kRate = 8000;
    const auto r = glw::test::runProgram("/usr/bin/ffmpeg",
                                         {"-v", "error", "-i", path, "-map", "0:a:0", "-f", "s16le",
                                          "-ac", "1", "-ar", std::to_string(kRate), "-"});
    Heard h;
    if (r.status != 0 || r.out.size() < 2) return h;
    const size_t samples = r.out.size() / 2;
    h.ok = true;
    h.seconds = double(samples) / kRate;
    for (size_t i = 0; i < samples; ++i) {
        const auto v = static_cast<int16_t>(uint16_t(uint8_t(r.out[2 * i])) |
                                            uint16_t(uint8_t(r.out[2 * i + 1])) << 8);
        if (v > 8000 || v < -8000) {
            if (h.toneStart < 0) h.toneStart = double(i) / kRate;
            h.toneEnd = double(i) / kRate;
        }
    }
    return h;
}

// The codec of each audio stream, as ffprobe names them.
std::vector<std::string> audioCodecs(const std::string& path) {
    const auto r = glw::test::runProgram("/usr/bin/ffprobe",
                                         {"-v", "error", "-select_streams", "a", "-show_entries",
                                          "stream=codec_name", "-of", "csv=p=0", path});
    std::vector<std::string> codecs;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) codecs.push_back(line);
    return codecs;
}

struct SoundCase {
    const char* name;
    const char* source;              // its container
    std::vector<std::string> codecs; // ffmpeg's options for the source
    const char* out;                 // the video written
    const char* codec;               // --codec, "" the preset's
    double fps;                      // --fps, 0 the source's
    const char* videoCodec;          // what ffprobe reads back
    const char* rate;
    int frames; // 2 s at that rate
    const char* audioCodec;
};

const SoundCase kSoundCases[] = {
    // Copied where the container takes the codec.
    {"pcmCopiedIntoAvi",
     "s.avi",
     {"-c:v", "mpeg4", "-c:a", "pcm_s16le"},
     "o.avi",
     "",
     0,
     "mjpeg",
     "25/1",
     50,
     "pcm_s16le"},
    {"aacCopiedIntoMp4",
     "s.mp4",
     {"-c:v", "libx264", "-c:a", "aac"},
     "o.mp4",
     "H264",
     0,
     "h264",
     "25/1",
     50,
     "aac"},
    {"pcmCopiedIntoMkv",
     "s.avi",
     {"-c:v", "mpeg4", "-c:a", "pcm_s16le"},
     "o.mkv",
     "",
     0,
     "mjpeg",
     "25/1",
     50,
     "pcm_s16le"},
    // Encoded again where it does not.
    {"aacToMp3InAvi",
     "s.mp4",
     {"-c:v", "libx264", "-c:a", "aac"},
     "o.avi",
     "",
     0,
     "mjpeg",
     "25/1",
     50,
     "mp3"},
    {"pcmToAacInMp4",
     "s.avi",
     {"-c:v", "mpeg4", "-c:a", "pcm_s16le"},
     "o.mp4",
     "",
     0,
     "mjpeg",
     "25/1",
     50,
     "aac"},
    {"aacToOpusInWebm",
     "s.mp4",
     {"-c:v", "libx264", "-c:a", "aac"},
     "o.webm",
     "VP9",
     0,
     "vp9",
     "25/1",
     50,
     "opus"},
    // A lower rate drops frames, a higher one repeats them: 2 s either way.
    {"lowerRateKeepsTheDuration",
     "s.avi",
     {"-c:v", "mpeg4", "-c:a", "pcm_s16le"},
     "o.mkv",
     "",
     10,
     "mjpeg",
     "10/1",
     20,
     "pcm_s16le"},
    {"higherRateKeepsTheDuration",
     "s.mp4",
     {"-c:v", "libx264", "-c:a", "aac"},
     "o.mp4",
     "",
     60,
     "mjpeg",
     "60/1",
     120,
     "aac"},
};

class SoundAndTime : public testing::TestWithParam<SoundCase> {};

TEST_P(SoundAndTime, SoundInStepAndTheSourcesDuration) {
    const SoundCase& c = GetParam();
    TempDir dir;
    makeClipWithTone(dir.file(c.source), c.codecs);
    glw::AsciiVideoOptions options;
    options.codec = c.codec;
    options.fps = c.fps;
    RecordBoxes boxes;
    ASSERT_TRUE(glw::AsciiVideo(dir.file(c.source), dir.file(c.out), glw::defaultVideoPreset(),
                                options, {}));
    EXPECT_TRUE(boxes.boxes.empty());

    const auto probed = glw::test::probeVideo(dir.file(c.out));
    ASSERT_TRUE(probed.ok) << probed.raw;
    EXPECT_EQ(probed.codec, c.videoCodec);
    EXPECT_EQ(probed.rate, c.rate);
    EXPECT_EQ(probed.frames, c.frames);
    EXPECT_EQ(audioCodecs(dir.file(c.out)), std::vector<std::string>{c.audioCodec});

    // Heard as the source is heard, within one frame of the video.
    const Heard source = hear(dir.file(c.source)), written = hear(dir.file(c.out));
    ASSERT_TRUE(source.ok && written.ok);
    ASSERT_GE(source.toneStart, 0.4);
    const double frame = 1.0 / (c.fps > 0 ? c.fps : 25);
    EXPECT_NEAR(written.seconds, source.seconds, frame);
    EXPECT_NEAR(written.toneStart, source.toneStart, frame);
    EXPECT_NEAR(written.toneEnd, source.toneEnd, frame);
}

GLW_TEST_TABLE(SoundAndTime, kSoundCases);

// ---- A silent video: asked for, or from a silent source, and nothing said ----

struct SilentCase {
    const char* name;
    bool sourceHasSound;
    bool noAudio;   // --no-audio
    bool garderSon; // the preset's GarderSon
};

const SilentCase kSilentCases[] = {
    {"noAudioAsked", true, true, true},
    {"presetKeepsNoSound", true, false, false},
    {"sourceWithoutSound", false, false, true},
};

class SilentVideo : public testing::TestWithParam<SilentCase> {};

TEST_P(SilentVideo, HasNoAudioStreamAndNoMessage) {
    const SilentCase& c = GetParam();
    TempDir dir;
    if (c.sourceHasSound)
        makeClipWithTone(dir.file("s.mkv"), {"-c:v", "mpeg4", "-c:a", "pcm_s16le"});
    else
        makeClip(dir.file("s.mkv"), {"-c:v", "mpeg4"}, 10);
    glw::VideoPreset preset = glw::defaultVideoPreset();
    preset.garderSon = c.garderSon;
    glw::AsciiVideoOptions options;
    options.noAudio = c.noAudio;
    RecordBoxes boxes;
    ASSERT_TRUE(glw::AsciiVideo(dir.file("s.mkv"), dir.file("o.mkv"), preset, options, {}));
    EXPECT_TRUE(boxes.boxes.empty());
    ASSERT_TRUE(glw::test::probeVideo(dir.file("o.mkv")).ok);
    EXPECT_TRUE(audioCodecs(dir.file("o.mkv")).empty());
}

GLW_TEST_TABLE(SilentVideo, kSilentCases);

// ---- A codec the container does not take: said, never replaced ----

struct MisfitCase {
    const char* name;
    const char* out;
    const char* codec;
    const char* fragment;
};

const MisfitCase kMisfits[] = {
    {"mjpegInWebm", "o.webm", "MJPG", "Le codec « MJPG » ne va pas dans un fichier WebM « "},
    {"h264InAvi", "o.avi", "H264", "Le codec « H264 » ne va pas dans un fichier AVI « "},
    {"rawInMp4", "o.mp4", "DIB", "Le codec « DIB » ne va pas dans un fichier MP4 « "},
};

class CodecMisfit : public testing::TestWithParam<MisfitCase> {};

TEST_P(CodecMisfit, IsRefusedAndNothingIsWritten) {
    TempDir dir;
    makeClip(dir.file("c.mkv"), {"-c:v", "mpeg4"}, 2);
    glw::AsciiVideoOptions options;
    options.codec = GetParam().codec;
    try {
        glw::AsciiVideo(dir.file("c.mkv"), dir.file(GetParam().out), glw::defaultVideoPreset(),
                        options, {});
        FAIL() << "no error";
    } catch (const glw::BasicError& e) {
        EXPECT_EQ(e.number(), 321);
        EXPECT_NE(std::string(e.what()).find(GetParam().fragment), std::string::npos) << e.what();
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file(GetParam().out)));
}

GLW_TEST_TABLE(CodecMisfit, kMisfits);

} // namespace

namespace {

// ---- One frame drawn alone, before the long work ----

// The frame of the preview equals the one the video writes for the same
// source frame: a raw AVI at the source's rate keeps every pixel, and the
// text is the one the video's frame had.
struct OneFrameCase {
    const char* name;
    double seconds, share;
    int64_t frame; // the source frame expected, of 12 at 25 a second
};

const OneFrameCase kOneFrames[] = {
    {"theFirst", 0, 0, 0},  {"aThirdOfTheClip", 0, 1.0 / 3, 4}, // 0.16 s of 0.48 s
    {"atATime", 0.2, 0, 5}, {"betweenTwoFrames", 0.23, 0, 5},   {"pastTheEnd", 100, 0, 11},
};

class OneFrame : public testing::TestWithParam<OneFrameCase> {};

TEST_P(OneFrame, EqualsTheFrameTheVideoWrites) {
    const OneFrameCase& c = GetParam();
    TempDir dir;
    const std::string clip = dir.file("clip.mp4");
    makeClip(clip, {"-c:v", "libx264", "-bf", "2", "-pix_fmt", "yuv420p"}, 12,
             "testsrc2=size=90x50:rate=25");
    glw::VideoPreset preset = glw::readVideoPreset(kPresets + "Defaut.glwcfg");
    preset.imagesParSeconde = 0; // the source's rate: output frame k is source frame k
    glw::AsciiVideoOptions options;
    options.codec = "DIB";
    options.noAudio = true;
    Texts texts;
    ASSERT_TRUE(glw::AsciiVideo(clip, dir.file("out.avi"), preset, options, {}, texts.observer()));

    std::string text;
    int64_t decodedOnTheWay = 0;
    const glw::AsciiVideoPicture picture = glw::AsciiVideoFrame(
        clip, preset, {c.seconds, c.share},
        [&](int64_t decoded, int64_t) {
            decodedOnTheWay = decoded;
            return false;
        },
        [&](int64_t, const std::string& t) { text = t; });
    EXPECT_EQ(picture.frame, c.frame);
    EXPECT_EQ(decodedOnTheWay, c.frame + 1);
    EXPECT_EQ(text, texts.byFrame[c.frame]);

    const auto decoded = glw::test::runProgram(
        "/usr/bin/ffmpeg", {"-v", "error", "-i", dir.file("out.avi"), "-fps_mode", "passthrough",
                            "-f", "rawvideo", "-pix_fmt", "bgr24", "-"});
    ASSERT_EQ(decoded.status, 0) << decoded.err;
    const size_t row = size_t(picture.width) * 3, frameBytes = row * picture.height;
    ASSERT_GT(frameBytes, 0u);
    ASSERT_EQ(decoded.out.size(), frameBytes * 12);
    for (int y = 0; y < picture.height; ++y)
        ASSERT_EQ(std::string(
                      reinterpret_cast<const char*>(picture.bgr.data()) + y * picture.stride, row),
                  decoded.out.substr(size_t(c.frame) * frameBytes + y * row, row))
            << "row " << y;
}

GLW_TEST_TABLE(OneFrame, kOneFrames);

TEST(OneFrameStop, AnsweringTrueStopsWithNoPicture) {
    TempDir dir;
    const std::string clip = dir.file("clip.mkv");
    makeClip(clip, {"-c:v", "mpeg4"}, 10);
    const glw::VideoPreset preset = glw::readVideoPreset(kPresets + "Defaut.glwcfg");
    int asked = 0;
    const glw::AsciiVideoPicture picture = glw::AsciiVideoFrame(
        clip, preset, {0, 0.9}, [&](int64_t, int64_t) { return ++asked == 2; });
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(picture.bgr.empty());
}

} // namespace
