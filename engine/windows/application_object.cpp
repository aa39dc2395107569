// GLW.Application as a COM object: the dual interface _Application over the
// engine's Application class (the same C++ calls the C ABI of libglw.so
// makes), its IDispatch answered from the type library, errors handed to
// the host through IErrorInfo, and the events of __Application raised
// through a connection point.
#include "com_server.h"
#include "dispatch_object.h"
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

class ApplicationObject final : public DispatchObject<ApplicationObject, _Application> {
public:
    ApplicationObject() : DispatchObject(IID__Application, CLSID_Application, DIID___Application) {
        application_.onProgression([this](float& value) { raiseProgression(value); });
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

private:
    // Progression(PourcentageAccompli), the value by reference (VT_R4 |
    // VT_BYREF). A handler may call Annule, or disconnect, meanwhile.
    void raiseProgression(float& value) {
        VARIANTARG argument;
        ::VariantInit(&argument);
        V_VT(&argument) = VT_R4 | VT_BYREF;
        V_R4REF(&argument) = &value;
        events().raise(1, argument);
    }

    glw::Application application_;
};

} // namespace

HRESULT createApplication(REFIID riid, void** object) {
    return ApplicationObject::create(riid, object);
}

} // namespace glw::com
