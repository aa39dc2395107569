#include "dib.h"

#include "core/file_access.h"
#include "glw/errors.h"
#include "glw/messages.h"
#include "glw/output_file.h"
#include "glw/paths.h"
#include "video_messages.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace glw {

namespace {

// Closes the descriptor on every way out, the raised errors included.
struct FileDescriptor {
    int fd = -1;
    ~FileDescriptor() {
#ifdef _WIN32
        if (fd >= 0) ::_close(fd);
#else
        if (fd >= 0) ::close(fd);
#endif
    }
};

// The file opened for reading: a descriptor, or -1 with errno set (on
// Windows the UTF-8 path through its UTF-16 form, in binary: paths.h).
int openBitmapFile(const std::string& path) {
#ifdef _WIN32
    return openForReading(path);
#else
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
#endif
}

// Reads exactly n bytes at offset; a short read means the file changed
// under us and is reported as reading past its end.
void readAt(int fd, uint8_t* out, size_t n, int64_t offset) {
    while (n > 0) {
        const ssize_t got = core::readFileAt(fd, out, n, static_cast<uint64_t>(offset));
        if (got < 0) {
            if (errno == EINTR) continue;
            raiseError(errorNumberFromErrno(errno));
        }
        if (got == 0) raiseError(kInputPastEnd);
        out += got;
        n -= static_cast<size_t>(got);
        offset += got;
    }
}

void refuse(int icon, const char* what, const std::string& filename) {
    showMessage(icon, kButtonsOk, kVideoTitle, std::string(what) + "\r\n" + filename);
}

} // namespace

bool FileExists(const std::string& path) {
    return fileExists(path);
}

namespace {

// The pixel block's size of a packed DIB as the conversions take it (16
// bits a pixel or more, a block of at least one byte that `available`
// holds), or 0 for one they turn down.
size_t packedPixelBytes(const void* pDIB, size_t available, core::BitmapInfoHeader& header) {
    if (!pDIB || available < core::kInfoHeaderSize) return 0;
    header = core::decodeInfoHeader(static_cast<const uint8_t*>(pDIB));
    if (header.biBitCount < 16) return 0;
    const auto sizeImage = static_cast<int32_t>(header.biSizeImage);
    if (sizeImage < 1) return 0;
    if (static_cast<size_t>(sizeImage) > available - core::kInfoHeaderSize) return 0;
    return static_cast<size_t>(sizeImage);
}

core::BitmapFileHeader fileHeaderOf(size_t pixelBytes) {
    return core::BitmapFileHeader{core::kBitmapType, static_cast<uint32_t>(pixelBytes) + 54, 0, 0,
                                  54};
}

bool writeBitmapFile(const core::BitmapFileHeader& fileHeader, const uint8_t* info, size_t infoSize,
                     const uint8_t* pixels, size_t pixelSize, const std::string& filename,
                     std::string* why, OutputFile::Naming naming, OutputBatch* batch) {
    try {
        // An older file of that name is replaced only by a complete image.
        OutputFile file(filename, naming, batch);
        uint8_t header[core::kFileHeaderSize];
        core::encodeFileHeader(fileHeader, header);
        file.write(header, sizeof header);
        file.write(info, infoSize);
        file.write(pixels, pixelSize);
        file.commit();
        return true;
    } catch (const BasicError& e) {
        if (why) *why = e.what();
        return false;
    }
}

} // namespace

bool FDIBPointer::CreateFromPackedDIBPointer(const void* pDIB, size_t available) {
    const size_t sizeImage = packedPixelBytes(pDIB, available, infoHeader_);
    if (sizeImage == 0) return false;
    const auto* bytes = static_cast<const uint8_t*>(pDIB);
    pixelBytes_.assign(bytes + core::kInfoHeaderSize, bytes + core::kInfoHeaderSize + sizeImage);
    bitmapInfoBytes_.assign(bytes, bytes + core::kInfoHeaderSize);
    fileHeader_ = fileHeaderOf(sizeImage);
    return true;
}

