// GLW.Application as a COM object: the dual interface _Application over the
// engine's Application class (the same C++ calls the C ABI of libglw.so
// makes), its IDispatch answered from the type library, errors handed to
// the host through IErrorInfo, and the events of __Application raised
// through a connection point.
#include "com_server.h"
#include "glw_h.h"

#include "application/application.h"
#include "core/render_text.h"
#include "glw/errors.h"
#include "glw/windows_files.h"

#include <ocidl.h>
#include <olectl.h>

#include <new>
#include <utility>
#include <vector>

namespace glw::com {

namespace {

std::string utf8Of(BSTR text) {
    return text ? utf8FromWide(text, ::SysStringLen(text)) : std::string();
}

// A new BSTR of a UTF-8 text; nullptr when out of memory.
BSTR bstrOf(const std::string& text) {
    const std::wstring wide = widePath(text);
    return ::SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

// The classic error number as the HRESULT a Basic host reads back as
// Err.Number, the French description in the thread's error object.
HRESULT raiseToHost(int number, const std::string& description) {
    ICreateErrorInfo* create = nullptr;
    if (SUCCEEDED(::CreateErrorInfo(&create))) {
        create->SetGUID(IID__Application);
        create->SetSource(const_cast<LPOLESTR>(L"GLW.Application"));
        std::wstring wide = widePath(description);
        create->SetDescription(wide.data());
        IErrorInfo* info = nullptr;
        if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
            ::SetErrorInfo(0, info);
            info->Release();
        }
        create->Release();
    }
    return MAKE_HRESULT(SEVERITY_ERROR, FACILITY_CONTROL, number & 0xFFFF);
}

// Runs body and turns a C++ failure into the host's error, as the C ABI
// turns it into a glw_error.
template <class F>
HRESULT guarded(F&& body) {
    try {
        body();
        return S_OK;
    } catch (const core::PictureFailure& failure) {
        return raiseToHost(failure.error.number(), failure.error.what());
    } catch (const BasicError& e) {
        return raiseToHost(e.number(), e.what());
    } catch (const std::bad_alloc&) {
        return raiseToHost(kOutOfMemory, errorDescription(kOutOfMemory));
    } catch (const std::exception& e) {
        return raiseToHost(kInternalError, errorDescription(kInternalError) + " : " + e.what());
    }
}

VARIANT_BOOL basicBoolean(bool value) {
    return value ? VARIANT_TRUE : VARIANT_FALSE;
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
        for (Sink& sink : sinks_)
            if (sink.dispatch) sink.dispatch->Release();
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
        ::SetErrorInfo(0, nullptr);
        std::vector<VARIANTARG> arguments;
        DISPPARAMS passed{};
        if (params) {
            passed = *params;
            if (params->cArgs > 0 && params->rgvarg) {
                arguments.assign(params->rgvarg, params->rgvarg + params->cArgs);
                const HRESULT bound = bindVariablesByReference(id, *params, arguments, argError);
                if (FAILED(bound)) return bound;
                passed.rgvarg = arguments.data();
            }
        }
        return typeInfo_->Invoke(static_cast<_Application*>(this), id, flags,
                                 params ? &passed : nullptr, result, exception, argError);
    }

    // ---- _Application
    STDMETHODIMP ConvImgVersASCII(BSTR sCheImg, BSTR sCheTxt, double iZoom, double dDeformeHauteur,
                                  BSTR sLesCaracteres, VARIANT_BOOL MontreProgression,
                                  VARIANT_BOOL* Resultat) override {
        if (!Resultat) return E_POINTER;
        *Resultat = VARIANT_FALSE;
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
        std::string text = utf8Of(*sTxt);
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
        if (!point) return E_POINTER;
        *point = nullptr;
        if (riid != DIID___Application) return CONNECT_E_NOCONNECTION;
        *point = &connectionPoint_;
        connectionPoint_.AddRef();
        return S_OK;
    }

private:
    // A script host (VBScript) passes a variable by reference as a
    // reference to its Variant. For a parameter by reference of another
    // type (GenerateurTexte's String and Byte), the variable takes that
    // type, as a Basic ByRef argument does, and the method gets a reference
    // to its value: what the method writes there reaches the variable.
    HRESULT bindVariablesByReference(DISPID id, const DISPPARAMS& params,
                                     std::vector<VARIANTARG>& arguments, UINT* argError) {
        TYPEATTR* attributes = nullptr;
        if (FAILED(typeInfo_->GetTypeAttr(&attributes))) return S_OK;
        const WORD functions = attributes->cFuncs;
        typeInfo_->ReleaseTypeAttr(attributes);
        for (WORD f = 0; f < functions; ++f) {
            FUNCDESC* function = nullptr;
            if (FAILED(typeInfo_->GetFuncDesc(f, &function))) continue;
            HRESULT result = S_OK;
            if (function->memid == id) {
                for (UINT k = 0; k < params.cArgs && SUCCEEDED(result); ++k) {
                    // Named arguments first, then the positional ones last to first.
                    const UINT named = params.cNamedArgs;
                    const LONG index = k < named && params.rgdispidNamedArgs
                                           ? params.rgdispidNamedArgs[k]
                                           : static_cast<LONG>(params.cArgs - 1 - k);
                    if (index < 0 || index >= function->cParams) continue;
                    const TYPEDESC& type = function->lprgelemdescParam[index].tdesc;
                    if (type.vt != VT_PTR || !type.lptdesc) continue;
                    const VARTYPE wanted = type.lptdesc->vt;
                    VARIANTARG& argument = arguments[k];
                    if (wanted == VT_VARIANT || V_VT(&argument) != (VT_BYREF | VT_VARIANT) ||
                        !V_VARIANTREF(&argument))
                        continue;
                    VARIANT* variable = V_VARIANTREF(&argument);
                    if (V_VT(variable) & VT_BYREF) continue;
                    result = ::VariantChangeType(variable, variable, 0, wanted);
                    if (FAILED(result)) {
                        if (argError) *argError = k;
                        result = DISP_E_TYPEMISMATCH;
                        break;
                    }
                    V_VT(&argument) = VT_BYREF | wanted;
                    // Every member of the Variant's value starts at one address.
                    V_BYREF(&argument) = &V_UI1(variable);
                }
            }
            typeInfo_->ReleaseFuncDesc(function);
            if (FAILED(result)) return result;
        }
        return S_OK;
    }

