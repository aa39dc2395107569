// The pieces GLW.dll's classes share (com_object.h).
#include "com_object.h"

#include "glw/windows_files.h"

#include <olectl.h>

namespace glw::com {

// The length comes from SysStringLen, not a terminator, so embedded null characters are kept.
std::string utf8Of(BSTR text) {
    return text ? utf8FromWide(text, ::SysStringLen(text)) : std::string();
}

BSTR bstrOf(const std::string& text) {
    const std::wstring wide = widePath(text);
    return ::SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

// Any failure while building the error object is ignored; the HRESULT is returned either way.
HRESULT raiseToHost(REFIID iid, const wchar_t* source, int number, const std::string& description) {
    ICreateErrorInfo* create = nullptr;
    if (SUCCEEDED(::CreateErrorInfo(&create))) {
        create->SetGUID(iid);
        create->SetSource(const_cast<LPOLESTR>(source));
        std::wstring wide = widePath(description);
        create->SetDescription(wide.data());
        IErrorInfo* info = nullptr;
        if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
            ::SetErrorInfo(0, info);
            info->Release();
        }
        create->Release();
    }
    // Only the low 16 bits of number are kept. For example, 48 gives 0x800A0030, which a Basic
    // host reads back as 48.
    return MAKE_HRESULT(SEVERITY_ERROR, FACILITY_CONTROL, number & 0xFFFF);
}

// Must be called from inside a catch handler: the bare throw rethrows the current exception, and
// with none, std::terminate is called.
HRESULT raiseUnexpected(REFIID iid, const wchar_t* source) {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return raiseToHost(iid, source, kOutOfMemory, errorDescription(kOutOfMemory));
    } catch (const std::exception& e) {
        return raiseToHost(iid, source, kInternalError,
                           errorDescription(kInternalError) + " : " + e.what());
    } catch (...) {
        return raiseToHost(iid, source, kInternalError, errorDescription(kInternalError));
    }
}

HRESULT bindVariablesByReference(ITypeInfo* typeInfo, DISPID id, const DISPPARAMS& params,
                                 std::vector<VARIANTARG>& arguments, UINT* argError) {
    TYPEATTR* attributes = nullptr;
    // Without type attributes nothing is bound, and the arguments pass through unchanged.
    if (FAILED(typeInfo->GetTypeAttr(&attributes))) return S_OK;
    const WORD functions = attributes->cFuncs;
    typeInfo->ReleaseTypeAttr(attributes);
    for (WORD f = 0; f < functions; ++f) {
        FUNCDESC* function = nullptr;
        if (FAILED(typeInfo->GetFuncDesc(f, &function))) continue;
        HRESULT result = S_OK;
        // Every function description with this member id is visited, such as a property's get and
        // put.
        if (function->memid == id) {
            for (UINT k = 0; k < params.cArgs && SUCCEEDED(result); ++k) {
                // Named arguments first, then the positional ones last to first.
                const UINT named = params.cNamedArgs;
                // rgvarg holds arguments last to first. With cArgs 3 and none named, k 0 maps to
                // parameter 2 and k 2 to parameter 0.
                const LONG index = k < named && params.rgdispidNamedArgs
                                       ? params.rgdispidNamedArgs[k]
                                       : static_cast<LONG>(params.cArgs - 1 - k);
                if (index < 0 || index >= function->cParams) continue;
                const TYPEDESC& type = function->lprgelemdescParam[index].tdesc;
                // Only parameters declared as pointers, meaning passed by reference, are bound.
                if (type.vt != VT_PTR || !type.lptdesc) continue;
                const VARTYPE wanted = type.lptdesc->vt;
                VARIANTARG& argument = arguments[k];
                if (wanted == VT_VARIANT || V_VT(&argument) != (VT_BYREF | VT_VARIANT) ||
                    !V_VARIANTREF(&argument))
                    continue;
                VARIANT* variable = V_VARIANTREF(&argument);
                if (V_VT(variable) & VT_BYREF) continue;
                // Converts the caller's own variable in place, so its type changes even if a later
                // argument then fails.
                result = ::VariantChangeType(variable, variable, 0, wanted);
                if (FAILED(result)) {
                    if (argError) *argError = k;
                    // argError gets k, the position in rgvarg rather than the parameter index.
                    result = DISP_E_TYPEMISMATCH;
                    break;
                }
                V_VT(&argument) = VT_BYREF | wanted;
                // Every member of the Variant's value starts at one address.
                V_BYREF(&argument) = &V_UI1(variable);
            }
        }
        typeInfo->ReleaseFuncDesc(function);
        if (FAILED(result)) return result;
    }
    return S_OK;
}

