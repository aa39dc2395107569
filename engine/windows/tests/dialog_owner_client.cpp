// A host of GLW.Video with a window of its own, for dialog_display.sh: it
// writes three 24-bit bitmaps into a folder, shows a top-level window and
// calls Bmp2Avi with that window's handle (or 0), so that the compression
// dialog opens owned by it; the script answers the dialog from the X side.
//
//   dialog_owner_client <folder> <video> window|none
//
// Prints "owner=<handle in hexadecimal> result=<Bmp2Avi's result>
// hr=<HRESULT in hexadecimal>" and exits with 0 when the call itself
// succeeded (whatever its result), 1 otherwise.
#include "com_host_support.h"
#include "glw_h.h"
#include "testsupport.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

namespace {

using glw::test::wide;

LRESULT CALLBACK ownerProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    return ::DefWindowProcW(window, message, w, l);
}

HWND makeOwner() {
    WNDCLASSW type{};
    type.lpfnWndProc = ownerProc;
    type.hInstance = ::GetModuleHandleW(nullptr);
    type.lpszClassName = L"GlwDialogOwner";
    type.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    if (!::RegisterClassW(&type)) {
        std::fprintf(stderr, "RegisterClassW : erreur %lu\n",
                     static_cast<unsigned long>(::GetLastError()));
        return nullptr;
    }
    // The first window of a process on a display Wine has just been given
    // may fail while Wine's desktop process for it starts: tried again.
    HWND window = nullptr;
    for (int attempt = 0; attempt < 20 && !window; ++attempt) {
        window =
            ::CreateWindowExW(0, type.lpszClassName, L"Hote GLW du dialogue", WS_OVERLAPPEDWINDOW,
                              40, 40, 480, 320, nullptr, nullptr, type.hInstance, nullptr);
        if (!window) {
            std::fprintf(stderr, "CreateWindowExW : erreur %lu\n",
                         static_cast<unsigned long>(::GetLastError()));
            ::Sleep(250);
        }
    }
    if (!window) return nullptr;
    ::ShowWindow(window, SW_SHOWNORMAL);
    ::UpdateWindow(window);
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return window;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage : dialog_owner_client <dossier> <video> window|none\n");
        return 2;
    }
    const std::string folder = argv[1], video = argv[2];
    const bool owned = std::string(argv[3]) == "window";
    for (int i = 0; i < 3; ++i) {
        std::vector<int32_t> colours;
        for (int p = 0; p < 16 * 12; ++p)
            colours.push_back((i * 60 + p * 5) * 0x010307 & 0xFFFFFF);
        char name[32];
        std::snprintf(name, sizeof name, "\\%08d.bmp", i);
        glw::test::writeFile(folder + name, glw::test::bitmap24(16, 12, colours));
    }
    // A desktop of this process's own, whose desktop window Wine makes on
    // this process's display: the prefix's default desktop may have been
    // started by a program with no display at all.
    wchar_t desktopName[64];
    std::swprintf(desktopName, 64, L"glw-dialogue-%lu",
                  static_cast<unsigned long>(::GetCurrentProcessId()));
    HDESK desktop = ::CreateDesktopW(desktopName, nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    if (!desktop || !::SetThreadDesktop(desktop)) {
        std::fprintf(stderr, "CreateDesktopW : erreur %lu\n",
                     static_cast<unsigned long>(::GetLastError()));
        return 1;
    }
    if (FAILED(::CoInitialize(nullptr))) return 1;
    HWND owner = owned ? makeOwner() : nullptr;
    if (owned && !owner) {
        std::fprintf(stderr, "fenêtre hôte impossible à créer\n");
        return 1;
    }
    CLSID clsid{};
    _Video* object = nullptr;
    if (FAILED(glw::test::createByProgId(L"GLW.Video", IID__Video,
                                         reinterpret_cast<void**>(&object), &clsid))) {
        std::fprintf(stderr, "GLW.Video introuvable\n");
        return 1;
    }
    BSTR first = ::SysAllocString(wide(folder + "\\00000000.bmp").c_str());
    VARIANT destination;
    ::VariantInit(&destination);
    V_VT(&destination) = VT_BSTR;
    V_BSTR(&destination) = ::SysAllocString(wide(video).c_str());
    // A window handle is significant in its low 32 bits.
    LONG window = HandleToLong(owner);
    VARIANT_BOOL result = 12345;
    const HRESULT hr = object->Bmp2Avi(&window, first, destination, 12, &result);
    std::printf("owner=%lx result=%d hr=%lx\n", static_cast<unsigned long>(window),
                static_cast<int>(result), static_cast<unsigned long>(hr));
    std::fflush(stdout);
    ::SysFreeString(first);
    ::VariantClear(&destination);
    object->Release();
    if (owner) ::DestroyWindow(owner);
    ::CoUninitialize();
    return SUCCEEDED(hr) ? 0 : 1;
}
