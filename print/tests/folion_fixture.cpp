/*
 * The shared fixture: the recorder replaces every message box with a record and an OK answer,
 * noting whether the preview was visible. Each test gets a one-printer list, and TearDown closes
 * the preview and checks that none is left. openJob starts the program on a temporary job file as
 * a real start would.
 */
#include "folion_fixture.h"

#include "startup.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>

namespace glw::test {

MessageRecorder::MessageRecorder() {
    setMessageHandler([this](int icon, int, const std::string& title, const std::string& text) {
        record(icon, title, text);
        return int(kAnswerOk);
    });
}

void MessageRecorder::record(int icon, const std::string& title, const std::string& text) {
    auto* apercu = print::MDIFormApercu::current();
    // Visibility is read while the box is being shown.
    messages_.push_back({icon, title, text, apercu && apercu->isVisible()});
}

MessageRecorder::~MessageRecorder() {
    setMessageHandler({});
}

std::vector<std::string> MessageRecorder::texts() const {
    std::vector<std::string> out;
    for (const auto& m : messages_)
        out.push_back(m.text);
    return out;
}

void processEvents() {
    // Deferred deletes are sent first because processEvents alone does not run them outside an
    // event loop; TearDown depends on this.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

void FolionTest::SetUp() {
    print::setPrinterNamesSource([] { return QStringList{QStringLiteral("Imprimante de test")}; });
}

void FolionTest::TearDown() {
    if (auto* apercu = print::MDIFormApercu::current()) apercu->close();
    processEvents();
    ASSERT_EQ(print::MDIFormApercu::current(), nullptr);
    print::setPrinterNamesSource({});
}

print::MDIFormApercu* FolionTest::openJob(const std::string& bytes) {
    TempDir dir;
    const std::string path = dir.file("job.txt");
    writeFile(path, bytes);
    const bool open = print::Main({QString::fromStdString(path)});
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path))) << "the job file outlived start-up";
    return open ? print::MDIFormApercu::current() : nullptr;
}

} // namespace glw::test