HRESULT invokeThroughTypeInfo(ITypeInfo* typeInfo, IDispatch* self, DISPID id, WORD flags,
                              DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                              UINT* argError) {
    ::SetErrorInfo(0, nullptr);
    // A shallow copy of the caller's VARIANTARGs: only the copies' types and pointers are
    // rewritten, and the caller keeps ownership of the values.
    std::vector<VARIANTARG> arguments;
    DISPPARAMS passed{};
    if (params) {
        passed = *params;
        if (params->cArgs > 0 && params->rgvarg) {
            try {
                arguments.assign(params->rgvarg, params->rgvarg + params->cArgs);
            } catch (const std::bad_alloc&) {
                return E_OUTOFMEMORY;
            }
            const HRESULT bound =
                bindVariablesByReference(typeInfo, id, *params, arguments, argError);
            if (FAILED(bound)) return bound;
            passed.rgvarg = arguments.data();
        }
    }
    // Passes null when the caller gave no DISPPARAMS, matching what the caller sent.
    return typeInfo->Invoke(self, id, flags, params ? &passed : nullptr, result, exception,
                            argError);
}

EventPoint::~EventPoint() {
    for (Sink& sink : sinks_)
        if (sink.dispatch) sink.dispatch->Release();
}

STDMETHODIMP EventPoint::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (riid != IID_IUnknown && riid != IID_IConnectionPoint) return E_NOINTERFACE;
    *object = static_cast<IConnectionPoint*>(this);
    // Counts on the owner, since the point shares the owner's reference count.
    AddRef();
    return S_OK;
}

STDMETHODIMP EventPoint::GetConnectionInterface(IID* iid) {
    if (!iid) return E_POINTER;
    *iid = events_;
    return S_OK;
}

STDMETHODIMP EventPoint::GetConnectionPointContainer(IConnectionPointContainer** container) {
    if (!container) return E_POINTER;
    *container = &owner_;
    owner_.AddRef();
    return S_OK;
}

STDMETHODIMP EventPoint::Advise(IUnknown* sink, DWORD* cookie) {
    if (!sink || !cookie) return E_POINTER;
    *cookie = 0;
    IDispatch* dispatch = nullptr;
    // A sink answering only IDispatch is accepted too.
    if (FAILED(sink->QueryInterface(events_, reinterpret_cast<void**>(&dispatch))) &&
        FAILED(sink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch))))
        return CONNECT_E_CANNOTCONNECT;
    try {
        // The cookie is incremented first, so the first one issued is 1.
        sinks_.push_back({++lastCookie_, dispatch});
    } catch (const std::bad_alloc&) {
        dispatch->Release();
        return E_OUTOFMEMORY;
    }
    *cookie = lastCookie_;
    return S_OK;
}

STDMETHODIMP EventPoint::Unadvise(DWORD cookie) {
    for (auto it = sinks_.begin(); it != sinks_.end(); ++it) {
        if (it->cookie != cookie) continue;
        // Kept before erase, which invalidates the iterator, and released only once the entry is
        // gone.
        IDispatch* dispatch = it->dispatch;
        sinks_.erase(it);
        dispatch->Release();
        return S_OK;
    }
    return CONNECT_E_NOCONNECTION;
}

// Connections cannot be listed; the out pointer is still cleared.
STDMETHODIMP EventPoint::EnumConnections(IEnumConnections** connections) {
    if (connections) *connections = nullptr;
    return E_NOTIMPL;
}

HRESULT EventPoint::find(REFIID riid, IConnectionPoint** point) {
    if (!point) return E_POINTER;
    *point = nullptr;
    if (riid != events_) return CONNECT_E_NOCONNECTION;
    *point = this;
    AddRef();
    return S_OK;
}

void EventPoint::raise(DISPID id, VARIANTARG& argument) {
    // A snapshot with its own references, so a handler that calls Unadvise neither disturbs this
    // loop nor frees a sink still being called.
    std::vector<IDispatch*> targets;
    targets.reserve(sinks_.size());
    for (const Sink& sink : sinks_) {
        sink.dispatch->AddRef();
        targets.push_back(sink.dispatch);
    }
    // Keeps the object alive even if a handler releases the host's last reference.
    owner_.AddRef();
    for (IDispatch* target : targets) {
        DISPPARAMS params{&argument, nullptr, 1, 0};
        // Each sink's result is ignored, so a failing handler does not stop the others.
        target->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr,
                       nullptr, nullptr);
        target->Release();
    }
    owner_.Release();
}

} // namespace glw::com
