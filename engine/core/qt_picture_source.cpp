// Every format the engine does not decode itself (ICO, XPM, PBM, ...),
// through Qt's image readers in a module of their own, loaded on first
// need: converting a JPEG or a PNG never pays for loading the Qt GUI
// library. The module reads a file by its path, or bytes in memory where
// they lie.
#include "picture_formats.h"
#include "picture_limits.h"
#include "qt_picture_module.h"

#include "glw/modules.h"

#include <cstring>
#include <string>

namespace glw::core {

namespace {

struct QtModule {
    glw_qtpicture_read_fn read = nullptr;
    glw_qtpicture_read_memory_fn readMemory = nullptr;
    glw_qtpicture_free_fn free = nullptr;
    std::string why;
};

const QtModule& qtModule() {
    static const QtModule module = [] {
        QtModule m;
        const std::string file =
            fileBesideModuleOf(reinterpret_cast<const void*>(&openQtPicture), "libglwqtpicture.so");
        void* handle = openModule(file, &m.why);
        if (!handle) {
            m.why = "lecteur d'images Qt introuvable : " + m.why;
            return m;
        }
        m.read =
            reinterpret_cast<glw_qtpicture_read_fn>(moduleSymbol(handle, "glw_qtpicture_read"));
        m.readMemory = reinterpret_cast<glw_qtpicture_read_memory_fn>(
            moduleSymbol(handle, "glw_qtpicture_read_memory"));
        m.free =
            reinterpret_cast<glw_qtpicture_free_fn>(moduleSymbol(handle, "glw_qtpicture_free"));
        if (!m.read || !m.readMemory || !m.free) {
            m.read = nullptr;
            m.why = "lecteur d'images Qt incomplet : " + file;
        }
        return m;
    }();
    return module;
}

class QtSource : public PictureSource {
public:
    QtSource(const PictureBytes& bytes, const std::string& path) {
        const QtModule& module = qtModule();
        if (!module.read) refusePicture(module.why);
        char why[256] = "";
        int32_t w = 0, h = 0;
        uint8_t* rgb = nullptr;
        const int failed = bytes.inMemory()
                               ? module.readMemory(bytes.memory().data(),
                                                   static_cast<int64_t>(bytes.memory().size()), &w,
                                                   &h, &rgb, why, sizeof why)
                               : module.read(path.c_str(), &w, &h, &rgb, why, sizeof why);
        if (failed != 0) refusePicture(why);
        pixels_.reset(rgb);
        free_ = module.free;
        pictureWidth_ = w;
        pictureHeight_ = h;
    }
    ~QtSource() override {
        if (free_) free_(pixels_.release());
    }
    void begin(int, int) override {
        width_ = pictureWidth_;
        height_ = pictureHeight_;
    }
    void readRow(uint8_t* rgb) override {
        const size_t n = static_cast<size_t>(width_) * 3;
        std::memcpy(rgb, pixels_.get() + n * row_++, n);
    }

private:
    struct NoDelete {
        void operator()(uint8_t*) const {}
    };
    std::unique_ptr<uint8_t, NoDelete> pixels_;
    glw_qtpicture_free_fn free_ = nullptr;
    int row_ = 0;
};

} // namespace

std::unique_ptr<PictureSource> openQtPicture(const PictureBytes& bytes, const std::string& path) {
    return std::make_unique<QtSource>(bytes, path);
}

} // namespace glw::core
