// Records every message box shown through the message service while it
// lives, with the error number it reports, answering OK.
#pragma once

#include "glw/messages.h"

#include <string>
#include <vector>

namespace glw::test {

struct Box {
    int icon, buttons;
    std::string title, text;
    int error = 0; // the error number an error box reports, else 0
};

class RecordBoxes {
public:
    RecordBoxes() {
        glw::setErrorMessageHandler([this](int icon, int buttons, const std::string& title,
                                           const std::string& text, int error) {
            boxes.push_back({icon, buttons, title, text, error});
            return glw::kAnswerOk;
        });
    }
    ~RecordBoxes() { glw::setMessageHandler(nullptr); }
    RecordBoxes(const RecordBoxes&) = delete;
    RecordBoxes& operator=(const RecordBoxes&) = delete;
    std::vector<Box> boxes;
};

} // namespace glw::test
