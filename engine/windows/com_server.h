// GLW.dll's shared pieces: the module's handle, the counts that say when
// the library may be unloaded, its type library, and its classes.
#pragma once

#include <windows.h>

#include <atomic>
#include <oaidl.h>
#include <string>

namespace glw::com {

// The DLL itself (set by DllMain).
extern HINSTANCE moduleHandle;
// Live objects (and class factories held by clients) and LockServer locks:
// the library may be unloaded when both are 0.
extern std::atomic<long> liveObjects;
extern std::atomic<long> serverLocks;

// The DLL's path, as Windows loaded it.
std::wstring modulePath();
// The type library embedded in the DLL (resource 1 of type TYPELIB), and
// the description of one of its types; the caller releases what it gets.
HRESULT loadTypeLibrary(ITypeLib** library);
HRESULT loadTypeInfo(REFGUID guid, ITypeInfo** info);

// A new GLW.Application object, asked for through riid.
HRESULT createApplication(REFIID riid, void** object);
// A new GLW.Video object, asked for through riid.
HRESULT createVideo(REFIID riid, void** object);

} // namespace glw::com
