// What the folion tests share: a recorder in place of the message boxes, a
// printer list of their own, and the preview opened on a job.
#pragma once

#include "glw/messages.h"
#include "page_view.h"
#include "preview_window.h"

#include <QApplication>
#include <QStringList>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace glw::test {

struct RecordedMessage {
    int icon;
    std::string title;
    std::string text;
    bool previewVisible; // the preview window was open under the box
};

// Records every message box and answers OK.
class MessageRecorder {
public:
    MessageRecorder();
    ~MessageRecorder();
    const std::vector<RecordedMessage>& messages() const { return messages_; }
    // The texts alone, in order.
    std::vector<std::string> texts() const;
    void clear() { messages_.clear(); }
    // Records a message as the handler does (for tests with a handler of
    // their own).
    void record(int icon, const std::string& title, const std::string& text);

private:
    std::vector<RecordedMessage> messages_;
};

// Each test starts with no preview open, a printer list of one printer, and
// ends by closing whatever preview it opened.
class FolionTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Opens the preview on a job given as its bytes, the way the program
    // starts; returns the preview or nullptr.
    print::MDIFormApercu* openJob(const std::string& bytes);
    MessageRecorder recorder;
};

// Leaves pending events (deferred deletes among them) done.
void processEvents();

} // namespace glw::test
