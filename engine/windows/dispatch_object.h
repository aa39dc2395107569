// What GLW.dll's two classes are as COM objects alike: a dual interface
// answered through the type library, the error information of that
// interface, the class's type information, and one connection point for
// its outgoing dispinterface. Derived (the class itself) adds its methods
// and raises its events through events().
#pragma once

#include "com_object.h"
#include "com_server.h"

#include <atomic>
#include <new>

namespace glw::com {

template <class Derived, class Interface>
class DispatchObject : public Interface,
                       public ISupportErrorInfo,
                       public IConnectionPointContainer,
                       public IProvideClassInfo {
public:
    // iid: the dual interface; clsid: the class; events: its outgoing
    // dispinterface.
    DispatchObject(REFIID iid, REFCLSID clsid, REFIID events)
        : iid_(iid), clsid_(clsid), events_(*this, events) {
        ++liveObjects;
    }
    ~DispatchObject() {
        if (typeInfo_) typeInfo_->Release();
        --liveObjects;
    }
    DispatchObject(const DispatchObject&) = delete;
    DispatchObject& operator=(const DispatchObject&) = delete;

    // Makes an object and gives its interface riid (S_OK), or the failure.
    static HRESULT create(REFIID riid, void** object) {
        if (!object) return E_POINTER;
        *object = nullptr;
        Derived* created = new (std::nothrow) Derived();
        if (!created) return E_OUTOFMEMORY;
        HRESULT result = loadTypeInfo(created->iid_, &created->typeInfo_);
        if (SUCCEEDED(result)) result = created->QueryInterface(riid, object);
        created->Release();
        return result;
    }

    // ---- IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == iid_)
            *object = static_cast<Interface*>(this);
        else if (riid == IID_ISupportErrorInfo)
            *object = static_cast<ISupportErrorInfo*>(this);
        else if (riid == IID_IConnectionPointContainer)
            *object = static_cast<IConnectionPointContainer*>(this);
        else if (riid == IID_IProvideClassInfo)
            *object = static_cast<IProvideClassInfo*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++references_; }
    STDMETHODIMP_(ULONG) Release() override {
        const ULONG left = --references_;
        if (left == 0) delete static_cast<Derived*>(this);
        return left;
    }

    // ---- IDispatch, through the type library
    STDMETHODIMP GetTypeInfoCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = 1;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
        if (!info) return E_POINTER;
        *info = nullptr;
        if (index != 0) return DISP_E_BADINDEX;
        typeInfo_->AddRef();
        *info = typeInfo_;
        return S_OK;
    }
    STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID,
                               DISPID* ids) override {
        if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
        return ::DispGetIDsOfNames(typeInfo_, names, count, ids);
    }
    STDMETHODIMP Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params,
                        VARIANT* result, EXCEPINFO* exception, UINT* argError) override {
        if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
        return invokeThroughTypeInfo(typeInfo_, static_cast<Interface*>(this), id, flags, params,
                                     result, exception, argError);
    }

    // ---- ISupportErrorInfo
    STDMETHODIMP InterfaceSupportsErrorInfo(REFIID riid) override {
        return riid == iid_ ? S_OK : S_FALSE;
    }

    // ---- IProvideClassInfo
    STDMETHODIMP GetClassInfo(ITypeInfo** info) override {
        if (!info) return E_POINTER;
        return loadTypeInfo(clsid_, info);
    }

    // ---- IConnectionPointContainer: the one outgoing interface.
    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** points) override {
        // Hosts find the point by its interface (FindConnectionPoint).
        if (points) *points = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP FindConnectionPoint(REFIID riid, IConnectionPoint** point) override {
        return events_.find(riid, point);
    }

protected:
    EventPoint& events() { return events_; }

private:
    const IID iid_;
    const CLSID clsid_;
    std::atomic<ULONG> references_{1};
    ITypeInfo* typeInfo_ = nullptr;
    EventPoint events_;
};

} // namespace glw::com
