// What GLW.dll's classes share: strings between COM and the engine's
// UTF-8, errors handed to the host through IErrorInfo, the binding of a
// script's variables passed by reference, and the connection point that
// raises a class's events.
#pragma once

#include "glw/errors.h"

#include <windows.h>

#include <new>
#include <ocidl.h>
#include <string>
#include <vector>

namespace glw::com {

// A BSTR as UTF-8 ("" for a null BSTR).
std::string utf8Of(BSTR text);
// A new BSTR of a UTF-8 text; nullptr when out of memory.
BSTR bstrOf(const std::string& text);

inline VARIANT_BOOL basicBoolean(bool value) {
    return value ? VARIANT_TRUE : VARIANT_FALSE;
}

// The classic error number as the HRESULT a Basic host reads back as
// Err.Number (FACILITY_CONTROL), the French description in the thread's
// error object, which names the interface and the class (source).
HRESULT raiseToHost(REFIID iid, const wchar_t* source, int number, const std::string& description);

// Turns a C++ failure other than the engine's own into the host's error.
HRESULT raiseUnexpected(REFIID iid, const wchar_t* source);

// A reference an object holds on itself while a method that raises events
// runs: a handler that lets go of the host's last reference does not free
// the object under the method.
class SelfReference {
public:
    explicit SelfReference(IUnknown* self) : self_(self) { self_->AddRef(); }
    ~SelfReference() { self_->Release(); }
    SelfReference(const SelfReference&) = delete;
    SelfReference& operator=(const SelfReference&) = delete;

private:
    IUnknown* self_;
};

// Runs body and turns a C++ failure into the host's error, as the C ABI
// turns it into a glw_error.
template <class F>
HRESULT guarded(REFIID iid, const wchar_t* source, F&& body) {
    try {
        body();
        return S_OK;
    } catch (const BasicError& e) {
        return raiseToHost(iid, source, e.number(), e.what());
    } catch (...) {
        return raiseUnexpected(iid, source);
    }
}

// A script host (VBScript) passes a variable by reference as a reference
// to its Variant. For a parameter by reference of another type (a String,
// a Byte, a Long), the variable takes that type, as a Basic ByRef argument
// does, and the method gets a reference to its value: what the method
// writes there reaches the variable. arguments is a copy of params' own.
HRESULT bindVariablesByReference(ITypeInfo* typeInfo, DISPID id, const DISPPARAMS& params,
                                 std::vector<VARIANTARG>& arguments, UINT* argError);

// IDispatch::Invoke through the type library, with the variables bound.
HRESULT invokeThroughTypeInfo(ITypeInfo* typeInfo, IDispatch* self, DISPID id, WORD flags,
                              DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                              UINT* argError);

// The one connection point of a class, for its outgoing dispinterface. It
// lives inside the object and shares its reference count.
class EventPoint final : public IConnectionPoint {
public:
    EventPoint(IConnectionPointContainer& owner, REFIID events) : owner_(owner), events_(events) {}
    ~EventPoint();
    EventPoint(const EventPoint&) = delete;
    EventPoint& operator=(const EventPoint&) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override { return owner_.AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return owner_.Release(); }
    STDMETHODIMP GetConnectionInterface(IID* iid) override;
    STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** container) override;
    STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) override;
    STDMETHODIMP Unadvise(DWORD cookie) override;
    STDMETHODIMP EnumConnections(IEnumConnections** connections) override;

    // IConnectionPointContainer::FindConnectionPoint of the owner.
    HRESULT find(REFIID riid, IConnectionPoint** point);

    // Raises the event id with its one argument (by reference) to every
    // connected sink, in the order they connected, each handler run to its
    // end before the next. A handler may call the object, or disconnect,
    // meanwhile.
    void raise(DISPID id, VARIANTARG& argument);

private:
    struct Sink {
        DWORD cookie;
        IDispatch* dispatch;
    };
    IConnectionPointContainer& owner_;
    const IID events_;
    std::vector<Sink> sinks_;
    DWORD lastCookie_ = 0;
};

} // namespace glw::com
