// Stands in for GLW.exe in the tests of OuvrirGLW on Windows: writes the
// command line it was started with (GetCommandLineW, UTF-8) to the file
// %GLW_COMMAND_LINE_FILE% names, whole or not at all.
#include <windows.h>

#include <string>

int wmain() {
    const wchar_t* file = ::_wgetenv(L"GLW_COMMAND_LINE_FILE");
    if (!file || !*file) return 2;
    const wchar_t* line = ::GetCommandLineW();
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, line, -1, nullptr, 0, nullptr, nullptr);
    std::string bytes(n > 0 ? static_cast<size_t>(n - 1) : 0, '\0');
    if (n > 1) ::WideCharToMultiByte(CP_UTF8, 0, line, -1, bytes.data(), n, nullptr, nullptr);
    const std::wstring partial = std::wstring(file) + L".part";
    const HANDLE out = ::CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) return 3;
    DWORD written = 0;
    const BOOL ok =
        ::WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    ::CloseHandle(out);
    if (!ok || !::MoveFileExW(partial.c_str(), file, MOVEFILE_REPLACE_EXISTING)) return 3;
    return 0;
}
