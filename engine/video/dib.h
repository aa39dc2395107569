// The in-memory bitmap the video conversions move between BMP files and
// video frames: the two BMP headers plus the information block (header,
// colour table or masks) and the pixel block, both as raw bytes.
#pragma once

#include "core/bitmap_header.h"

#include "glw/output_file.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace glw {

// What FDIBPointer holds and does; cDIB adds loading from a file and the
// read-only properties.
class FDIBPointer {
public:
    // Takes over a packed DIB (a 40-byte information header immediately
    // followed by the pixels). `available` is the number of bytes readable
    // at pDIB: a DIB whose image size runs past it is turned down.
    bool CreateFromPackedDIBPointer(const void* pDIB, size_t available);
    // Writes the image as a BMP file, replacing any older file of that name
    // whole, and only by a complete image. False when the file cannot be
    // written, with the reason (naming the file) in why. A name the program
    // made (Naming::Program) is never followed where it is a link.
    bool WriteToFile(const std::string& filename, std::string* why = nullptr,
                     OutputFile::Naming naming = OutputFile::Naming::User) const;
    // Writes a packed DIB as CreateFromPackedDIBPointer would take it
    // straight from where it lies, without a copy of its pixels (a frame
    // may be hundreds of megabytes). *taken (when given) says whether the
    // DIB was one to write at all; false also when the file cannot be
    // written, with the reason in why. With a batch, the file takes its
    // name when the batch is published.
    static bool WritePackedToFile(const void* pDIB, size_t available, const std::string& filename,
                                  std::string* why, OutputFile::Naming naming,
                                  bool* taken = nullptr, OutputBatch* batch = nullptr);

    const core::BitmapFileHeader& fileHeader() const { return fileHeader_; }
    const core::BitmapInfoHeader& infoHeader() const { return infoHeader_; }
    const std::vector<uint8_t>& BitmapInfoBytes() const { return bitmapInfoBytes_; }
    const std::vector<uint8_t>& PixelBytes() const { return pixelBytes_; }

protected:
    core::BitmapFileHeader fileHeader_;
    core::BitmapInfoHeader infoHeader_;
    std::vector<uint8_t> bitmapInfoBytes_;
    std::vector<uint8_t> pixelBytes_;
};

class cDIB : public FDIBPointer {
public:
    // Loads a BMP file. On refusal it shows why (title "GLW") and returns
    // false, keeping the image it held. Read failures after the headers
    // were accepted raise a BasicError.
    bool CreateFromFile(const std::string& filename);

    int32_t FileType() const { return fileHeader_.bfType; }
    int32_t SizeFileHeader() const { return static_cast<int32_t>(fileHeader_.bfSize); }
    int32_t BitOffset() const { return static_cast<int32_t>(fileHeader_.bfOffBits); }
    int32_t SizeInfoHeader() const { return static_cast<int32_t>(infoHeader_.biSize); }
    int32_t Width() const { return infoHeader_.biWidth; }
    int32_t Height() const { return infoHeader_.biHeight; }
    int32_t Planes() const { return static_cast<int16_t>(infoHeader_.biPlanes); }
    int32_t BitCount() const { return static_cast<int16_t>(infoHeader_.biBitCount); }
    int32_t SizeImage() const { return static_cast<int32_t>(infoHeader_.biSizeImage); }
    const uint8_t* PointerToBits() const { return pixelBytes_.data(); }
    const uint8_t* PointerToBitmapInfo() const { return bitmapInfoBytes_.data(); }
    int32_t SizeBitmapInfo() const { return static_cast<int32_t>(bitmapInfoBytes_.size()); }
};

// The file system knows the file's length: an ordinary file that exists.
bool FileExists(const std::string& path);

} // namespace glw
