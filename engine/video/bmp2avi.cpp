// Bitmaps to video: every BMP file of a folder becomes one frame of an AVI.
#include "avi_errors.h"
#include "compression.h"
#include "dib.h"
#include "dib_true_colour.h"
#include "video.h"
#include "video_messages.h"
#include "video_module_client.h"

#include "glw/errors.h"
#include "glw/messages.h"
#include "glw/output_file.h"
#include "glw/paths.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <mutex>

#ifdef _WIN32
#include "glw/windows_files.h"

#include <windows.h>
#else
#include <dirent.h>
#include <sys/stat.h>
#endif

namespace glw {

namespace {

std::mutex chooserMutex;
CompressionChooser& currentChooser() {
    static CompressionChooser chooser;
    return chooser;
}

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// The bitmap as the writer gets it: 1- and 4-bit and RLE pictures expanded
// to 24 bits (into expanded), any other as it stands.
// Whether the bytes a bitmap was read from can back its size as a frame:
// an RLE picture of a few hundred kilobytes may declare tens of megapixels,
// which the writer's encoder would take gigabytes for, as the video readers
// refuse for a video file.
bool backedFrame(const cDIB& dib) {
    const int64_t pixels = int64_t{dib.Width()} * std::abs(int64_t{dib.Height()});
    const auto bytes = static_cast<int64_t>(core::kFileHeaderSize + dib.BitmapInfoBytes().size() +
                                            dib.PixelBytes().size());
    return pixels <= glw_video_backed_frame_pixels(bytes);
}

const FDIBPointer& asFrame(const cDIB& dib, FDIBPointer& expanded) {
    if (expandToTrueColour(dib, expanded)) return expanded;
    return dib;
}

// The compression of the stream being written: the host's chooser; with
// none installed, on Windows the platform's own dialog on that stream,
// owned by the host's window, elsewhere the options as they stand.
int chooseFor(ModuleAviWriter& avi, int32_t ownerWindow, CompressionOptions& options) {
#ifdef _WIN32
    bool hostChooses = false;
    {
        std::lock_guard lock(chooserMutex);
        hostChooses = static_cast<bool>(currentChooser());
    }
    if (!hostChooses) return avi.chooseByPlatformDialog(ownerWindow, options);
#else
    (void)avi;
#endif
    return chooseCompression(ownerWindow, options);
}

} // namespace

const std::vector<VideoCodec>& videoCodecs() {
    static const std::vector<VideoCodec> list = [] {
        int32_t count = 0;
        const glw_video_codec* codecs = videoModule().codecs(&count);
        std::vector<VideoCodec> out;
        for (int32_t i = 0; codecs && i < count; ++i)
            out.push_back({codecs[i].name, codecs[i].label, codecs[i].usesQuality != 0,
                           codecs[i].usesKeyFrames != 0, codecs[i].usesDataRate != 0});
        return out;
    }();
    return list;
}

const VideoCodec* findVideoCodec(const std::string& name) {
    for (const auto& c : videoCodecs())
        if (c.name == name) return &c;
    return nullptr;
}

void setCompressionChooser(CompressionChooser chooser) {
    std::lock_guard lock(chooserMutex);
    currentChooser() = std::move(chooser);
}

int chooseCompression(int32_t ownerWindow, CompressionOptions& options) {
    CompressionChooser chooser;
    {
        std::lock_guard lock(chooserMutex);
        chooser = currentChooser();
    }
    if (!chooser) return 1;
    return chooser(ownerWindow, videoCodecs(), options);
}

int videoFrameRate(int iFPS) {
    if (iFPS >= 1 && iFPS <= 30) return iFPS;
    if (iFPS >= 31 && iFPS <= 50) return 30;
    return 24;
}

std::vector<std::string> listBitmapFiles(const std::string& folder) {
    std::vector<std::string> names;
#ifdef _WIN32
    // The folder's ordinary files (hidden and system files and folders are
    // not listed), through the wide calls on the UTF-8 names.
    WIN32_FIND_DATAW found{};
    const std::wstring pattern = widePath((folder.empty() ? std::string(".\\") : folder) + "*");
    const HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                             FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        constexpr DWORD kNotListed = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN |
                                     FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DEVICE;
        if (found.dwFileAttributes & kNotListed) continue;
        const std::string name = utf8FromWide(found.cFileName, ::wcslen(found.cFileName));
        if (name.size() < 5 || upper(std::string_view(name).substr(name.size() - 4)) != ".BMP")
            continue;
        names.push_back(name);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
#else
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.empty() ? "." : folder.c_str()),
                                            &::closedir);
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name.empty() || name[0] == '.' || name.size() < 5) continue;
        if (upper(name.substr(name.size() - 4)) != ".BMP") continue;
        struct stat st {};
        const std::string path = folder + std::string(name);
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        names.emplace_back(name);
    }
