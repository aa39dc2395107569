// A main window on the engine beside the tests, its boxes recorded, and the
// command-line host glw to compare with.
#pragma once

#include "engine.h"
#include "main_window.h"
#include "preferences.h"
#include "record_boxes.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace glw::test {

class WindowTest : public testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // glw with args; fails the test unless it exits 0.
    std::string runGlw(const std::vector<std::string>& args);
    // A picture of width x height points (soft shapes and grey steps) as PNG.
    std::string makePicture(const std::string& name, int width, int height);
    // Waits until pred holds (events processed meanwhile); false on timeout.
    bool waitFor(const std::function<bool()>& pred, int ms = 20000);
    // Opens a picture and waits for its first preview.
    void openAndWait(const std::string& picture);
    // Chooses the preview's style ("" the classic, "ramp", "dither",
    // "shape") and waits for a running preview.
    void chooseStyle(const char* style);

    static std::unique_ptr<app::Engine> engine_;
    TempDir work;
    std::unique_ptr<RecordBoxes> boxes;
    std::unique_ptr<app::Preferences> preferences;
    std::unique_ptr<app::MainWindow> window;
};

// CR LF -> LF, the last line end dropped, Windows-1252 -> UTF-8: the text a
// view shows for the engine's bytes.
std::string shownText(const std::string& bytes1252);

} // namespace glw::test
