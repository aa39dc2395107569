// A C++ host of GLW.Application, as any Windows program would be one: the
// object created by its ProgID, progress events received through the
// connection point of __Application, Annule called from inside a handler,
// and the errors that reach the host read back through IErrorInfo.
#include "com_host_support.h"
#include "glw_h.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <ocidl.h>
#include <olectl.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

using glw::test::Bstr;
using glw::test::Connection;
using glw::test::createByProgId;
using glw::test::findConnectionPoint;
using glw::test::wide;

// The sink of __Application: counts Progression and keeps each value; on
// the event numbered cancelAt it calls Annule on the object.
class ProgressionSink final : public glw::test::EventSink {
public:
    ProgressionSink() : EventSink(DIID___Application) {}
    HRESULT onEvent(DISPID id, DISPPARAMS* params) override {
        if (id != 1 || !params || params->cArgs != 1 ||
            V_VT(&params->rgvarg[0]) != (VT_R4 | VT_BYREF)) {
            ++malformed;
            return DISP_E_MEMBERNOTFOUND;
        }
        values.push_back(*V_R4REF(&params->rgvarg[0]));
        // The handler may change the value; the engine never reads it back.
        *V_R4REF(&params->rgvarg[0]) = -1.0f;
        if (static_cast<int>(values.size()) == cancelAt && app) app->Annule();
        return S_OK;
    }

    std::vector<float> values;
    int malformed = 0;
    int cancelAt = 0;
    _Application* app = nullptr;
};

class ComHost : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(::CoInitialize(nullptr)));
        CLSID clsid{};
        ASSERT_EQ(createByProgId(L"GLW.Application", IID__Application,
                                 reinterpret_cast<void**>(&app), &clsid),
                  S_OK);
        ASSERT_TRUE(clsid == CLSID_Application);
        sink.app = app;
    }
    void TearDown() override {
        connection.release();
        if (app) app->Release();
        EXPECT_EQ(sink.references, 1u) << "the object keeps no sink once released";
        ::CoUninitialize();
    }
    void connect() {
        ASSERT_EQ(connection.advise(app, DIID___Application, &sink), S_OK);
        ASSERT_NE(connection.cookie, 0u);
    }
    // ConvImgVersASCII of the JPEG fixture (32 x 24) at zoom 1, every row
    // a line: the result, the HRESULT in hr.
    VARIANT_BOOL convert(HRESULT& hr, const std::string& textName) {
        Bstr picture(wide(GLW_JPEG_FIXTURE));
        Bstr text(wide(dir.file(textName)));
        Bstr ramp(L"");
        VARIANT_BOOL result = 12345;
        hr = app->ConvImgVersASCII(picture.value, text.value, 1.0, 1.0, ramp.value, VARIANT_TRUE,
                                   &result);
        return result;
    }

    glw::test::TempDir dir;
    _Application* app = nullptr;
    ProgressionSink sink;
    Connection connection;
};

TEST_F(ComHost, ProgressionIsRaisedOncePerRowInPercent) {
    connect();
    HRESULT hr = E_FAIL;
    EXPECT_EQ(convert(hr, "whole.txt"), VARIANT_TRUE);
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(sink.malformed, 0);
    ASSERT_EQ(sink.values.size(), 24u);
    // Row y of 24 done: y / 24 of the work, in percent, narrowed to Single.
    for (size_t y = 0; y < sink.values.size(); ++y)
        EXPECT_FLOAT_EQ(sink.values[y], static_cast<float>(y / 24.0 * 100.0)) << "row " << y;
    EXPECT_EQ(glw::test::readFile(dir.file("whole.txt")).size(), 24u * (32 + 2));
}

TEST_F(ComHost, AnnuleFromTheThirdEventStopsTheConversionWithFalse) {
    connect();
    sink.cancelAt = 3;
    HRESULT hr = E_FAIL;
    EXPECT_EQ(convert(hr, "cancelled.txt"), VARIANT_FALSE);
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(sink.values.size(), 3u);
    // A new file keeps the rows up to the one whose event cancelled.
    EXPECT_EQ(glw::test::readFile(dir.file("cancelled.txt")).size(), 3u * (32 + 2));
    // The next conversion starts with the flag cleared.
    sink.cancelAt = 0;
    sink.values.clear();
    EXPECT_EQ(convert(hr, "again.txt"), VARIANT_TRUE);
    EXPECT_EQ(sink.values.size(), 24u);
}

