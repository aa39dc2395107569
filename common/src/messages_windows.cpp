// The message service's default on Windows: a modal MessageBoxW owned by
// the calling thread's active window, the Basic icons, buttons and answers
// mapped to their MB_* and ID* values.
//
// For tests, where no one can close a box: when the environment variable
// GLW_RECORD_BOXES names a file, each box is appended to that file instead
// of being shown, one UTF-8 line "icon<TAB>buttons<TAB>title<TAB>text" (a
// line break of the text written as "\n"), and answered OK (No to a
// question: nothing is agreed to on the user's behalf).
#include "glw/messages.h"

#include "glw/windows_files.h"

#include <cstdio>
#include <cstdlib>
#include <windows.h>

namespace glw {

int defaultMessageHandler(int icon, int buttons, const std::string& title, const std::string& text);

namespace {

UINT iconFlag(int icon) {
    switch (icon & 0x70) {
    case kIconCritical:
        return MB_ICONERROR;
    case kIconQuestion:
        return MB_ICONQUESTION;
    case kIconExclamation:
        return MB_ICONWARNING;
    case kIconInformation:
        return MB_ICONINFORMATION;
    default:
        return 0;
    }
}

UINT buttonsFlag(int buttons) {
    switch (buttons & 0xF) {
    case kButtonsOkCancel:
        return MB_OKCANCEL;
    case kButtonsYesNo:
        return MB_YESNO;
    default:
        return MB_OK;
    }
}

int answerOf(int id) {
    switch (id) {
    case IDYES:
        return kAnswerYes;
    case IDNO:
        return kAnswerNo;
    case IDCANCEL:
        return kAnswerCancel;
    default:
        return kAnswerOk;
    }
}

std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\r') continue;
        if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += ' ';
        else
            out += c;
    }
    return out;
}

bool recordBox(const wchar_t* file, int icon, int buttons, const std::string& title,
               const std::string& text) {
    std::FILE* out = ::_wfopen(file, L"ab");
    if (!out) return false;
    std::fprintf(out, "%d\t%d\t%s\t%s\n", icon, buttons & 0xF, escaped(title).c_str(),
                 escaped(text).c_str());
    std::fclose(out);
    return true;
}

} // namespace

int defaultMessageHandler(int icon, int buttons, const std::string& title,
                          const std::string& text) {
    if (const wchar_t* file = ::_wgetenv(L"GLW_RECORD_BOXES"); file && *file) {
        recordBox(file, icon, buttons, title, text);
        const int kind = buttons & 0xF;
        if (kind == kButtonsYesNo) return kAnswerNo;
        if (kind == kButtonsOkCancel) return kAnswerCancel;
        return kAnswerOk;
    }
    UINT flags = iconFlag(icon) | buttonsFlag(buttons) | MB_SETFOREGROUND;
    if (icon & kMessageTopMost) flags |= MB_TOPMOST;
    const int id =
        ::MessageBoxW(::GetActiveWindow(), widePath(text).c_str(), widePath(title).c_str(), flags);
    return answerOf(id);
}

} // namespace glw
