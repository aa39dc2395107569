// GLW.Video as a COM object: the dual interface _Video over the engine's
// Video class (the same C++ calls the C ABI of libglw.so makes), its
// IDispatch answered from the type library, errors handed to the host
// through IErrorInfo, and the events of __Video raised through a
// connection point. AnnuleOperation may come from inside an event handler:
// the conversion tests the flag after each frame's event.
#include "com_object.h"
#include "com_server.h"
#include "glw_h.h"

#include "video.h"

#include "glw/errors.h"

#include <new>

namespace glw::com {

namespace {

constexpr wchar_t kSource[] = L"GLW.Video";

template <class F>
HRESULT guarded(F&& body) {
    return com::guarded(IID__Video, kSource, std::forward<F>(body));
}

// The string form of a Variant, as Basic's CStr gives it (a script's
// variable comes by reference): Empty gives "", Null is error 94, and a
// Variant with no string form (an object, an array, a missing argument)
// is a type mismatch, error 13.
std::string stringOf(const VARIANT& given) {
    VARIANT value;
    ::VariantInit(&value);
    if (FAILED(::VariantCopyInd(&value, const_cast<VARIANT*>(&given)))) raiseError(kTypeMismatch);
    if (V_VT(&value) == VT_NULL) raiseError(kInvalidUseOfNull);
    VARIANT text;
    ::VariantInit(&text);
    const HRESULT changed = V_VT(&value) == VT_ERROR
                                ? DISP_E_TYPEMISMATCH
                                : ::VariantChangeType(&text, &value, VARIANT_ALPHABOOL, VT_BSTR);
    ::VariantClear(&value);
    if (changed == E_OUTOFMEMORY) raiseError(kOutOfMemory);
    if (FAILED(changed)) raiseError(kTypeMismatch);
    std::string out;
    try {
        out = utf8Of(V_BSTR(&text));
    } catch (...) {
        ::VariantClear(&text);
        throw;
    }
    ::VariantClear(&text);
    return out;
}

class VideoObject final : public _Video,
                          public ISupportErrorInfo,
                          public IConnectionPointContainer,
                          public IProvideClassInfo {
public:
    VideoObject() {
        ++liveObjects;
        video_.onProgressionAVI2BMP([this](float& value) { raiseAVI2BMP(value); });
        video_.onProgressionBMP2AVI([this](int32_t& value) { raiseBMP2AVI(value); });
    }
    ~VideoObject() {
        if (typeInfo_) typeInfo_->Release();
        --liveObjects;
    }
    VideoObject(const VideoObject&) = delete;
    VideoObject& operator=(const VideoObject&) = delete;
    HRESULT init() { return loadTypeInfo(IID__Video, &typeInfo_); }

    // ---- IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID__Video)
            *object = static_cast<_Video*>(this);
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
        if (left == 0) delete this;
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
        return invokeThroughTypeInfo(typeInfo_, static_cast<_Video*>(this), id, flags, params,
                                     result, exception, argError);
    }

    // ---- _Video
    STDMETHODIMP Bmp2Avi(LONG* FormhWnd, BSTR sCheminPremierBMP, VARIANT sCheminDestAVI, short iFPS,
                         VARIANT_BOOL* Resultat) override {
        if (!FormhWnd || !Resultat) return E_POINTER;
        *Resultat = VARIANT_FALSE;
        const com::SelfReference held(static_cast<_Video*>(this));
        return guarded([&] {
            // The destination's string form is taken when the call starts.
            const std::string destination = stringOf(sCheminDestAVI);
            // The window handle is read, never written back.
            int32_t owner = *FormhWnd;
            *Resultat =
                basicBoolean(video_.Bmp2Avi(owner, utf8Of(sCheminPremierBMP), destination, iFPS));
        });
    }
    STDMETHODIMP Avi2Bmp(BSTR sFichierAVI, BSTR sRepPourBMP, VARIANT_BOOL* Resultat) override {
        if (!Resultat) return E_POINTER;
        *Resultat = VARIANT_FALSE;
        const com::SelfReference held(static_cast<_Video*>(this));
        return guarded([&] {
            *Resultat = basicBoolean(video_.Avi2Bmp(utf8Of(sFichierAVI), utf8Of(sRepPourBMP)));
        });
    }
    STDMETHODIMP AnnuleOperation() override {
        return guarded([&] { video_.AnnuleOperation(); });
    }

    // ---- ISupportErrorInfo
    STDMETHODIMP InterfaceSupportsErrorInfo(REFIID riid) override {
        return riid == IID__Video ? S_OK : S_FALSE;
    }

    // ---- IProvideClassInfo
    STDMETHODIMP GetClassInfo(ITypeInfo** info) override {
        if (!info) return E_POINTER;
        return loadTypeInfo(CLSID_Video, info);
    }

    // ---- IConnectionPointContainer: the one outgoing interface, __Video.
    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** points) override {
        // Hosts find the point by its interface (FindConnectionPoint).
        if (points) *points = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP FindConnectionPoint(REFIID riid, IConnectionPoint** point) override {
        return events_.find(riid, point);
    }

private:
    // ProgressionAVI2BMP(PourcentageAccompli), by reference (VT_R4 |
    // VT_BYREF); what a handler stores there is not read back.
    void raiseAVI2BMP(float& value) {
        VARIANTARG argument;
        ::VariantInit(&argument);
        V_VT(&argument) = VT_R4 | VT_BYREF;
        V_R4REF(&argument) = &value;
        events_.raise(1, argument);
    }
    // ProgressionBMP2AVI(FichierEnCours), the frame counter itself by
    // reference (VT_I4 | VT_BYREF): a value the handler stores there becomes
    // the counter.
    void raiseBMP2AVI(int32_t& counter) {
        LONG value = counter;
        VARIANTARG argument;
        ::VariantInit(&argument);
        V_VT(&argument) = VT_I4 | VT_BYREF;
        V_I4REF(&argument) = &value;
        events_.raise(2, argument);
        counter = value;
    }

    std::atomic<ULONG> references_{1};
    ITypeInfo* typeInfo_ = nullptr;
    glw::Video video_;
    EventPoint events_{*this, DIID___Video};
};

} // namespace

HRESULT createVideo(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    VideoObject* created = new (std::nothrow) VideoObject();
    if (!created) return E_OUTOFMEMORY;
    HRESULT result = created->init();
    if (SUCCEEDED(result)) result = created->QueryInterface(riid, object);
    created->Release();
    return result;
}

} // namespace glw::com
