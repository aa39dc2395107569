// Video to bitmaps: every frame of an AVI file's first video stream becomes a
// 24-bit BMP file named by its index. The video module decodes; the engine
// checks the stream, writes the files and raises the events.
#include "avi_errors.h"
#include "dib.h"
#include "video.h"
#include "video_messages.h"
#include "video_module_client.h"

#include "glw/errors.h"
#include "glw/messages.h"
#include "glw/output_file.h"
#include "glw/paths.h"

#include <cstdio>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace glw {

std::string frameFileName(int64_t index) {
    char name[32];
    std::snprintf(name, sizeof name, "%08lld.bmp", static_cast<long long>(index));
    return name;
}

namespace {

// Bytes the user may still write in folder; -1 when the file system does not
// say (the writes then find out for themselves).
int64_t freeBytesIn(const std::string& folder) {
    struct statvfs fs {};
    if (::statvfs(folder.empty() ? "." : folder.c_str(), &fs) != 0) return -1;
    const unsigned __int128 bytes = static_cast<unsigned __int128>(fs.f_bavail) * fs.f_frsize;
    return bytes > INT64_MAX ? INT64_MAX : static_cast<int64_t>(bytes);
}

// Refuses frames that would not fit in the folder's free space: count
// frames of frameBytes each, said before the first is written.
bool roomFor(const std::string& folder, int64_t count, int64_t frameBytes) {
    const int64_t free = freeBytesIn(folder);
    if (free < 0 || count <= 0 || frameBytes <= 0) return true;
    const bool fits = count <= free / frameBytes;
    if (!fits)
        showMessage(kIconExclamation, kButtonsOk, kVideoTitle,
                    std::string(kNoRoomForFrames) + " « " + folder +
                        " » : " + std::to_string(count) +
                        (count > 1 ? " images de " : " image de ") + std::to_string(frameBytes) +
                        " octets demandent " + std::to_string(count * frameBytes) +
                        " octets, il n'y en a que " + std::to_string(free) + " de libres.");
    return fits;
}

} // namespace

bool Video::Avi2Bmp(const std::string& sFichierAVI, const std::string& sRepPourBMP) {
    AnnulationDemandee = false;
    bool result = true;
    const std::string dossier = withFinalSlash(sRepPourBMP);

    int32_t outcome = 0;
    // Only an ordinary file is read: a named pipe would hang the open.
    struct stat source {};
    if (::stat(sFichierAVI.c_str(), &source) == 0 && !S_ISREG(source.st_mode))
        outcome = av::kAviErrFileOpen;
    if (outcome == 0) {
        ModuleAviReader avi;
        glw_video_stream stream{};
        outcome = avi.open(sFichierAVI, stream);
        const int64_t longueur = outcome == 0 ? stream.length : 0;
        if (outcome == 0 && longueur < 0) outcome = av::kAviErrFileRead;
        if (outcome == 0) {
            // The requested format: 24 bits, bottom-up, rows of whole words.
            const int64_t width = stream.width, height = stream.height;
            const int64_t stride = (width * 3 + 3) & ~int64_t{3};
            const auto fileBytes = static_cast<int64_t>(source.st_size);
            if (width > 0 && height > 0 &&
                width * height > glw_video_backed_frame_pixels(fileBytes)) {
                // A few header bytes can declare frames of gigabytes, and a
                // few hundred bytes of blank frames too: refused before the
                // frame or the decoder takes any memory.
                const bool tooLargeForAny = width * height > GLW_VIDEO_MAX_FRAME_PIXELS;
                showMessage(kIconInformation, kButtonsOk, kVideoTitle,
                            std::string(kFrameTooLarge) + " " + std::to_string(width) + " x " +
                                std::to_string(height) + " pixels" +
                                (tooLargeForAny ? std::string()
                                                : " pour un fichier de " +
                                                      std::to_string(fileBytes) + " octets") +
                                "\r\n" + sFichierAVI);
                result = false;
            } else if (width <= 0 || height <= 0 || stride > INT32_MAX ||
                       height > INT32_MAX / stride || !avi.openDecoder()) {
                showMessage(kIconInformation, kButtonsOk, kVideoTitle, kNoDecoder);
                result = false;
            } else if (!roomFor(
                           dossier, longueur,
                           static_cast<int64_t>(core::kFileHeaderSize + core::kInfoHeaderSize) +
                               stride * height)) {
                // The frames the header announces must all fit: files
                // already there stay as they are.
                result = false;
            } else {
                size_t size = 0;
                int64_t i = 0;
                int64_t given = 0;
                // The frames take their names together at the end, with one
                // sync for all of them; those written before a cancel or a
                // failure are kept, as they are when the run stops anywhere.
                OutputBatch frames;
                const auto publishFrames = [&] {
                    try {
                        frames.publish();
                    } catch (const BasicError& e) {
                        showMessage(kIconCritical, kButtonsOk, kVideoTitle,
                                    std::string(kFrameNotWritten) + "\r\n" + e.what());
                        result = false;
                    }
                };
                try {
                    while (const uint8_t* packed = avi.next(size, i)) {
                        // Past the count announced, each frame is measured as it
                        // comes.
                        if (++given > longueur &&
                            !roomFor(dossier, 1,
                                     static_cast<int64_t>(core::kFileHeaderSize + size))) {
                            result = false;
                            break;
                        }
                        const std::string nom = dossier + frameFileName(i);
                        // A frame never takes the place of the video it comes from.
                        refuseSameFile(sFichierAVI, nom);
                        std::string why;
                        bool taken = false;
                        // Written from the reader's frame as it lies; the frame's
                        // name is ours: a link planted there is refused, never
                        // written through.
                        if (!FDIBPointer::WritePackedToFile(packed, size, nom, &why,
                                                            OutputFile::Naming::Program, &taken,
                                                            &frames)) {
                            if (!taken) continue;
                            showMessage(kIconCritical, kButtonsOk, kVideoTitle,
                                        std::string(kFrameNotWritten) + "\r\n" + why);
                            result = false;
                            break;
                        }
                        float pourcentage = static_cast<float>(static_cast<double>(i + 1) * 100.0 /
                                                               static_cast<double>(longueur));
                        raiseProgressionAVI2BMP(pourcentage);
                        if (AnnulationDemandee) {
                            result = false;
                            break;
                        }
                    }
                } catch (...) {
                    publishFrames();
                    throw;
                }
                publishFrames();
            }
        }
    }
    if (outcome != 0) {
        showMessage(kIconInformation, kButtonsOk, kVideoTitle,
                    std::string(kAviUnreadable) + "\r\n" + sFichierAVI);
        result = false;
    }
    return result;
}

} // namespace glw
