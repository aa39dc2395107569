// OuvrirGLW on Windows: starts the main program GLW.exe (or the program the
// per-user settings name) with CreateProcessW and the classic command line:
// the program's path in double quotation marks, then, when a file is given,
// one blank and the file exactly as the host passed it.
#include "application.h"

#include "glw/messages.h"
#include "glw/paths.h"
#include "glw/settings.h"
#include "glw/windows_files.h"

#include <windows.h>

namespace glw {

int32_t Application::OuvrirGLW(const std::string& OuvrirUnFichier) {
    // The folder of this library (or program), ending with a backslash.
    std::string folder = folderOfPath(moduleFileOf(reinterpret_cast<const void*>(&roundHalfEven)));
    if (folder.empty() || folder.back() != '\\') folder += '\\';
    // The stored folder is used as it is: the main program writes it with
    // its final backslash.
    const std::string chemin = readUserSetting("Chemin").value_or(folder);
    const std::string nomExe = readUserSetting("NomEXE").value_or("GLW.exe");
    std::wstring commandLine = L"\"" + widePath(chemin + nomExe) + L"\"";
    if (!OuvrirUnFichier.empty()) commandLine += L" " + widePath(OuvrirUnFichier);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION started{};
    if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &started)) {
        showMessage(kIconCritical, kButtonsOk, "Erreur", "Impossible de démarrer GLW !");
        return 0;
    }
    ::CloseHandle(started.hThread);
    ::CloseHandle(started.hProcess);
    return static_cast<int32_t>(started.dwProcessId);
}

} // namespace glw
