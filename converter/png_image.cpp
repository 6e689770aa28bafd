/*
 * Decodes PNG bytes held in memory into palette indices or RGBA pixels with libpng's row
 * interface, and encodes an RGB picture with its simplified one. Decoding runs in a fixed order on
 * one PngReader: read_header, the size checks, set_transforms, then read_rows into buffers sized
 * for the transformed layout. A libpng error is stored in the reader and jumps back into whichever
 * of those three steps is running; the step returns false and decode_png, where the vectors and
 * strings live, turns that into a Refusal.
 */
#include "png_image.hpp"

#include "run_error.hpp"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <png.h>
#include <string>

namespace pelkor {
namespace {

// Frees what libpng holds for a simplified write on every way out.
struct ImageGuard {
    png_image& image;
    ~ImageGuard() { png_image_free(&image); }
};

// A read with libpng's plain interface. libpng reports an error by a long jump back to the
// function that set it up; those functions hold no object with a destructor.
struct PngReader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::span<const std::uint8_t> bytes;
    std::size_t position = 0;
    char message[200] = "";

    // libpng keeps the address of this object as its error and input pointer, so the reader must
    // stay where it was built; a copy would also destroy the same structs twice.
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;
    explicit PngReader(std::span<const std::uint8_t> input);
    ~PngReader() { png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr); }
};

// Must not return, as libpng requires of an error handler. The text is copied, cut to 199
// characters, before the jump, since the string passed in may live in a frame the jump discards.
void reader_error(png_structp png, png_const_charp message) {
    auto* reader = static_cast<PngReader*>(png_get_error_ptr(png));
    std::snprintf(reader->message, sizeof reader->message, "%s", message);
    png_longjmp(png, 1);
}

void reader_warning(png_structp, png_const_charp) {}

void read_bytes(png_structp png, png_bytep out, std::size_t count) {
    auto* reader = static_cast<PngReader*>(png_get_io_ptr(png));
    // position never passes bytes.size(), so this subtraction cannot wrap, whereas position +
    // count could overflow.
    if (count > reader->bytes.size() - reader->position) png_error(png, "read beyond end of data");
    std::memcpy(out, reader->bytes.data() + reader->position, count);
    reader->position += count;
}

PngReader::PngReader(std::span<const std::uint8_t> input) : bytes(input) {
    png = png_create_read_struct(PNG_LIBPNG_VER_STRING, this, reader_error, reader_warning);
    if (png == nullptr) throw std::bad_alloc();
    info = png_create_info_struct(png);
    if (info == nullptr) {
        // The destructor does not run when the constructor throws, so the read struct is freed
        // here.
        png_destroy_read_struct(&png, nullptr, nullptr);
        throw std::bad_alloc();
    }
    png_set_read_fn(png, this, read_bytes);
}

bool read_header(PngReader& reader) {
    // Each step sets its own jump target, because jumping into a function that has already
    // returned is undefined.
    if (setjmp(png_jmpbuf(reader.png))) return false;
    png_read_info(reader.png, reader.info);
    return true;
}