bool FDIBPointer::WritePackedToFile(const void* pDIB, size_t available, const std::string& filename,
                                    std::string* why, OutputFile::Naming naming, bool* taken,
                                    OutputBatch* batch) {
    core::BitmapInfoHeader header;
    const size_t sizeImage = packedPixelBytes(pDIB, available, header);
    if (taken) *taken = sizeImage != 0;
    if (sizeImage == 0) return false;
    const auto* bytes = static_cast<const uint8_t*>(pDIB);
    return writeBitmapFile(fileHeaderOf(sizeImage), bytes, core::kInfoHeaderSize,
                           bytes + core::kInfoHeaderSize, sizeImage, filename, why, naming, batch);
}

bool FDIBPointer::WriteToFile(const std::string& filename, std::string* why,
                              OutputFile::Naming naming) const {
    return writeBitmapFile(fileHeader_, bitmapInfoBytes_.data(), bitmapInfoBytes_.size(),
                           pixelBytes_.data(), pixelBytes_.size(), filename, why, naming, nullptr);
}

bool cDIB::CreateFromFile(const std::string& filename) {
    if (!FileExists(filename)) {
        refuse(kIconCritical, "File does not exist:", filename);
        return false;
    }
    FileDescriptor file{openBitmapFile(filename)};
    if (file.fd < 0) {
        const int number = errorNumberFromErrno(errno);
        if (number == kPermissionDenied)
            refuse(kIconCritical, "File is locked - cannot access:", filename);
        else
            showMessage(kIconInformation, kButtonsOk, kVideoTitle, errorDescription(number));
        return false;
    }

    // From here on, failures of the file system are raised, not caught.
    const int64_t fileSize = core::fileSizeOf(file.fd);
    if (fileSize < 0) raiseError(errorNumberFromErrno(errno));

    // Bytes past the end read as zeros, so a file too short for "BM" is
    // simply not a bitmap.
    uint8_t head[core::kFileHeaderSize + core::kInfoHeaderSize] = {};
    readAt(file.fd, head, static_cast<size_t>(std::min<int64_t>(fileSize, sizeof head)), 0);
    core::BitmapFileHeader fh;
    fh.bfType = core::le16(head);
    fh.bfSize = core::le32(head + 2);
    fh.bfReserved1 = core::le16(head + 6);
    fh.bfReserved2 = core::le16(head + 8);
    fh.bfOffBits = core::le32(head + 10);
    if (fh.bfType != core::kBitmapType) {
        fileHeader_ = fh;
        refuse(kIconInformation, "File is not a supported bitmap format:", filename);
        return false;
    }

    // Headers that promise more than the file holds, or blocks of no size,
    // are refused before anything is allocated or read.
    core::BitmapInfoHeader ih = core::decodeInfoHeader(head + core::kFileHeaderSize);
    int64_t sizeImage = static_cast<int32_t>(ih.biSizeImage);
    if (ih.biSizeImage == 0) {
        // Sizes past 2 GB are refused below; the product must not overflow first.
        const int64_t row = core::dibRowLength(ih.biWidth, ih.biBitCount);
        const int64_t rows = std::abs(int64_t{ih.biHeight});
        sizeImage = row > 0 && row <= INT32_MAX && rows <= INT32_MAX / row ? row * rows : -1;
    }
    const int64_t offBits = fh.bfOffBits;
    if (fileSize < static_cast<int64_t>(core::kFileHeaderSize + core::kInfoHeaderSize) ||
        offBits < static_cast<int64_t>(core::kFileHeaderSize + core::kInfoHeaderSize) ||
        offBits > fileSize || sizeImage < 1 || sizeImage > INT32_MAX ||
        sizeImage > fileSize - offBits) {
        refuse(kIconInformation, kDamagedBitmap, filename);
        return false;
    }
    ih.biSizeImage = static_cast<uint32_t>(sizeImage);

    // Read into the blocks the object already owns: a folder of frames of
    // one size then costs no allocation per frame. A read failure leaves a
    // half-read image, as it ends the call with an error anyway.
    pixelBytes_.resize(static_cast<size_t>(sizeImage));
    readAt(file.fd, pixelBytes_.data(), pixelBytes_.size(), offBits);
    bitmapInfoBytes_.resize(static_cast<size_t>(offBits) - core::kFileHeaderSize);
    readAt(file.fd, bitmapInfoBytes_.data(), bitmapInfoBytes_.size(), core::kFileHeaderSize);
    fileHeader_ = fh;
    infoHeader_ = ih;
    return true;
}

} // namespace glw
