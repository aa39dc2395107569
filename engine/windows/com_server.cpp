// GLW.dll's entry points: DllMain, the class factories of GLW.Application
// and GLW.Video (DllGetClassObject), DllCanUnloadNow, and self-registration
// (DllRegisterServer / DllUnregisterServer).
//
// Registration writes, for each class (Name: Application, Video), under
// HKEY_CLASSES_ROOT (or, when the user may not write there, under
// HKEY_CURRENT_USER\Software\Classes, which Windows merges into it for
// that user):
//   CLSID\{clsid}                    "GLW.Name"
//     InprocServer32                 the DLL's path; ThreadingModel=Apartment
//     ProgID                         "GLW.Name.1"
//     VersionIndependentProgID       "GLW.Name"
//     TypeLib, Version               the type library's id, "1.0"
//   GLW.Name\CLSID, \CurVer          {clsid}, "GLW.Name.1"
//   GLW.Name.1\CLSID                 {clsid}
// and registers the embedded type library (RegisterTypeLib, or
// RegisterTypeLibForUser per user). Unregistering removes the classes'
// keys, the ProgIDs that still name these classes, and the type library.
#include "com_server.h"
#include "glw_h.h"

#include <iterator>
#include <olectl.h>

// The per-user registration of a type library (Windows Vista and later),
// which mingw-w64's oleauto.h does not declare; oleaut32 exports it.
extern "C" {
WINOLEAUTAPI RegisterTypeLibForUser(ITypeLib* library, OLECHAR* path, OLECHAR* helpDir);
WINOLEAUTAPI UnRegisterTypeLibForUser(REFGUID libid, WORD major, WORD minor, LCID lcid,
                                      SYSKIND syskind);
}

namespace glw::com {

HINSTANCE moduleHandle = nullptr;
std::atomic<long> liveObjects{0};
std::atomic<long> serverLocks{0};

std::wstring modulePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n =
            ::GetModuleFileNameW(moduleHandle, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

HRESULT loadTypeLibrary(ITypeLib** library) {
    const std::wstring path = modulePath();
    if (path.empty()) return HRESULT_FROM_WIN32(::GetLastError());
    return ::LoadTypeLibEx(path.c_str(), REGKIND_NONE, library);
}

HRESULT loadTypeInfo(REFGUID guid, ITypeInfo** info) {
    if (!info) return E_POINTER;
    *info = nullptr;
    ITypeLib* library = nullptr;
    HRESULT result = loadTypeLibrary(&library);
    if (FAILED(result)) return result;
    result = library->GetTypeInfoOfGuid(guid, info);
    library->Release();
    return result;
}

namespace {

// One creatable class: its id and its ProgIDs.
struct ClassEntry {
    const CLSID& clsid;
    const wchar_t* progId;
    const wchar_t* versionedProgId;
};

class Factory final : public IClassFactory {
public:
    explicit Factory(HRESULT (*create)(REFIID, void**)) : create_(create) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
        *object = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    // One factory a class for the library's life; a client holding it
    // keeps the library loaded.
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++liveObjects); }
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--liveObjects); }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        return create_(riid, object);
    }
    STDMETHODIMP LockServer(BOOL lock) override {
        if (lock)
            ++serverLocks;
        else
            --serverLocks;
        return S_OK;
    }

private:
    HRESULT (*create_)(REFIID, void**);
};

// The classes and their factories, in the same order.
const ClassEntry kClasses[] = {
    {CLSID_Application, L"GLW.Application", L"GLW.Application.1"},
    {CLSID_Video, L"GLW.Video", L"GLW.Video.1"},
};
Factory factories[] = {Factory(&createApplication), Factory(&createVideo)};
static_assert(std::size(kClasses) == std::size(factories));

std::wstring guidText(REFGUID guid) {
    wchar_t text[40] = {};
    ::StringFromGUID2(guid, text, 40);
    return text;
}

// Where the classes go: HKEY_CLASSES_ROOT, or the user's own classes.
struct ClassesRoot {
    HKEY root;
    std::wstring prefix;
    bool perUser;
};

const ClassesRoot kMachine{HKEY_CLASSES_ROOT, L"", false};
const ClassesRoot kUser{HKEY_CURRENT_USER, L"Software\\Classes\\", true};

