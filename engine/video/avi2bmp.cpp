// Video to bitmaps: every frame of a video's first video stream becomes a
// 24-bit BMP file. An AVI file is read by the AVI reader, its frames named by
// their index in the stream; any other video the module reads (MP4, MKV,
// WebM, MOV ...) by the media reader, its frames numbered from 0 in the order
// they are shown. The video module decodes; the engine checks the stream,
// writes the files and raises the events.
#include "avi_errors.h"
#include "dib.h"
#include "video.h"
#include "video_messages.h"
#include "video_module_client.h"

#include "glw/errors.h"
#include "glw/messages.h"
#include "glw/output_file.h"
#include "glw/paths.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#ifdef _WIN32
#include "glw/windows_files.h"

#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#endif

namespace glw {

std::string frameFileName(int64_t index) {
    char name[32];
    std::snprintf(name, sizeof name, "%08lld.bmp", static_cast<long long>(index));
    return name;
}

namespace {

// Bytes the user may still write in folder; -1 when the file system does not
// say (the writes then find out for themselves).
#ifdef _WIN32
int64_t freeBytesIn(const std::string& folder) {
    ULARGE_INTEGER available{};
    const std::wstring wide = widePath(folder.empty() ? std::string(".") : folder);
    if (!::GetDiskFreeSpaceExW(wide.c_str(), &available, nullptr, nullptr)) return -1;
    return available.QuadPart > static_cast<ULONGLONG>(INT64_MAX)
               ? INT64_MAX
               : static_cast<int64_t>(available.QuadPart);
}
#else
int64_t freeBytesIn(const std::string& folder) {
    struct statvfs fs {};
    if (::statvfs(folder.empty() ? "." : folder.c_str(), &fs) != 0) return -1;
    const unsigned __int128 bytes = static_cast<unsigned __int128>(fs.f_bavail) * fs.f_frsize;
    return bytes > INT64_MAX ? INT64_MAX : static_cast<int64_t>(bytes);
}
#endif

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

// The box of a file nothing reads: its path, then why on a line of its own
// (none for an AVI file the AVI reader turned down).
void showUnreadable(const std::string& path, const std::string& why = {}) {
    showMessage(kIconInformation, kButtonsOk, kVideoTitle,
                std::string(kAviUnreadable) + "\r\n" + path + (why.empty() ? "" : "\r\n" + why));
}

#ifndef _WIN32
// Why the media reader turned a file down, in the words of its answer.
std::string mediaReaderReason(int32_t outcome) {
    switch (outcome) {
    case av::kAviErrUnsupported:
        return "Il ne contient aucune piste vidéo.";
    case av::kAviErrNoCompressor:
        return "Aucun décodeur sur cette machine pour le codec de sa vidéo.";
    case av::kAviErrBadFormat:
        return "Ses images n'ont pas de taille utilisable (au plus 8192 x 8192 pixels).";
    default:
        return "Ce n'est pas une vidéo que Glyphwright sait lire (AVI, MP4, MKV, WebM, MOV...).";
    }
}
#endif

// The first bytes of a file (fewer when it is shorter).
#ifdef _WIN32
std::string headOf(const std::string& path) {
    const HANDLE file =
        ::CreateFileW(widePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    char head[12] = {};
    DWORD got = 0;
    if (!::ReadFile(file, head, sizeof head, &got, nullptr)) got = 0;
    ::CloseHandle(file);
    return std::string(head, got);
}
#else
std::string headOf(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return {};
    char head[12] = {};
    size_t got = 0;
    while (got < sizeof head) {
        const ssize_t n = ::read(fd, head + got, sizeof head - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    return std::string(head, got);
}
#endif

// An AVI file by its first bytes: "RIFF", its size, "AVI" (a first part, or
// a later one of an OpenDML file). Such a file is the AVI reader's alone.
bool isAviHead(const std::string& head) {
    return head.size() >= 12 && head.compare(0, 4, "RIFF") == 0 && head.compare(8, 3, "AVI") == 0;
}

// A still picture by its first bytes (bitmap, PNG, JPEG, TIFF, WebP, QOI,
// PNM), which the media reader would give as one frame: not a video to cut.
// An animated GIF is one.
bool isStillPictureHead(const std::string& head) {
    const auto starts = [&](std::string_view magic) {
        return head.size() >= magic.size() && head.compare(0, magic.size(), magic) == 0;
    };
    if (starts("BM") || starts("\x89PNG") || starts("\xFF\xD8\xFF") ||
        starts(std::string_view("II*\0", 4)) || starts(std::string_view("MM\0*", 4)) ||
        starts("qoif"))
        return true;
    if (head.size() >= 12 && starts("RIFF") && head.compare(8, 4, "WEBP") == 0) return true;
    return head.size() >= 3 && head[0] == 'P' && head[1] >= '1' && head[1] <= '7' &&
           (head[2] == '\n' || head[2] == ' ' || head[2] == '\r' || head[2] == '\t');
}

// The frames of one run as they are written: each under the program's own
// name in the folder, all taking their names together at the end with one
// sync for all of them. Those written before a cancel or a failure are kept.
class FrameFiles {
public:
    FrameFiles(Video& video, const std::string& source, const std::string& folder)
        : video_(video), source_(source), folder_(folder) {}

    // Writes the packed DIB as the frame of that index, then raises the
    // progress; false when the run stops there (a failure, or a cancel).
    // A DIB the writer turns down is passed over.
    bool put(const uint8_t* packed, size_t size, int64_t index, float percent) {
        const std::string name = folder_ + frameFileName(index);
        // A frame never takes the place of the video it comes from.
        refuseSameFile(source_, name);
        std::string why;
        bool taken = false;
        // Written from the frame as it lies; the frame's name is ours: a
        // link planted there is refused, never written through.
        if (!FDIBPointer::WritePackedToFile(packed, size, name, &why, OutputFile::Naming::Program,
                                            &taken, &batch_)) {
            if (!taken) return true;
            showMessage(kIconCritical, kButtonsOk, kVideoTitle,
                        std::string(kFrameNotWritten) + "\r\n" + why);
            return false;
        }
        video_.raiseProgressionAVI2BMP(percent);
        return !video_.annulationDemandee();
    }
    // The frames written take their names; false (and a box) on a failure.
    bool publish() {
        try {
            batch_.publish();
        } catch (const BasicError& e) {
            showMessage(kIconCritical, kButtonsOk, kVideoTitle,
                        std::string(kFrameNotWritten) + "\r\n" + e.what());
            return false;
        }
        return true;
    }
    const std::string& folder() const { return folder_; }

private:
    Video& video_;
    const std::string& source_;
    const std::string folder_;
    OutputBatch batch_;
};

// Runs body (which writes into files) and publishes the frames it wrote,
// also when it throws: the result of body, false when publishing failed.
template <class Body>
bool publishingAfter(FrameFiles& files, Body&& body) {
    bool result = false;
    try {
        result = body();
    } catch (...) {
        files.publish();
        throw;
    }
    return files.publish() && result;
}

#ifndef _WIN32
// A frame of width x height as a packed 24-bit DIB: its header, then rows of
// whole words, bottom row first.
std::unique_ptr<uint8_t[]> packedFrame(int32_t width, int32_t height, size_t& size) {
    const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
    size = core::kInfoHeaderSize + stride * static_cast<size_t>(height);
    std::unique_ptr<uint8_t[]> packed(new uint8_t[size]());
    core::encodeInfoHeader(core::infoHeader24(width, height), packed.get());
    return packed;
}

// Any video but an AVI file: the media reader's frames, in the order they
// are shown, numbered from 0. True when every frame was written.
bool mediaToFrames(const std::string& path, int64_t fileBytes, FrameFiles& files) {
    ModuleMediaReader reader;
    glw_media_info info{};
    if (const int32_t outcome = reader.open(path, info)) {
        showUnreadable(path, mediaReaderReason(outcome));
        return false;
    }
    const int64_t width = info.width, height = info.height;
    if (width * height > glw_video_backed_frame_pixels(fileBytes)) {
        // A small file may declare frames its decoder would hold gigabytes for.
        showUnreadable(path, "Ses images sont trop grandes : " + std::to_string(width) + " x " +
                                 std::to_string(height) + " pixels pour un fichier de " +
                                 std::to_string(fileBytes) + " octets.");
        return false;
    }
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    size_t size = 0;
    const auto packed = packedFrame(info.width, info.height, size);
    const size_t stride = (size - core::kInfoHeaderSize) / static_cast<size_t>(height);
    const auto frameBytes = static_cast<int64_t>(core::kFileHeaderSize + size);
    // The count a header announces must fit whole; a guessed count (from
    // the duration) may be wrong both ways, so frames are then measured as
    // they come, as are those past an announced count.
    const int64_t announced = info.framesAnnounced ? info.frames : 0;
    if (!roomFor(files.folder(), announced, frameBytes)) return false;
    const std::unique_ptr<uint8_t[]> rows(new uint8_t[stride * static_cast<size_t>(height)]);
    return publishingAfter(files, [&] {
        int64_t written = 0;
        for (;;) {
            bool got = false;
            if (reader.next(rows.get(), static_cast<int32_t>(stride), got) != 0 || !got) break;
            if (written >= announced && !roomFor(files.folder(), 1, frameBytes)) return false;
            // Top row first from the reader, bottom row first in the file.
            for (int64_t y = 0; y < height; ++y)
                std::memcpy(packed.get() + core::kInfoHeaderSize +
                                static_cast<size_t>(height - 1 - y) * stride,
                            rows.get() + static_cast<size_t>(y) * stride, rowBytes);
            ++written;
            // A count guessed from the duration is an estimate: the share
            // never goes past the whole.
            const float percent =
                info.frames > 0
                    ? static_cast<float>(std::min(100.0, static_cast<double>(written) * 100.0 /
                                                             static_cast<double>(info.frames)))
                    : 0.0f;
            if (!files.put(packed.get(), size, written - 1, percent)) return false;
        }
        if (written == 0) {
            showUnreadable(path, "Aucune de ses images n'a pu être décodée.");
            return false;
        }
        return true;
    });
}
#endif

// An AVI file: the AVI reader's frames of the range its header announces,
// named by their index in the stream. True when every frame was written.
bool aviToFrames(const std::string& path, int64_t fileBytes, FrameFiles& files) {
    ModuleAviReader avi;
    glw_video_stream stream{};
    int32_t outcome = avi.open(path, stream);
    const int64_t longueur = outcome == 0 ? stream.length : 0;
    if (outcome == 0 && longueur < 0) outcome = av::kAviErrFileRead;
    if (outcome != 0) {
        showUnreadable(path);
        return false;
    }
    // The requested format: 24 bits, bottom-up, rows of whole words.
    const int64_t width = stream.width, height = stream.height;
    const int64_t stride = (width * 3 + 3) & ~int64_t{3};
    if (width > 0 && height > 0 && width * height > glw_video_backed_frame_pixels(fileBytes)) {
        // A few header bytes can declare frames of gigabytes, and a few
        // hundred bytes of blank frames too: refused before the frame or the
        // decoder takes any memory.
        const bool tooLargeForAny = width * height > GLW_VIDEO_MAX_FRAME_PIXELS;
        showMessage(kIconInformation, kButtonsOk, kVideoTitle,
                    std::string(kFrameTooLarge) + " " + std::to_string(width) + " x " +
                        std::to_string(height) + " pixels" +
                        (tooLargeForAny
                             ? std::string()
                             : " pour un fichier de " + std::to_string(fileBytes) + " octets") +
                        "\r\n" + path);
        return false;
    }
    if (width <= 0 || height <= 0 || stride > INT32_MAX || height > INT32_MAX / stride ||
        !avi.openDecoder()) {
        showMessage(kIconInformation, kButtonsOk, kVideoTitle, kNoDecoder);
        return false;
    }
    // The frames the header announces must all fit: files already there
    // stay as they are.
    if (!roomFor(files.folder(), longueur,
                 static_cast<int64_t>(core::kFileHeaderSize + core::kInfoHeaderSize) +
                     stride * height))
        return false;
    return publishingAfter(files, [&] {
        size_t size = 0;
        int64_t i = 0;
        int64_t given = 0;
        while (const uint8_t* packed = avi.next(size, i)) {
            // Past the count announced, each frame is measured as it comes.
            if (++given > longueur &&
                !roomFor(files.folder(), 1, static_cast<int64_t>(core::kFileHeaderSize + size)))
                return false;
            const auto percent = static_cast<float>(static_cast<double>(i + 1) * 100.0 /
                                                    static_cast<double>(longueur));
            if (!files.put(packed, size, i, percent)) return false;
        }
        return true;
    });
}

} // namespace

bool Video::Avi2Bmp(const std::string& sFichierAVI, const std::string& sRepPourBMP) {
    AnnulationDemandee = false;
    // Without the video module nothing is read: its reason comes first,
    // whatever the file.
    videoModule();
    FrameFiles files(*this, sFichierAVI, withFinalSlash(sRepPourBMP));
#ifdef _WIN32
    WIN32_FILE_ATTRIBUTE_DATA source{};
    if (!::GetFileAttributesExW(widePath(sFichierAVI).c_str(), GetFileExInfoStandard, &source)) {
        const DWORD error = ::GetLastError();
        showUnreadable(sFichierAVI, error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                                        ? "Le fichier n'existe pas."
                                        : "Le fichier ne peut pas être lu.");
        return false;
    }
    if (source.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) {
        showUnreadable(sFichierAVI, source.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY
                                        ? "C'est un dossier, pas une vidéo."
                                        : "Ce n'est pas un fichier ordinaire.");
        return false;
    }
    // A link's attributes give its own size: the file it reaches counts.
    const auto fileBytes = static_cast<int64_t>(reachedFileSize(widePath(sFichierAVI)));
    if (fileBytes < 0) {
        showUnreadable(sFichierAVI, "Le fichier ne peut pas être lu.");
        return false;
    }
#else
    struct stat source {};
    if (::stat(sFichierAVI.c_str(), &source) != 0) {
        showUnreadable(sFichierAVI, errno == ENOENT ? "Le fichier n'existe pas."
                                                    : "Le fichier ne peut pas être lu.");
        return false;
    }
    // Only an ordinary file is read: a named pipe would hang the open.
    if (!S_ISREG(source.st_mode)) {
        showUnreadable(sFichierAVI, S_ISDIR(source.st_mode) ? "C'est un dossier, pas une vidéo."
                                                            : "Ce n'est pas un fichier ordinaire.");
        return false;
    }
    const auto fileBytes = static_cast<int64_t>(source.st_size);
#endif
    if (fileBytes == 0) {
        showUnreadable(sFichierAVI, "Le fichier est vide.");
        return false;
    }
    const std::string head = headOf(sFichierAVI);
    if (isAviHead(head)) return aviToFrames(sFichierAVI, fileBytes, files);
    if (isStillPictureHead(head)) {
        showUnreadable(sFichierAVI, "C'est une image fixe, pas une vidéo.");
        return false;
    }
#ifdef _WIN32
    // Windows reads AVI files only (its AVIFile interface): anything else is
    // said to be no AVI, not a video without a video track.
    (void)fileBytes;
    showUnreadable(sFichierAVI, "Ce n'est pas un fichier AVI, la seule vidéo que Glyphwright lit "
                                "sous Windows.");
    return false;
#else
    return mediaToFrames(sFichierAVI, fileBytes, files);
#endif
}

} // namespace glw
