/*
 * Compresses frames of 4:2:0 planes into baseline JPEG through libjpeg's raw-data path, so libjpeg
 * does no colour conversion or downsampling of its own. The constructor sets up one compressor for
 * every frame. Its errors go through an Error manager that longjmps back to a setjmp in the
 * constructor or in encode, and its output goes to a byte vector that grows as needed. encode
 * copies each 16-row stripe into padded rows and hands the stripe to libjpeg. The JPEG bytes stay
 * in State until the next encode reuses the buffer.
 */
#include "jpeg_frames.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

#include <jpeglib.h>
// After jpeglib.h, which it needs: the message codes.
#include <jerror.h>

namespace glw {

namespace {

// MPEG's default intra matrix, row by row.
constexpr std::array<unsigned, 64> kIntraMatrix = {
    8,  16, 19, 22, 26, 27, 29, 34, 16, 16, 22, 24, 27, 29, 34, 37, //
    19, 22, 26, 27, 29, 34, 34, 38, 22, 22, 26, 27, 29, 34, 37, 40, //
    22, 26, 27, 29, 32, 35, 40, 48, 26, 27, 29, 32, 35, 40, 48, 58, //
    26, 27, 29, 34, 38, 46, 56, 69, 27, 29, 35, 38, 46, 56, 69, 83};

// mgr must stay the first member: cinfo->err points at it, and errorExit casts that pointer back
// to the whole Error to reach jump.
struct Error {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

// Instead of returning into libjpeg, an error unwinds to the setjmp that is active, in the
// constructor or in encode.
void errorExit(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<Error*>(cinfo->err)->jump, 1);
}

// Drops libjpeg's warnings and trace messages.
void noMessage(j_common_ptr, int) {}

} // namespace

// The static callbacks below find this object through cinfo.client_data.
struct JpegFrames::State {
    jpeg_compress_struct cinfo{};
    Error error{};
    jpeg_destination_mgr destination{};
    std::vector<uint8_t> bytes;
    // The length of the last finished frame, set by finish; bytes.size() is only the capacity.
    size_t written = 0;
    int width = 0, height = 0;
    // One row of MCUs, padded to whole blocks by repeating the last column
    // and row: 16 rows of Y, 8 of U and of V.
    int paddedY = 0, paddedC = 0;
    std::vector<uint8_t> rowsY, rowsU, rowsV;
    // Set only once setup finished without error; encode and the destructor both check it.
    bool ready = false;

    static State* of(j_compress_ptr c) { return static_cast<State*>(c->client_data); }
    // Runs at each jpeg_start_compress: the next frame overwrites the previous one from byte 0 and
    // keeps the capacity it grew to.
    static void start(j_compress_ptr c) {
        State* s = of(c);
        s->written = 0;
        s->destination.next_output_byte = s->bytes.data();
        s->destination.free_in_buffer = s->bytes.size();
    }
    static boolean grow(j_compress_ptr c) {
        // Called with the buffer full: it doubles. Out of memory, libjpeg's
        // own error path ends the frame (no exception crosses its C code).
        State* s = of(c);
        // libjpeg calls this only when the whole buffer is full, so used equals the old size. With
        // 65536 bytes full, the buffer becomes 131072 and writing resumes at offset 65536 with
        // 65536 bytes free.
        const size_t used = s->bytes.size();
        bool grown = true;
        try {
            s->bytes.resize(used * 2);
        } catch (const std::bad_alloc&) {
            grown = false;
        }
        if (!grown) {
            c->err->msg_code = JERR_OUT_OF_MEMORY;
            // error_exit longjmps to encode's setjmp, so the lines below run only after a
            // successful resize.
            c->err->error_exit(reinterpret_cast<j_common_ptr>(c));
        }
        s->destination.next_output_byte = s->bytes.data() + used;
        s->destination.free_in_buffer = s->bytes.size() - used;
        return TRUE;
    }
    static void finish(j_compress_ptr c) {
        State* s = of(c);
        // Called from jpeg_finish_compress: the bytes written are the capacity less what stayed
        // free.
        s->written = s->bytes.size() - s->destination.free_in_buffer;
    }
};

// Each AC step is the matrix entry times q, shifted right by 3 (divided by 8) and kept within 1 to
// 255. For example, an entry of 16 at q 4 gives 64 >> 3 = 8.
std::array<unsigned, 64> JpegFrames::table(int quantiser) {
    // FFmpeg's encoders go no finer than quantiser 2.
    const unsigned q = static_cast<unsigned>(std::clamp(quantiser, 2, 31));
    std::array<unsigned, 64> t{};
    t[0] = 8;
    for (size_t i = 1; i < 64; ++i)
        t[i] = std::clamp((kIntraMatrix[i] * q) >> 3, 1u, 255u);
    return t;
}

JpegFrames::JpegFrames(int width, int height, int quantiser) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.width = std::max(width, 1);
    s.height = std::max(height, 1);
    // Whole MCUs of 16 x 16: Y in blocks of 8 up to them, U and V likewise.
    s.paddedY = (s.width + 15) / 16 * 16;
    s.paddedC = s.paddedY / 2;
    s.rowsY.resize(static_cast<size_t>(s.paddedY) * 16);
    s.rowsU.resize(static_cast<size_t>(s.paddedC) * 8);
    s.rowsV.resize(static_cast<size_t>(s.paddedC) * 8);
    // A first guess at a frame's bytes; it grows when a frame needs more.
    s.bytes.resize(std::max<size_t>(size_t(s.width) * s.height / 4, 1 << 16));

