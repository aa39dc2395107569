// A message handler for tests: records every message box shown while it
// lives and answers OK.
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
        setMessageHandler([this](int icon, int buttons, const std::string& title,
                                 const std::string& text) {
            boxes.push_back({icon, buttons, title, text});
            return kAnswerOk;
        });
    }
    ~RecordBoxes() { setMessageHandler(nullptr); }
    RecordBoxes(const RecordBoxes&) = delete;
    RecordBoxes& operator=(const RecordBoxes&) = delete;
    std::vector<Box> boxes;
};

} // namespace glw::test
