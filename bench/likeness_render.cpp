// A picture to text in one of the likeness styles of the engine's core:
// the picture is opened, scaled to the samples the style needs and each
// text row is written to standard output as UTF-8. The benchmark
// bench/likeness.py runs it beside the peer tools.
//
//   likeness_render PICTURE [--style ramp|dither|shape] [--width N]
//       [--deform H] [--ramp TEXT] [--dither fs|bayer] [--sort]
//       [--cell WxH] [--compare structure|ink] [--structure-blur S]
//       [--structure-constant K] [--blur S] [--ink-scale K]
//       [--brightness B] [--contrast C] [--gamma G] [--black N] [--white N]
//       [--auto-levels] [--clip F] [--invert] [--sharpen A]
#include "core/likeness_style.h"
#include "core/picture_reader.h"
#include "core/picture_scaler.h"
#include "video/glyph_masks.h"

#include "glw/cp1252.h"
#include "glw/errors.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace {

// Prints the reason to standard error and returns exit code 2, the code used for argument errors.
int usage(const char* why) {
    std::cerr << "likeness_render : " << why << "\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    using namespace glw::core;
    std::string picture;
    StyleOptions options;
    int columns = 100;
    double deform = 0.5; // rows per column of a square picture: cells twice as high as wide
    std::string ramp;
    bool cellGiven = false;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string a = argv[i];
            // Takes the argument after the option and moves i past it; when there is none, it
            // throws, and the catch below reports a usage error.
            const auto value = [&]() -> std::string {
                if (i + 1 >= argc) throw std::runtime_error("valeur manquante après " + a);
                return argv[++i];
            };
            if (a == "--style") {
                const std::string s = value();
                if (s == "ramp")
                    options.style = Style::Ramp;
                else if (s == "dither")
                    options.style = Style::Dither;
                else if (s == "shape")
                    options.style = Style::Shape;
                else
                    return usage("style inconnu (ramp, dither ou shape)");
            } else if (a == "--width")
                columns = std::stoi(value());
            else if (a == "--deform")
                deform = std::stod(value());
            else if (a == "--ramp")
                ramp = value();
            else if (a == "--dither") {
                const std::string d = value();
                // Any value other than bayer, including a misspelt one, selects Floyd–Steinberg.
                options.dither = d == "bayer" ? Dither::Bayer : Dither::FloydSteinberg;
            } else if (a == "--sort")
                options.sortByDensity = true;
            else if (a == "--cell") {
                const std::string c = value();
                // The value must read as two whole numbers joined by x: 8x16 sets a cell 8 wide
                // and 16 high.
                if (std::sscanf(c.c_str(), "%dx%d", &options.cellWidth, &options.cellHeight) != 2)
                    return usage("--cell attend LxH");
                cellGiven = true;
            } else if (a == "--compare") {
                const std::string c = value();
                if (c == "structure")
                    options.shape.compare = ShapeCompare::Structure;
                else if (c == "ink")
                    options.shape.compare = ShapeCompare::Ink;
                else
                    return usage("comparaison inconnue (structure ou ink)");
            } else if (a == "--structure-blur")
                options.shape.structureBlur = std::stof(value());
            else if (a == "--structure-grids")
                options.shape.structureGrids = std::stoi(value());
            else if (a == "--structure-constant")
                options.shape.structureConstant = std::stof(value());
            else if (a == "--blur")
                options.shape.blur = std::stof(value());
            else if (a == "--ink-scale")
                options.shape.inkScale = std::stof(value());
            else if (a == "--brightness")
                options.tone.brightness = std::stod(value());
            else if (a == "--contrast")
                options.tone.contrast = std::stod(value());
            else if (a == "--gamma")
                options.tone.gamma = std::stod(value());
            else if (a == "--black")
                options.tone.blackPoint = std::stoi(value());
            else if (a == "--white")
                options.tone.whitePoint = std::stoi(value());
            else if (a == "--auto-levels")
                options.tone.autoLevels = true;
            else if (a == "--clip")
                options.tone.autoLevelsClip = std::stod(value());
            else if (a == "--invert")
                options.tone.invert = true;
            else if (a == "--sharpen")
                options.tone.sharpen = std::stod(value());
            else if (!a.empty() && a[0] == '-')
                return usage(("option inconnue : " + a).c_str());
            else
                picture = a;
        }
    } catch (const std::exception& e) {
        // std::stoi, std::stod and std::stof throw on text that is not a number or is out of
        // range, and these end here as usage errors too.
        return usage(e.what());
    }
    if (picture.empty()) return usage("aucune image donnée");
    (void)cellGiven;
    // The ramp is given as UTF-8 and is held as code points.
    options.characters = glw::utf8ToUtf32(ramp);

    try {
        // Masks for shapes, and the ink of the ramp's characters to sort it.
        if (options.style == Style::Shape || options.sortByDensity) {
            // The shape style with no characters given compares against the printable ASCII set;
            // otherwise the given characters, or kLikenessRamp when none are given, are measured
            // at the cell size.
            const std::u32string set =
                options.characters.empty() && options.style == Style::Shape
                    ? printableAscii()
                    : (options.characters.empty() ? kLikenessRamp : options.characters);
            options.glyphs = glw::glyphMasks(set, options.cellWidth, options.cellHeight).masks;
        }
        auto source = glw::core::openPicture(picture);
        // The row count keeps the picture's proportions with deform rows per column of a square
        // picture, and is never below 1: 100 columns, deform 0.5 and an 800x600 picture give
        // round(100 * 0.5 * 600 / 800) = round(37.5) = 38 rows.
        const int rows = std::max(
            1, static_cast<int>(std::lround(static_cast<double>(columns) * deform *
                                            source->pictureHeight() / source->pictureWidth())));
        checkStyleSize(options, columns, rows);
        const CellSamples cell = samplesPerCell(options);
        // Each text cell covers cell.width by cell.height samples, so the picture is scaled to the
        // column and row counts multiplied by those sizes.
        const int width = columns * cell.width, height = rows * cell.height;
        source->begin(width, height);
        std::vector<uint8_t> scaled(static_cast<size_t>(width) * height * 3);
        // The scaler hands over each finished output row as RGB triples, and the row is copied to
        // its place in scaled at y * width * 3 bytes.
        glw::core::RowScaler scaler(source->width(), source->height(), width, height,
                                    glw::core::ScaleFilter::Smooth, [&](int y, const uint8_t* rgb) {
                                        std::memcpy(scaled.data() +
                                                        static_cast<size_t>(y) * width * 3,
                                                    rgb, static_cast<size_t>(width) * 3);
                                    });
        glw::core::SourceRow row(static_cast<size_t>(source->width()) * 3);
        // Source rows are read from top to bottom into one row buffer and fed to the scaler one at
        // a time.
        for (int y = 0; y < source->height(); ++y) {
            source->readRow(row.data());
            scaler.push(row.data());
        }
        std::string out;
        // Each text row arrives as code points and is appended as UTF-8 with a newline; the whole
        // text is written in one call after rendering.
        renderStyle(scaled.data(), columns, rows, options,
                    [&](int, const std::u32string& text, const uint8_t*) {
                        out += glw::utf32ToUtf8(text);
                        out += '\n';
                    });
        std::fwrite(out.data(), 1, out.size(), stdout);
    } catch (const glw::BasicError& e) {
        // Engine errors print their number and message and return exit code 1, which keeps them
        // apart from the usage errors' code 2.
        std::cerr << "Erreur n°" << e.number() << " : " << e.what() << "\n";
        return 1;
    }
    return 0;
}