#endif
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const std::string ua = upper(a), ub = upper(b);
        return ua != ub ? ua < ub : a < b;
    });
    return names;
}

bool Video::Bmp2Avi(int32_t& FormhWnd, const std::string& sCheminPremierBMP,
                    const std::string& sCheminDestAVI, int16_t iFPS) {
    const std::string premier = sCheminPremierBMP;
    AnnulationDemandee = false;
    bool result = true;

    // A bare file name lies in the current folder.
    std::string dossier = folderOfPath(premier);
    if (dossier.empty()) dossier = "./";

    // The video must not be written over a bitmap it is made of.
    const std::vector<std::string> listing = listBitmapFiles(dossier);
    refuseSameFile(premier, sCheminDestAVI);
    for (const auto& name : listing)
        refuseSameFile(dossier + name, sCheminDestAVI);

    // The first bitmap is checked before the video is opened: a bitmap that
    // cannot be loaded leaves an older video of that name as it was.
    cDIB dib;
    if (!dib.CreateFromFile(premier)) {
        showMessage(kIconExclamation, kButtonsOk, kVideoTitle, kImageNotLoaded);
        return false;
    }
    if (!backedFrame(dib)) {
        showMessage(kIconInformation, kButtonsOk, kVideoTitle,
                    std::string(kFrameTooLarge) + " " + std::to_string(dib.Width()) + " x " +
                        std::to_string(std::abs(int64_t{dib.Height()})) +
                        " pixels pour un fichier de " +
                        std::to_string(core::kFileHeaderSize + dib.BitmapInfoBytes().size() +
                                       dib.PixelBytes().size()) +
                        " octets\r\n" + premier);
        return false;
    }

    // The video goes to a new file that replaces an older one only once it
    // is complete (or, for a name that was free, holds the frames written
    // before a cancel or a failure).
    std::unique_ptr<OutputFile> output;
    std::string openFailure;
    try {
        output = std::make_unique<OutputFile>(sCheminDestAVI);
    } catch (const BasicError& e) {
        openFailure = e.what();
    }

    int32_t outcome = av::kAviErrFileOpen;
    int32_t compteur = 0;
    if (output) {
        ModuleAviWriter avi;
        outcome = avi.open(output->path());
        if (outcome == 0) {
            const int rate = videoFrameRate(iFPS);
            CompressionOptions options;
            int32_t step = avi.createStream(dib.Width(), dib.Height(), rate);
            bool chosen = false;
            if (step == 0) {
                const int answer = chooseFor(avi, FormhWnd, options);
                chosen = answer == 1;
                if (answer != 1) step = answer;
                // Cancelling the dialog writes no video: that is not a success.
                if (answer == 0) result = false;
            }
            if (chosen) step = avi.makeCompressedStream(options);
            FDIBPointer expanded;
            if (chosen && step == 0) step = avi.setFormat(asFrame(dib, expanded));
            for (size_t next = 0; chosen && step == 0 && next < listing.size();) {
                ++compteur;
                dib.CreateFromFile(dossier + listing[next]);
                step = backedFrame(dib) ? avi.write(compteur, asFrame(dib, expanded))
                                        : av::kAviErrBadFormat;
                if (step != 0) break;
                ++next;
                raiseProgressionBMP2AVI(compteur);
                if (AnnulationDemandee) {
                    result = false;
                    break;
                }
            }
            outcome = step;
        }
        // The frames already written make a complete file whatever happened.
        const int32_t closing = avi.release();
        if (outcome == 0) outcome = closing;
        const bool complete = outcome == 0 && result;
        const bool partial = compteur > 0 && !output->replacesExisting();
        if (complete || partial || output->writesThrough()) {
            try {
                output->commit();
            } catch (const BasicError& e) {
                openFailure = e.what();
                if (outcome == 0) outcome = av::kAviErrFileOpen;
            }
        }
        output.reset();
    }
    if (outcome != 0) {
        if (outcome == av::kAviErrBadFormat || outcome == av::kAviErrInternal)
            showMessage(kIconInformation, kButtonsOk, kVideoTitle, kFormatRefused);
        else
            showMessage(kIconInformation, kButtonsOk, kVideoTitle,
                        openFailure.empty()
                            ? std::string(kAviCreationFailed)
                            : std::string(kAviCreationFailed) + "\r\n" + openFailure);
        result = false;
    }
    return result;
}

} // namespace glw
