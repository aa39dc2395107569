// Hostile input to the video conversions: the files in data/bad/, each
// named after the fault it shows.
#include "record_boxes.h"
#include "testsupport.h"
#include "video.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

using glw::test::RecordBoxes;
using glw::test::TempDir;

const std::string kBad = GLW_TEST_DATA "/bad/";

// The header of a one-frame 8 x 6 video rewritten to declare 10000 x 10000
// frames: refused by its size, with no frame memory taken and no file.
TEST(Avi2BmpHostile, FramesOfAHundredMegapixelsAreRefusedBySize) {
    TempDir out;
    RecordBoxes record;
    glw::Video video;
    const std::string avi = kBad + "frame-of-100-megapixels.avi";
    EXPECT_FALSE(video.Avi2Bmp(avi, out.path()));
    ASSERT_EQ(record.boxes.size(), 1u);
    EXPECT_EQ(record.boxes[0].title, "GLW");
    EXPECT_EQ(record.boxes[0].text, "Les images de cette vidéo sont trop grandes : 10000 x 10000 "
                                    "pixels\r\n" +
                                        avi);
    EXPECT_TRUE(std::filesystem::is_empty(out.path()));
}

} // namespace
