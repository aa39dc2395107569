// Characters chosen by their shape: each cell of the picture is compared
// with what each character of a font draws in a cell of that size, and
// takes the character whose drawing is nearest. A line of the picture comes
// out as the character drawn along it ("|", "-", "/", "\", "_") and a white
// cell as the blank.
//
// The font stays outside: the characters come in as coverage masks at the
// cell's size (built in for the default font, else rasterised by the
// engine's video module), so that the core needs no font library and its
// tests can draw their own. The picture may be sampled more coarsely than
// the masks (step): they are blurred at their own size, then averaged.
//
// Two comparisons. Structure (the default) looks at the text as a reader
// does, from a little way off: the picture and each character drawn dark
// on white are blurred by three sixteenths of a cell's width, both are
// brought to zero mean and unit spread over the whole page, and each block
// of half a cell's width square (2 x 2 samples of a 4 x 8 cell; a second
// grid of blocks shifted by half a block lies across the first one's
// edges) is scored by how close its mean is to the picture's and how its
// light and dark follow the picture's (the structural similarity of the
// two blocks: means, spreads and covariance), weighted by its samples; the
// character with the best sum over the cell's blocks wins. A flat grey
// therefore takes a character that draws no texture rather than one that
// only has the right amount of ink. The spread of the text depends on the
// characters chosen, so the choice is made in passes: first from the
// characters' mean ink, then over a sample of the cells until the text's
// statistics settle, then over every cell, among the characters the last
// sample pass took (a cell none of them fits well, among all). A picture
// of one level has no structure to follow and is compared by ink.
//
// Ink: the cell's ink (255 - grey, times inkScale) and each mask are
// softened by the same small blur; the character with the least squared
// difference wins. Written as |m|^2 - 2 m.t, the masks' terms are computed
// once.
//
// Both take eight characters at a time (the compilers' vector extension:
// SSE on any x86-64, AVX where the processor has it, NEON on ARM); two
// blocks' similarities share one division. matchPlain() is the same sums
// one character at a time, in the same order.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace glw::core {

struct GlyphMask {
    char32_t ch = U' ';
    // cellWidth x cellHeight coverages (0 blank, 255 full ink), row by row;
    // empty for a character that draws nothing.
    std::vector<uint8_t> coverage;
};

// The share of a cell a mask inks, 0 to 1.
double inkOf(const GlyphMask& mask, int cellWidth, int cellHeight);

enum class ShapeCompare {
    Structure, // blocks of the blurred cell, by structural similarity
    Ink,       // least squared difference of the ink
};

struct ShapeOptions {
    ShapeCompare compare = ShapeCompare::Structure;
    // Structure: standard deviation of the Gaussian that blurs the picture
    // and the characters, in the masks' samples; 0 takes three sixteenths of
    // the cell's width (a little less than the eye's blur of a quarter: the
    // picture's own scaling and the sampling blur it too).
    float structureBlur = 0.0f;
    // Structure: the constant that keeps the similarity of nearly flat
    // blocks stable, as a share of the standardised picture's range.
    float structureConstant = 0.045f;
    // Structure: 1, the blocks tile the cell; 2, a second grid of blocks
    // shifted by half a block is scored as well.
    int structureGrids = 2;
    // Ink: standard deviation of the Gaussian that softens cells and masks, in
    // samples; 0 compares them as they are.
    float blur = 0.8f;
    // The ink a black cell asks for (Ink, and the first choice of Structure), as a multiple of the
    // most a character of the set inks: 1 maps black to the densest character's mean ink.
    float inkScale = 1.0f;
    // The picture's samples: one for each step x step square of the masks,
    // which are drawn and blurred at their own size first (the blurs are in
    // the masks' samples). The cell's sides must be multiples of step.
    int step = 1;
};

class ShapeMatcher {
public:
    // Raises 5 (invalid argument) for a cell under 1 x 1 sample, no glyph, or
    // a mask of another size than the cell. A blank (U+0020) is added when
    // the set has no character that draws nothing.
    ShapeMatcher(const std::vector<GlyphMask>& glyphs, int cellWidth, int cellHeight,
                 ShapeOptions options = {});

    // The picture's samples a cell: the masks' size divided by the step.
    int cellWidth() const { return cw_; }
    int cellHeight() const { return ch_; }

    // The characters of a grey picture of columns x rows cells (columns *
    // cellWidth samples a row), row by row.
    std::vector<char32_t> match(const uint8_t* grey, int columns, int rows) const;

    // The same comparison written plainly, one character at a time: what
    // match() must agree with.
    std::vector<char32_t> matchPlain(const uint8_t* grey, int columns, int rows) const;

private:
    // The blurred ink of the cell at column c of a band of cell rows.
    void cellInk(const std::vector<float>& band, int c, float* out) const;
    std::vector<float> blurredBand(const uint8_t* grey, int columns, int rows, int row) const;
    std::vector<char32_t> matchInk(const uint8_t* grey, int columns, int rows, bool plain) const;

    // Structure: one pass over the picture with the text's mean and spread
    // of the previous choice; the character index of each cell looked at
    // (every step-th one, row by row).
    struct Standard;
    struct PassData;
    struct PassOptions {
        int step = 1;
        // The characters compared (indices into the set, in its order).
        const std::vector<uint32_t>& candidates;
        // A cell whose best candidate scores below this is compared with
        // the fallback set instead.
        float fallbackBelow = std::numeric_limits<float>::lowest();
        const std::vector<uint32_t>* fallbackSet = nullptr;
        // Where each looked-at cell's best score goes, if anywhere.
        std::vector<float>* bestScores = nullptr;
    };
    PassData passData(const Standard& picture, double textMean, double textSpread,
                      const std::vector<uint32_t>& candidates) const;
    std::vector<uint32_t> structurePass(const std::vector<float>& page, int columns, int rows,
                                        const Standard& picture, double textMean, double textSpread,
                                        bool plain, const PassOptions& pass) const;
    std::vector<char32_t> matchStructure(const uint8_t* grey, int columns, int rows,
                                         bool plain) const;
    // The samples of the cell at column c of row in the blurred picture.
    void cellOf(const std::vector<float>& page, int columns, int row, int c, float* out) const;

    int cw_, ch_, samples_;
    ShapeOptions options_;
    std::vector<char32_t> chars_;
    // Blurred masks transposed, sample by sample, characters padded to a
    // multiple of 8 (the padding never wins: its |m|^2 is huge).
    size_t padded_ = 0;
    std::vector<float> transposed_;
    std::vector<float> norms_;
    float inkPerLevel_ = 1.0f;
    std::vector<float> kernel_;

    // Structure: the characters' ink blurred at the picture's scale,
    // transposed like the masks; for each block of each character the sum
    // and the sum of squares of that ink; for each character the sum and
    // sum of squares over the cell of its drawing's grey (255 - 255 ink);
    // the block of each sample and the samples of each block.
    std::vector<float> structureKernel_;
    std::vector<float> softTransposed_;
    int grids_ = 1, blockSize_ = 4, blocks_ = 1;
    std::vector<int> blockOf_;
    std::vector<float> blockSamples_;
    std::vector<int> blockList_, blockStart_;
    std::vector<float> blockInk_, blockInkSquares_; // [block * padded + k]
    std::vector<double> greySum_, greySquares_;     // per character
    std::vector<float> meanInk_;                    // per character, 0..1
};

} // namespace glw::core
