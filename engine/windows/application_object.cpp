// GLW.Application as a COM object: the dual interface _Application over the
// engine's Application class (the same C++ calls the C ABI of libglw.so
// makes), its IDispatch answered from the type library, errors handed to
// the host through IErrorInfo, and the events of __Application raised
// through a connection point.
#include "com_object.h"
#include "com_server.h"
#include "glw_h.h"

#include "application/application.h"
#include "core/render_text.h"
#include "glw/errors.h"

#include <new>

namespace glw::com {

namespace {

constexpr wchar_t kSource[] = L"GLW.Application";

// Runs body and turns a C++ failure into the host's error, as the C ABI
// turns it into a glw_error: a picture's failure by its own number.
template <class F>
HRESULT guarded(F&& body) {
    try {
        body();
        return S_OK;
    } catch (const core::PictureFailure& failure) {
        return raiseToHost(IID__Application, kSource, failure.error.number(), failure.error.what());
    } catch (const BasicError& e) {
        return raiseToHost(IID__Application, kSource, e.number(), e.what());
    } catch (...) {
        return raiseUnexpected(IID__Application, kSource);
    }
}

class ApplicationObject final : public _Application,
                                public ISupportErrorInfo,
                                public IConnectionPointContainer,
                                public IProvideClassInfo {
public:
    ApplicationObject() {
        ++liveObjects;
        application_.onProgression([this](float& value) { raiseProgression(value); });
    }
    ~ApplicationObject() {
        if (typeInfo_) typeInfo_->Release();
        --liveObjects;
    }
    HRESULT init() { return loadTypeInfo(IID__Application, &typeInfo_); }

    // ---- IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID__Application)
            *object = static_cast<_Application*>(this);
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
        return invokeThroughTypeInfo(typeInfo_, static_cast<_Application*>(this), id, flags, params,
                                     result, exception, argError);
    }

    // ---- _Application
    STDMETHODIMP ConvImgVersASCII(BSTR sCheImg, BSTR sCheTxt, double iZoom, double dDeformeHauteur,
                                  BSTR sLesCaracteres, VARIANT_BOOL MontreProgression,
                                  VARIANT_BOOL* Resultat) override {
        if (!Resultat) return E_POINTER;
        *Resultat = VARIANT_FALSE;
        const com::SelfReference held(static_cast<_Application*>(this));
        return guarded([&] {
            *Resultat = basicBoolean(application_.ConvImgVersASCII(
                utf8Of(sCheImg), utf8Of(sCheTxt), iZoom, dDeformeHauteur, utf8Of(sLesCaracteres),
                MontreProgression != VARIANT_FALSE));
        });
    }
    STDMETHODIMP ConvASCIIVersImg(BSTR sCheminTXT, BSTR sCheminIMG, unsigned char bRendu,
                                  double dDeformeHauteur, BSTR sLesCaracteres,
                                  VARIANT_BOOL MontreProgression, VARIANT_BOOL* Resultat) override {
        if (!Resultat) return E_POINTER;
        *Resultat = VARIANT_FALSE;
        const com::SelfReference held(static_cast<_Application*>(this));
        return guarded([&] {
            *Resultat = basicBoolean(application_.ConvASCIIVersImg(
                utf8Of(sCheminTXT), utf8Of(sCheminIMG), bRendu, dDeformeHauteur,
                utf8Of(sLesCaracteres), MontreProgression != VARIANT_FALSE));
        });
    }
    STDMETHODIMP ConvCoul(unsigned char bLum, unsigned char bRendu, LONG* Resultat) override {
        if (!Resultat) return E_POINTER;
        return guarded([&] { *Resultat = application_.ConvCoul(bLum, bRendu); });
    }
    STDMETHODIMP Luminosite(LONG Coul, unsigned char* Resultat) override {
        if (!Resultat) return E_POINTER;
        return guarded([&] { *Resultat = application_.Luminosite(Coul); });
    }
    STDMETHODIMP About() override {
        return guarded([&] { application_.About(); });
    }
    STDMETHODIMP APropos() override {
        return guarded([&] { application_.APropos(); });
    }
    STDMETHODIMP Annule() override {
        return guarded([&] { application_.Annule(); });
    }
    STDMETHODIMP OuvrirGLW(BSTR OuvrirUnFichier, LONG* Resultat) override {
        if (!Resultat) return E_POINTER;
        *Resultat = 0;
        return guarded([&] { *Resultat = application_.OuvrirGLW(utf8Of(OuvrirUnFichier)); });
    }
    STDMETHODIMP GenerateurTexte(BSTR* sTxt, unsigned char* bRendu, BSTR* Resultat) override {
        if (!sTxt || !bRendu || !Resultat) return E_POINTER;
        *Resultat = nullptr;
        std::string text;
        if (const HRESULT read = guarded([&] { text = utf8Of(*sTxt); }); FAILED(read)) return read;
        // The method lower-cases the caller's text before it can fail: the
        // caller's variable gets it either way.
        const auto giveBack = [&] {
            BSTR lowered = bstrOf(text);
            if (!lowered && !text.empty()) throw std::bad_alloc();
            ::SysFreeString(*sTxt);
            *sTxt = lowered;
        };
        return guarded([&] {
            std::string lettering;
            try {
                lettering = application_.GenerateurTexte(text, *bRendu);
            } catch (const BasicError&) {
                giveBack();
                throw;
            }
            BSTR result = bstrOf(lettering);
            if (!result && !lettering.empty()) throw std::bad_alloc();
            try {
                giveBack();
            } catch (...) {
                ::SysFreeString(result);
                throw;
            }
            *Resultat = result;
        });
    }

    // ---- ISupportErrorInfo
    STDMETHODIMP InterfaceSupportsErrorInfo(REFIID riid) override {
        return riid == IID__Application ? S_OK : S_FALSE;
    }

    // ---- IProvideClassInfo
    STDMETHODIMP GetClassInfo(ITypeInfo** info) override {
        if (!info) return E_POINTER;
        return loadTypeInfo(CLSID_Application, info);
    }

    // ---- IConnectionPointContainer: the one outgoing interface, __Application.
    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** points) override {
        // Hosts find the point by its interface (FindConnectionPoint).
        if (points) *points = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP FindConnectionPoint(REFIID riid, IConnectionPoint** point) override {
        return events_.find(riid, point);
    }

private:
    // Progression(PourcentageAccompli), the value by reference (VT_R4 |
    // VT_BYREF). A handler may call Annule, or disconnect, meanwhile.
    void raiseProgression(float& value) {
        VARIANTARG argument;
        ::VariantInit(&argument);
        V_VT(&argument) = VT_R4 | VT_BYREF;
        V_R4REF(&argument) = &value;
        events_.raise(1, argument);
    }

    std::atomic<ULONG> references_{1};
    ITypeInfo* typeInfo_ = nullptr;
    glw::Application application_;
    EventPoint events_{*this, DIID___Application};
};

} // namespace

HRESULT createApplication(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    ApplicationObject* created = new (std::nothrow) ApplicationObject();
    if (!created) return E_OUTOFMEMORY;
    HRESULT result = created->init();
    if (SUCCEEDED(result)) result = created->QueryInterface(riid, object);
    created->Release();
    return result;
}

} // namespace glw::com