TEST_F(ComHost, AnnuleBeforeAConversionIsForgotten) {
    connect();
    ASSERT_EQ(app->Annule(), S_OK);
    HRESULT hr = E_FAIL;
    EXPECT_EQ(convert(hr, "after.txt"), VARIANT_TRUE);
    EXPECT_EQ(sink.values.size(), 24u);
}

TEST_F(ComHost, UnadvisedSinkHearsNothing) {
    connect();
    ASSERT_EQ(connection.point->Unadvise(connection.cookie), S_OK);
    EXPECT_EQ(connection.point->Unadvise(connection.cookie), CONNECT_E_NOCONNECTION);
    connection.cookie = 0;
    HRESULT hr = E_FAIL;
    EXPECT_EQ(convert(hr, "quiet.txt"), VARIANT_TRUE);
    EXPECT_TRUE(sink.values.empty());
}

TEST_F(ComHost, OnlyTheProgressionInterfaceConnects) {
    IConnectionPoint* other = nullptr;
    EXPECT_EQ(findConnectionPoint(app, IID_IDispatch, &other), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(other, nullptr);
}

// A failure that reaches the host: its classic number as the HRESULT
// (FACILITY_CONTROL, as Basic reads Err.Number) and its French description.
struct ErrorCase {
    const char* name;
    int number;
    const wchar_t* descriptionStart;
};

class ComHostErrors : public ComHost, public testing::WithParamInterface<ErrorCase> {
protected:
    HRESULT call(const std::string& name) {
        if (name == "missingText") {
            Bstr text(wide(dir.file("absent.txt")));
            Bstr picture(wide(dir.file("absent.bmp")));
            Bstr ramp(L"");
            VARIANT_BOOL result = 0;
            return app->ConvASCIIVersImg(text.value, picture.value, 1, 1.0, ramp.value,
                                         VARIANT_TRUE, &result);
        }
        // GenerateurTexte in a font that does not exist.
        BSTR text = ::SysAllocString(L"ABC");
        unsigned char font = 4;
        BSTR lettering = nullptr;
        const HRESULT hr = app->GenerateurTexte(&text, &font, &lettering);
        // The caller's text is lower-cased even so.
        EXPECT_STREQ(text, L"abc");
        ::SysFreeString(text);
        EXPECT_EQ(lettering, nullptr);
        return hr;
    }
};

TEST_P(ComHostErrors, ReachTheHostWithNumberAndDescription) {
    const ErrorCase& c = GetParam();
    ::SetErrorInfo(0, nullptr);
    const HRESULT hr = call(c.name);
    EXPECT_EQ(hr, MAKE_HRESULT(SEVERITY_ERROR, FACILITY_CONTROL, c.number));
    ISupportErrorInfo* supports = nullptr;
    ASSERT_EQ(app->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&supports)),
              S_OK);
    EXPECT_EQ(supports->InterfaceSupportsErrorInfo(IID__Application), S_OK);
    supports->Release();
    IErrorInfo* info = nullptr;
    ASSERT_EQ(::GetErrorInfo(0, &info), S_OK);
    ASSERT_NE(info, nullptr);
    BSTR description = nullptr, source = nullptr;
    EXPECT_EQ(info->GetDescription(&description), S_OK);
    EXPECT_EQ(info->GetSource(&source), S_OK);
    const std::wstring text = description ? description : L"";
    EXPECT_EQ(text.rfind(c.descriptionStart, 0), 0u) << std::string(text.begin(), text.end());
    EXPECT_STREQ(source, L"GLW.Application");
    ::SysFreeString(description);
    ::SysFreeString(source);
    info->Release();
}

INSTANTIATE_TEST_SUITE_P(Table, ComHostErrors,
                         testing::Values(ErrorCase{"missingText", 53, L"Fichier introuvable : "},
                                         ErrorCase{"fontOutOfRange", 9,
                                                   L"L'indice n'appartient pas"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
