// What the C++ hosts of the tests share: a BSTR that frees itself, making
// an object by its ProgID, the IDispatch plumbing of an event sink, which
// hands each event to onEvent, and its connection to the object.
#pragma once

#include <ocidl.h>
#include <windows.h>

#include <string>

namespace glw::test {

// An ASCII or Latin-1 text as UTF-16 (the test's paths and ramps).
inline std::wstring wide(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

// A BSTR that frees itself.
struct Bstr {
    explicit Bstr(const std::wstring& text)
        : value(::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
    explicit Bstr(const std::string& text) : Bstr(wide(text)) {}
    ~Bstr() { ::SysFreeString(value); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    BSTR value;
};

// A new in-process object of the class progId names, as interface iid;
// the class in *clsid. The first failure's HRESULT, else S_OK.
inline HRESULT createByProgId(const wchar_t* progId, REFIID iid, void** object, CLSID* clsid) {
    const HRESULT hr = ::CLSIDFromProgID(progId, clsid);
    if (FAILED(hr)) return hr;
    return ::CoCreateInstance(*clsid, nullptr, CLSCTX_INPROC_SERVER, iid, object);
}

// The object's connection point for the outgoing interface events: the
// HRESULT of FindConnectionPoint (or of asking for the container).
inline HRESULT findConnectionPoint(IUnknown* object, REFIID events, IConnectionPoint** point) {
    IConnectionPointContainer* container = nullptr;
    const HRESULT hr =
        object->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
    if (FAILED(hr)) return hr;
    const HRESULT found = container->FindConnectionPoint(events, point);
    container->Release();
    return found;
}

// A sink advised on one outgoing interface of an object.
struct Connection {
    // The first failure's HRESULT, else S_OK.
    HRESULT advise(IUnknown* object, REFIID events, IUnknown* sink) {
        const HRESULT hr = findConnectionPoint(object, events, &point);
        return FAILED(hr) ? hr : point->Advise(sink, &cookie);
    }
    // Unadvises the sink, when still advised, and lets the point go.
    void release() {
        if (point) {
            if (cookie) point->Unadvise(cookie);
            point->Release();
        }
        point = nullptr;
        cookie = 0;
    }
    IConnectionPoint* point = nullptr;
    DWORD cookie = 0;
};

// The sink of an outgoing dispinterface, on the test's stack: it counts
// its references (1 while nothing holds it) and never deletes itself.
class EventSink : public IDispatch {
public:
    explicit EventSink(REFIID events) : events_(events) {}
    virtual ~EventSink() = default;

    // One event, id and arguments as IDispatch::Invoke gets them.
    virtual HRESULT onEvent(DISPID id, DISPPARAMS* params) = 0;

    STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (riid != IID_IUnknown && riid != IID_IDispatch && riid != events_) return E_NOINTERFACE;
        *object = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++references; }
    STDMETHODIMP_(ULONG) Release() override { return --references; }
    STDMETHODIMP GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                        UINT*) override {
        return onEvent(id, params);
    }

    ULONG references = 1;

private:
    const IID events_;
};

} // namespace glw::test
