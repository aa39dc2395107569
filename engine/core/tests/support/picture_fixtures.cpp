/*
 * Decodes a picture file whole through the reader openPicture picks and, on Windows, writes
 * fixtures through the Windows Imaging Component encoders. loadPictureFile calls begin(0, 0),
 * sizes a white raster from the source, then reads one row of red, green, blue bytes at a time and
 * packs it as 0x00BBGGRR. writePicture picks an encoder by the path's ending, then creates the
 * factory, stream, encoder and frame in turn. It sets the size and a 24-bit BGR format, writes
 * padded rows, and commits the frame and then the encoder. Released releases each interface at the
 * end of its scope, and check turns a failed HRESULT into an exception naming the step.
 */
#include "picture_fixtures.h"

#include "core/picture_reader.h"

namespace glw::test {

glw::core::Raster loadPictureFile(const std::string& path) {
    auto source = glw::core::openPicture(path);
    source->begin(0, 0);
    // A size beyond the largest raster raises here, before any row is read.
    glw::core::Raster picture = glw::core::Raster::white(source->width(), source->height());
    glw::core::SourceRow rowStore(static_cast<size_t>(picture.width) * 3);
    uint8_t* row = rowStore.data();
    for (int y = 0; y < picture.height; ++y) {
        source->readRow(row);
        int32_t* out = picture.row(y);
        // Byte 0 of each pixel is red and goes to the low byte, so 10, 20, 30 packs to 0x1E140A.
        for (int x = 0; x < picture.width; ++x)
            out[x] = row[3 * x] | (row[3 * x + 1] << 8) | (row[3 * x + 2] << 16);
    }
    return picture;
}

} // namespace glw::test

#ifdef _WIN32

#include <objbase.h>
#include <stdexcept>
#include <wincodec.h>
#include <windows.h>

namespace glw::test {

namespace {

// Releases a COM interface at the end of its scope.
template <class T>
struct Released {
    // Filled by address as the out-parameter of each creation call. It stays null when that call
    // fails, so the destructor releases only what was made.
    T* p = nullptr;
    ~Released() {
        if (p) p->Release();
    }
    T* operator->() const { return p; }
};

// The HRESULT goes into the message as an unsigned decimal number.
void check(HRESULT hr, const std::string& path, const char* what) {
    if (FAILED(hr))
        throw std::runtime_error("cannot write fixture " + path + ": " + what + " failed (" +
                                 std::to_string(static_cast<unsigned long>(hr)) + ")");
}

bool endsWith(const std::string& s, const char* ending) {
    const std::string e(ending);
    // The size test comes first, so the offset s.size() - e.size() cannot wrap round.
    return s.size() >= e.size() && s.compare(s.size() - e.size(), e.size(), e) == 0;
}

} // namespace

// An unknown ending throws before any COM call is made.
void writePicture(const std::string& path, int width, int height,
                  const std::vector<int32_t>& colours) {
    GUID container;
    if (endsWith(path, ".png"))
        container = GUID_ContainerFormatPng;
    else if (endsWith(path, ".jpg"))
        container = GUID_ContainerFormatJpeg;
    else if (endsWith(path, ".bmp"))
        container = GUID_ContainerFormatBmp;
    else if (endsWith(path, ".tif"))
        container = GUID_ContainerFormatTiff;
    else
        throw std::runtime_error("no writer for fixture " + path);
    ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    Released<IWICImagingFactory> factory;
    check(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                             IID_IWICImagingFactory, reinterpret_cast<void**>(&factory.p)),
          path, "the factory");
    // With a length of -1, the count includes the terminating null, and the second call fills a
    // buffer of that size.
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide.data(), n);
    Released<IWICStream> stream;
    check(factory->CreateStream(&stream.p), path, "the stream");
    check(stream->InitializeFromFilename(wide.c_str(), GENERIC_WRITE), path, "opening");
    Released<IWICBitmapEncoder> encoder;
    check(factory->CreateEncoder(container, nullptr, &encoder.p), path, "the encoder");
    check(encoder->Initialize(stream.p, WICBitmapEncoderNoCache), path, "the encoder");
    Released<IWICBitmapFrameEncode> frame;
    Released<IPropertyBag2> options;
    check(encoder->CreateNewFrame(&frame.p, &options.p), path, "the frame");
    // An ImageQuality of 1.0 is the highest JPEG quality.
    if (container == GUID_ContainerFormatJpeg) {
        PROPBAG2 option{};
        option.pstrName = const_cast<wchar_t*>(L"ImageQuality");
        VARIANT quality;
        ::VariantInit(&quality);
        quality.vt = VT_R4;
        quality.fltVal = 1.0f;
        check(options->Write(1, &option, &quality), path, "the quality");
    }
    check(frame->Initialize(options.p), path, "the frame");
    check(frame->SetSize(static_cast<UINT>(width), static_cast<UINT>(height)), path, "the size");
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    // SetPixelFormat may replace the format with the nearest one the encoder supports, so the
    // format is checked after the call.
    check(frame->SetPixelFormat(&format), path, "the pixel format");
    if (format != GUID_WICPixelFormat24bppBGR)
        throw std::runtime_error("cannot write fixture " + path + " in 24-bit BGR");
    // Rows are padded to a multiple of 4 bytes: width 3 gives 9 bytes, rounded up to 12.
    const UINT stride = (static_cast<UINT>(width) * 3 + 3) & ~3u;
    std::vector<BYTE> rows(static_cast<size_t>(stride) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Colours are 0x00BBGGRR, and the BYTE casts below keep only the low 8 bits of each
            // shift.
            const auto c = static_cast<uint32_t>(colours[static_cast<size_t>(y) * width + x]);
            BYTE* p = &rows[static_cast<size_t>(y) * stride + 3 * x];
            p[0] = static_cast<BYTE>(c >> 16); // blue, green, red
            p[1] = static_cast<BYTE>(c >> 8);
            p[2] = static_cast<BYTE>(c);
        }
    check(frame->WritePixels(static_cast<UINT>(height), stride, static_cast<UINT>(rows.size()),
                             rows.data()),
          path, "the pixels");
    // The frame is committed before the encoder, whose commit finishes the file.
    check(frame->Commit(), path, "the frame");
    check(encoder->Commit(), path, "the file");
}

} // namespace glw::test

#endif
