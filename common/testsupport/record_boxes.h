// Records every message box shown through the message service while it
// lives, answering OK.
#pragma once

#include "glw/messages.h"

#include <string>
#include <vector>

namespace glw::test {

struct Box {
    int icon, buttons;
    std::string title, text;
};

class RecordBoxes {
public:
    RecordBoxes() {
        glw::setMessageHandler(
            [this](int icon, int buttons, const std::string& title, const std::string& text) {
                boxes.push_back({icon, buttons, title, text});
                return glw::kAnswerOk;
            });
    }
    ~RecordBoxes() { glw::setMessageHandler(nullptr); }
    RecordBoxes(const RecordBoxes&) = delete;
    RecordBoxes& operator=(const RecordBoxes&) = delete;
    std::vector<Box> boxes;
};

} // namespace glw::test
