#include "png_image.hpp"

#include "run_error.hpp"

#include <png.h>
#include <string>

namespace pelkor {
namespace {

// Frees what libpng holds for a simplified read or write on every way out.
struct ImageGuard {
    png_image& image;
    ~ImageGuard() { png_image_free(&image); }
};

std::string cause(const png_image& image) {
    return std::string("not a readable PNG image (") + image.message + ")";
}

} // namespace

Image decode_png(std::span<const std::uint8_t> bytes, int max_side) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    const ImageGuard guard{image};
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        throw Refusal{cause(image)};
    const auto width = image.width;
    const auto height = image.height;
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    if (width == 0 || height == 0 || width % 8 != 0 || height % 8 != 0)
        throw Refusal{"image of " + size + " pixels: width and height must be multiples of 8"};
    if (width > static_cast<unsigned>(max_side) || height > static_cast<unsigned>(max_side))
        throw Refusal{"image of " + size + " pixels is larger than " + std::to_string(max_side) +
                      "x" + std::to_string(max_side)};
    Image decoded;
    decoded.width = static_cast<int>(width);
    decoded.height = static_cast<int>(height);
    const std::size_t pixel_count = static_cast<std::size_t>(width) * height;
    if (image.format & PNG_FORMAT_FLAG_COLORMAP) {
        decoded.indexed = true;
        image.format = PNG_FORMAT_RGBA_COLORMAP;
        decoded.indices.resize(pixel_count);
        std::vector<std::uint8_t> colormap(4 * 256);
        if (!png_image_finish_read(&image, nullptr, decoded.indices.data(),
                                   static_cast<png_int_32>(width), colormap.data()))
            throw Refusal{cause(image)};
        for (unsigned entry = 0; entry < image.colormap_entries && entry < 256; ++entry)
            decoded.palette.push_back({colormap[4 * entry], colormap[4 * entry + 1],
                                       colormap[4 * entry + 2], colormap[4 * entry + 3]});
        return decoded;
    }
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> rgba(4 * pixel_count);
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr))
        throw Refusal{cause(image)};
    decoded.pixels.resize(pixel_count);
    for (std::size_t pixel = 0; pixel < pixel_count; ++pixel)
        decoded.pixels[pixel] = {rgba[4 * pixel], rgba[4 * pixel + 1], rgba[4 * pixel + 2],
                                 rgba[4 * pixel + 3]};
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
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, picture.rgb.data(), 0, nullptr))
        throw Refusal{std::string("cannot encode the preview (") + image.message + ")"};
    std::vector<std::uint8_t> bytes(size);
    if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, picture.rgb.data(), 0, nullptr))
        throw Refusal{std::string("cannot encode the preview (") + image.message + ")"};
    bytes.resize(size);
    return bytes;
}

} // namespace pelkor
