// The Windows side of settings.h: the per-user settings of the application
// "Glyphwright", section "General", are the string values of the registry
// key HKEY_CURRENT_USER\Software\Glyphwright\General.
#include "glw/settings.h"

#include "glw/windows_files.h"

#include <windows.h>

namespace glw {

namespace {

// The key path is relative to HKEY_CURRENT_USER.
constexpr wchar_t kKey[] = L"Software\\Glyphwright\\General";

} // namespace

std::optional<std::string> readUserSetting(const std::string& key) {
    const std::wstring name = widePath(key);
    // When widePath gives an empty name, as it does for an empty key, there is no setting to read.
    if (name.empty()) return std::nullopt;
    DWORD size = 0;
    // The first call has no buffer and only reports the size in bytes, including the terminator. A
    // value that is not REG_SZ fails here and reads as nullopt.
    if (::RegGetValueW(HKEY_CURRENT_USER, kKey, name.c_str(), RRF_RT_REG_SZ, nullptr, nullptr,
                       &size) != ERROR_SUCCESS)
        return std::nullopt;
    std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
    size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    if (::RegGetValueW(HKEY_CURRENT_USER, kKey, name.c_str(), RRF_RT_REG_SZ, nullptr, value.data(),
                       &size) != ERROR_SUCCESS)
        return std::nullopt;
    // After the second call, size holds the bytes actually written. Trailing NULs are then
    // dropped, so the result has no terminator.
    value.resize(size / sizeof(wchar_t));
    while (!value.empty() && value.back() == L'\0')
        value.pop_back();
    return utf8FromWide(value);
}

bool writeUserSetting(const std::string& key, const std::string& value) {
    const std::wstring name = widePath(key), data = widePath(value);
    // An empty conversion of a non-empty value counts as a failure. An empty value is stored as an
    // empty string.
    if (name.empty() || (data.empty() && !value.empty())) return false;
    // The size passed includes the terminating NUL that REG_SZ data carries.
    return ::RegSetKeyValueW(HKEY_CURRENT_USER, kKey, name.c_str(), REG_SZ, data.c_str(),
                             static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t))) ==
           ERROR_SUCCESS;
}

bool removeUserSettings(const std::vector<std::string>& keys) {
    HKEY hkey = nullptr;
    const LONG opened = ::RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_SET_VALUE, &hkey);
    // If the key does not exist, there is nothing to remove, which counts as success.
    if (opened == ERROR_FILE_NOT_FOUND) return true;
    if (opened != ERROR_SUCCESS) return false;
    bool ok = true;
    for (const std::string& key : keys) {
        const LONG done = ::RegDeleteValueW(hkey, widePath(key).c_str());
        // A value that is already absent is no failure. Other errors make the result false, but
        // the remaining keys are still tried.
        if (done != ERROR_SUCCESS && done != ERROR_FILE_NOT_FOUND) ok = false;
    }
    ::RegCloseKey(hkey);
    return ok;
}

} // namespace glw