    struct Sink {
        DWORD cookie;
        IDispatch* dispatch;
    };

    // The connection point lives inside the object and shares its count.
    class Point final : public IConnectionPoint {
    public:
        explicit Point(ApplicationObject& owner) : owner_(owner) {}
        STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
            if (!object) return E_POINTER;
            *object = nullptr;
            if (riid != IID_IUnknown && riid != IID_IConnectionPoint) return E_NOINTERFACE;
            *object = static_cast<IConnectionPoint*>(this);
            AddRef();
            return S_OK;
        }
        STDMETHODIMP_(ULONG) AddRef() override { return owner_.AddRef(); }
        STDMETHODIMP_(ULONG) Release() override { return owner_.Release(); }
        STDMETHODIMP GetConnectionInterface(IID* iid) override {
            if (!iid) return E_POINTER;
            *iid = DIID___Application;
            return S_OK;
        }
        STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** container) override {
            if (!container) return E_POINTER;
            *container = &owner_;
            owner_.AddRef();
            return S_OK;
        }
        STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) override {
            if (!sink || !cookie) return E_POINTER;
            *cookie = 0;
            IDispatch* dispatch = nullptr;
            if (FAILED(sink->QueryInterface(DIID___Application,
                                            reinterpret_cast<void**>(&dispatch))) &&
                FAILED(sink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch))))
                return CONNECT_E_CANNOTCONNECT;
            try {
                owner_.sinks_.push_back({++owner_.lastCookie_, dispatch});
            } catch (const std::bad_alloc&) {
                dispatch->Release();
                return E_OUTOFMEMORY;
            }
            *cookie = owner_.lastCookie_;
            return S_OK;
        }
        STDMETHODIMP Unadvise(DWORD cookie) override {
            auto& sinks = owner_.sinks_;
            for (auto it = sinks.begin(); it != sinks.end(); ++it) {
                if (it->cookie != cookie) continue;
                IDispatch* dispatch = it->dispatch;
                sinks.erase(it);
                dispatch->Release();
                return S_OK;
            }
            return CONNECT_E_NOCONNECTION;
        }
        STDMETHODIMP EnumConnections(IEnumConnections** connections) override {
            if (connections) *connections = nullptr;
            return E_NOTIMPL;
        }

    private:
        ApplicationObject& owner_;
    };

    // Progression(PourcentageAccompli) to every connected sink, in the
    // order they connected, each handler run to its end before the next;
    // the value goes by reference (VT_R4 | VT_BYREF). A handler may call
    // Annule, or disconnect, meanwhile.
    void raiseProgression(float& value) {
        std::vector<IDispatch*> targets;
        targets.reserve(sinks_.size());
        for (const Sink& sink : sinks_) {
            sink.dispatch->AddRef();
            targets.push_back(sink.dispatch);
        }
        AddRef();
        for (IDispatch* target : targets) {
            VARIANTARG argument;
            ::VariantInit(&argument);
            V_VT(&argument) = VT_R4 | VT_BYREF;
            V_R4REF(&argument) = &value;
            DISPPARAMS params{&argument, nullptr, 1, 0};
            target->Invoke(1, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr,
                           nullptr, nullptr);
            target->Release();
        }
        Release();
    }

    std::atomic<ULONG> references_{1};
    ITypeInfo* typeInfo_ = nullptr;
    glw::Application application_;
    Point connectionPoint_{*this};
    std::vector<Sink> sinks_;
    DWORD lastCookie_ = 0;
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