LONG setValue(const ClassesRoot& where, const std::wstring& key, const wchar_t* name,
              const std::wstring& value) {
    HKEY hkey = nullptr;
    LONG result = ::RegCreateKeyExW(where.root, (where.prefix + key).c_str(), 0, nullptr, 0,
                                    KEY_SET_VALUE, nullptr, &hkey, nullptr);
    if (result != ERROR_SUCCESS) return result;
    result = ::RegSetValueExW(hkey, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                              static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(hkey);
    return result;
}

LONG writeClassKeys(const ClassesRoot& where, const ClassEntry& entry, const std::wstring& path) {
    const std::wstring clsid = guidText(entry.clsid);
    const std::wstring progId = entry.progId;
    const std::wstring versionedProgId = entry.versionedProgId;
    const std::wstring classKey = L"CLSID\\" + clsid;
    const struct {
        std::wstring key;
        const wchar_t* name;
        std::wstring value;
    } values[] = {
        {classKey, nullptr, progId},
        {classKey + L"\\InprocServer32", nullptr, path},
        {classKey + L"\\InprocServer32", L"ThreadingModel", L"Apartment"},
        {classKey + L"\\ProgID", nullptr, versionedProgId},
        {classKey + L"\\VersionIndependentProgID", nullptr, progId},
        {classKey + L"\\TypeLib", nullptr, guidText(LIBID_GLW)},
        {classKey + L"\\Version", nullptr, L"1.0"},
        {progId, nullptr, progId},
        {progId + L"\\CLSID", nullptr, clsid},
        {progId + L"\\CurVer", nullptr, versionedProgId},
        {versionedProgId, nullptr, progId},
        {versionedProgId + L"\\CLSID", nullptr, clsid},
    };
    for (const auto& v : values)
        if (const LONG result = setValue(where, v.key, v.name, v.value); result != ERROR_SUCCESS)
            return result;
    return ERROR_SUCCESS;
}

// The CLSID a ProgID names under where, or "".
std::wstring progIdClass(const ClassesRoot& where, const std::wstring& progId) {
    wchar_t value[64] = {};
    DWORD size = sizeof value;
    if (::RegGetValueW(where.root, (where.prefix + progId + L"\\CLSID").c_str(), nullptr,
                       RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
        return {};
    return value;
}

// Removes this class's keys under where; a ProgID is removed only while
// it still names this class (another library may have taken the name).
bool removeClassKeys(const ClassesRoot& where, const ClassEntry& entry) {
    bool ok = true;
    const std::wstring clsid = guidText(entry.clsid);
    const auto remove = [&](const std::wstring& key) {
        const LONG result = ::RegDeleteTreeW(where.root, (where.prefix + key).c_str());
        if (result != ERROR_SUCCESS && result != ERROR_FILE_NOT_FOUND) ok = false;
    };
    for (const wchar_t* progId : {entry.progId, entry.versionedProgId})
        if (::lstrcmpiW(progIdClass(where, progId).c_str(), clsid.c_str()) == 0) remove(progId);
    remove(L"CLSID\\" + clsid);
    return ok;
}

LONG writeAllClassKeys(const ClassesRoot& where, const std::wstring& path) {
    for (const ClassEntry& entry : kClasses)
        if (const LONG result = writeClassKeys(where, entry, path); result != ERROR_SUCCESS)
            return result;
    return ERROR_SUCCESS;
}

bool removeAllClassKeys(const ClassesRoot& where) {
    bool ok = true;
    for (const ClassEntry& entry : kClasses)
        ok = removeClassKeys(where, entry) && ok;
    return ok;
}

SYSKIND thisSystem() {
#ifdef _WIN64
    return SYS_WIN64;
#else
    return SYS_WIN32;
#endif
}

} // namespace

} // namespace glw::com

using namespace glw::com;

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        moduleHandle = instance;
        ::DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    for (size_t i = 0; i < std::size(kClasses); ++i)
        if (rclsid == kClasses[i].clsid) return factories[i].QueryInterface(riid, object);
    return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllCanUnloadNow() {
    return liveObjects.load() == 0 && serverLocks.load() == 0 ? S_OK : S_FALSE;
}

STDAPI DllRegisterServer() {
    const std::wstring path = modulePath();
    if (path.empty()) return SELFREG_E_CLASS;
    const ClassesRoot* where = &kMachine;
    LONG result = writeAllClassKeys(kMachine, path);
    if (result == ERROR_ACCESS_DENIED) {
        removeAllClassKeys(kMachine);
        where = &kUser;
        result = writeAllClassKeys(kUser, path);
    }
    if (result != ERROR_SUCCESS) {
        removeAllClassKeys(*where);
        return SELFREG_E_CLASS;
    }
    ITypeLib* library = nullptr;
    HRESULT registered = ::LoadTypeLibEx(path.c_str(), REGKIND_NONE, &library);
    if (SUCCEEDED(registered)) {
        std::wstring file = path;
        registered = where->perUser ? ::RegisterTypeLibForUser(library, file.data(), nullptr)
                                    : ::RegisterTypeLib(library, file.data(), nullptr);
        library->Release();
    }
    if (FAILED(registered)) {
        removeAllClassKeys(*where);
        return SELFREG_E_TYPELIB;
    }
    return S_OK;
}

STDAPI DllUnregisterServer() {
    // Wherever a registration put the class: the machine's classes and the
    // user's own.
    bool ok = removeAllClassKeys(kMachine);
    ok = removeAllClassKeys(kUser) && ok;
    const HRESULT machine = ::UnRegisterTypeLib(LIBID_GLW, 1, 0, LOCALE_NEUTRAL, thisSystem());
    const HRESULT user = ::UnRegisterTypeLibForUser(LIBID_GLW, 1, 0, LOCALE_NEUTRAL, thisSystem());
    // A type library that was not registered is no failure.
    const auto fine = [](HRESULT r) {
        return SUCCEEDED(r) || r == TYPE_E_REGISTRYACCESS || r == TYPE_E_LIBNOTREGISTERED ||
               r == TYPE_E_CANTLOADLIBRARY;
    };
    if (!fine(machine) && !fine(user)) ok = false;
    return ok ? S_OK : SELFREG_E_CLASS;
}