    jpeg_compress_struct& c = s.cinfo;
    c.err = jpeg_std_error(&s.error.mgr);
    s.error.mgr.error_exit = errorExit;
    s.error.mgr.emit_message = noMessage;
    // If setup fails, this returns with ready false, so encode answers empty spans and the
    // destructor does not destroy the compressor a second time.
    if (setjmp(s.error.jump)) {
        jpeg_destroy_compress(&c);
        return;
    }
    jpeg_create_compress(&c);
    c.client_data = &s;
    s.destination.init_destination = State::start;
    s.destination.empty_output_buffer = State::grow;
    s.destination.term_destination = State::finish;
    c.dest = &s.destination;
    c.image_width = static_cast<JDIMENSION>(s.width);
    c.image_height = static_cast<JDIMENSION>(s.height);
    c.input_components = 3;
    c.in_color_space = JCS_YCbCr;
    jpeg_set_defaults(&c);
    // The planes are already YCbCr. With raw_data_in, libjpeg takes the samples as given.
    jpeg_set_colorspace(&c, JCS_YCbCr);
    c.raw_data_in = TRUE;
    // Uses the standard Huffman tables and skips the extra pass that building a table for each
    // frame would take.
    c.optimize_coding = FALSE;
    c.dct_method = JDCT_ISLOW;
    // Y at 2 x 2 against 1 x 1 for chroma gives 4:2:0 and MCUs of 16 x 16.
    c.comp_info[0].h_samp_factor = c.comp_info[0].v_samp_factor = 2;
    for (int i = 1; i < 3; ++i)
        c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
    const std::array<unsigned, 64> t = table(quantiser);
    // A scale of 100 keeps the steps as computed, and TRUE keeps them within baseline's 8-bit
    // range.
    jpeg_add_quant_table(&c, 0, t.data(), 100, TRUE);
    for (int i = 0; i < 3; ++i)
        c.comp_info[i].quant_tbl_no = 0;
    s.ready = true;
}

JpegFrames::~JpegFrames() {
    if (state_->ready) jpeg_destroy_compress(&state_->cinfo);
}

std::span<const uint8_t> JpegFrames::encode(const uint8_t* const planes[3],
                                            const int32_t strides[3]) {
    State& s = *state_;
    if (!s.ready) return {};
    jpeg_compress_struct& c = s.cinfo;
    // jpeg_abort_compress leaves the compressor ready for the next frame, which then starts
    // afresh.
    if (setjmp(s.error.jump)) {
        jpeg_abort_compress(&c);
        return {};
    }
    // TRUE writes every table into each frame, so each frame decodes on its own.
    jpeg_start_compress(&c, TRUE);
    // Rounded up: a width of 5 gives 3 chroma samples.
    const int chromaWidth = (s.width + 1) / 2, chromaHeight = (s.height + 1) / 2;
    // A row of the plane copied into the padded rows, its last sample
    // repeated to their end.
    const auto copyRow = [](uint8_t* to, int padded, const uint8_t* from, int width) {
        std::memcpy(to, from, static_cast<size_t>(width));
        // This needs width of at least 1, which the constructor's clamp ensures.
        std::memset(to + width, from[width - 1], static_cast<size_t>(padded - width));
    };
    JSAMPROW y[16], u[8], v[8];
    for (int i = 0; i < 16; ++i)
        y[i] = s.rowsY.data() + static_cast<size_t>(i) * s.paddedY;
    for (int i = 0; i < 8; ++i) {
        u[i] = s.rowsU.data() + static_cast<size_t>(i) * s.paddedC;
        v[i] = s.rowsV.data() + static_cast<size_t>(i) * s.paddedC;
    }
    JSAMPARRAY data[3] = {y, u, v};
    // Each pass gives libjpeg one MCU row: 16 Y rows for the vertical factor of 2.
    for (int top = 0; top < s.height; top += 16) {
        for (int i = 0; i < 16; ++i) {
            // Rows below the picture repeat its last row. With height 20, the second stripe takes
            // rows 16 to 19 and then row 19 twelve more times.
            const int row = std::min(top + i, s.height - 1);
            copyRow(y[i], s.paddedY, planes[0] + static_cast<ptrdiff_t>(row) * strides[0], s.width);
        }
        for (int i = 0; i < 8; ++i) {
            // The chroma rows for Y rows top to top + 15 start at top / 2.
            const int row = std::min(top / 2 + i, chromaHeight - 1);
            copyRow(u[i], s.paddedC, planes[1] + static_cast<ptrdiff_t>(row) * strides[1],
                    chromaWidth);
            copyRow(v[i], s.paddedC, planes[2] + static_cast<ptrdiff_t>(row) * strides[2],
                    chromaWidth);
        }
        jpeg_write_raw_data(&c, data, 16);
    }
    jpeg_finish_compress(&c);
    // The span points into bytes, which the next encode may overwrite or reallocate.
    return {s.bytes.data(), s.written};
}

} // namespace glw
