// GLW.Video as a COM object: the dual interface _Video over the engine's
// Video class (the same C++ calls the C ABI of libglw.so makes), its
// IDispatch answered from the type library, errors handed to the host
// through IErrorInfo, and the events of __Video raised through a
// connection point. AnnuleOperation may come from inside an event handler:
// the conversion tests the flag after each frame's event.
#include "com_server.h"
#include "dispatch_object.h"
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

class VideoObject final : public DispatchObject<VideoObject, _Video> {
public:
    VideoObject() : DispatchObject(IID__Video, CLSID_Video, DIID___Video) {
        video_.onProgressionAVI2BMP([this](float& value) { raiseAVI2BMP(value); });
        video_.onProgressionBMP2AVI([this](int32_t& value) { raiseBMP2AVI(value); });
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

private:
    // ProgressionAVI2BMP(PourcentageAccompli), by reference (VT_R4 |
    // VT_BYREF); what a handler stores there is not read back.
    void raiseAVI2BMP(float& value) {
        VARIANTARG argument;
        ::VariantInit(&argument);
        V_VT(&argument) = VT_R4 | VT_BYREF;
        V_R4REF(&argument) = &value;
        events().raise(1, argument);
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
        events().raise(2, argument);
        counter = value;
    }

    glw::Video video_;
};

} // namespace

HRESULT createVideo(REFIID riid, void** object) {
    return VideoObject::create(riid, object);
}

} // namespace glw::com