// The samples as they are stored, with no gamma correction: palette indices a byte each, or
// 8-bit red, green, blue and alpha, a 16-bit sample giving its high byte.
bool set_transforms(PngReader& reader) {
    if (setjmp(png_jmpbuf(reader.png))) return false;
    const int type = png_get_color_type(reader.png, reader.info);
    if (type == PNG_COLOR_TYPE_PALETTE) {
        png_set_packing(reader.png);
    } else {
        png_set_strip_16(reader.png);
        png_set_expand(reader.png); // grey of 1, 2 or 4 bits to 8, a tRNS colour to alpha
        if ((type & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(reader.png);
        // Adds opaque alpha only where neither the file nor the expansion above supplies one, so
        // these pixels come out as 4 bytes.
        png_set_add_alpha(reader.png, 0xFF, PNG_FILLER_AFTER);
    }
    png_set_interlace_handling(reader.png);
    png_read_update_info(reader.png, reader.info);
    return true;
}

bool read_rows(PngReader& reader, png_bytepp rows) {
    if (setjmp(png_jmpbuf(reader.png))) return false;
    png_read_image(reader.png, rows);
    return true;
}

std::string cause(const PngReader& reader) {
    return std::string("not a readable PNG image (") + reader.message + ")";
}

} // namespace

Image decode_png(std::span<const std::uint8_t> bytes, int max_side) {
    PngReader reader(bytes);
    if (!read_header(reader)) throw Refusal{cause(reader)};
    const png_uint_32 width = png_get_image_width(reader.png, reader.info);
    const png_uint_32 height = png_get_image_height(reader.png, reader.info);
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    if (width == 0 || height == 0 || width % 8 != 0 || height % 8 != 0)
        throw Refusal{"image of " + size + " pixels: width and height must be multiples of 8"};
    // Checked before any buffer is sized from the header, so the samples take at most 4 * max_side
    // * max_side bytes.
    if (width > static_cast<unsigned>(max_side) || height > static_cast<unsigned>(max_side))
        throw Refusal{"image of " + size + " pixels is larger than " + std::to_string(max_side) +
                      "x" + std::to_string(max_side)};
    if (!set_transforms(reader)) throw Refusal{cause(reader)};
    Image decoded;
    decoded.width = static_cast<int>(width);
    decoded.height = static_cast<int>(height);
    decoded.indexed = png_get_color_type(reader.png, reader.info) == PNG_COLOR_TYPE_PALETTE;
    const std::size_t row_bytes = decoded.indexed ? width : 4 * std::size_t{width};
    // libpng writes this many bytes through each row pointer, so a longer row would overrun the
    // buffer: 16 pixels make 16 bytes when indexed, 64 otherwise.
    if (png_get_rowbytes(reader.png, reader.info) != row_bytes)
        throw Refusal{"not a readable PNG image (unexpected sample layout)"};
    std::vector<std::uint8_t> samples(row_bytes * height);
    std::vector<png_bytep> rows(height);
    for (png_uint_32 row = 0; row < height; ++row)
        rows[row] = samples.data() + row * row_bytes;
    if (!read_rows(reader, rows.data())) throw Refusal{cause(reader)};
    const std::size_t pixel_count = static_cast<std::size_t>(width) * height;
    if (decoded.indexed) {
        decoded.indices = std::move(samples);
        png_colorp entries = nullptr;
        int entry_count = 0;
        png_get_PLTE(reader.png, reader.info, &entries, &entry_count);
        png_bytep alphas = nullptr;
        int alpha_count = 0;
        png_get_tRNS(reader.png, reader.info, &alphas, &alpha_count, nullptr);
        // tRNS may be absent or shorter than PLTE; entries past its end are opaque. With 16
        // colours and 1 alpha, entries 1 to 15 get 255.
        for (int entry = 0; entry < entry_count && entry < 256; ++entry)
            decoded.palette.push_back(
                {entries[entry].red, entries[entry].green, entries[entry].blue,
                 static_cast<std::uint8_t>(entry < alpha_count ? alphas[entry] : 255)});
        return decoded;
    }
    decoded.pixels.resize(pixel_count);
    for (std::size_t pixel = 0; pixel < pixel_count; ++pixel)
        decoded.pixels[pixel] = {samples[4 * pixel], samples[4 * pixel + 1], samples[4 * pixel + 2],
                                 samples[4 * pixel + 3]};
    return decoded;
}

std::vector<std::uint8_t> encode_png(const RgbPicture& picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = PNG_FORMAT_RGB;
    const ImageGuard guard{image};
    png_alloc_size_t size = 0;
    // Without a buffer this call only computes the size, which the second call takes as its
    // capacity and replaces with the bytes written. A row stride of 0 means tightly packed rows.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, picture.rgb.data(), 0, nullptr))
        throw Refusal{std::string("cannot encode the preview (") + image.message + ")"};
    std::vector<std::uint8_t> bytes(size);
    if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, picture.rgb.data(), 0, nullptr))
        throw Refusal{std::string("cannot encode the preview (") + image.message + ")"};
    bytes.resize(size);
    return bytes;
}

} // namespace pelkor
