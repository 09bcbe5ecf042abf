/*
 * Turns a greyscale picture into PNG bytes held in memory. EncodePng builds the header and the row
 * data as plain strings, compresses the rows with zlib in one go, and wraps each part as a chunk
 * behind the fixed signature.
 */
#include "png_writer.h"

#include <zlib.h>

#include <stdexcept>

namespace kelvarin::sandbox {
namespace {

// PNG integers are big-endian, so the bytes are taken by shifts whatever the host's order: 258
// becomes 00 00 01 02.
void AppendU32(std::string& out, uint32_t value) {
    out += static_cast<char>((value >> 24) & 0xFF);
    out += static_cast<char>((value >> 16) & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
    out += static_cast<char>(value & 0xFF);
}

// Length, type, data, and the CRC over type and data.
void AppendChunk(std::string& out, const char* type, const std::string& data) {
    // The length counts the data alone, not the four type bytes, while the CRC below covers both.
    AppendU32(out, static_cast<uint32_t>(data.size()));
    std::string typed = std::string(type, 4) + data;
    out += typed;
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()));
    AppendU32(out, static_cast<uint32_t>(crc));
}

}  // namespace

std::string EncodePng(const GrayImage& image) {
    std::string header;
    AppendU32(header, static_cast<uint32_t>(image.width));
    AppendU32(header, static_cast<uint32_t>(image.height));
    header += '\x08';  // bit depth
    header += '\x00';  // greyscale
    header += '\x00';  // deflate
    header += '\x00';  // no filter method beyond the standard one
    header += '\x00';  // not interlaced

    std::string raw;
    // Each row takes one byte more than its pixels, for the filter type.
    raw.reserve(size_t(image.height) * (size_t(image.width) + 1));
    for (int y = 0; y < image.height; ++y) {
        raw += '\x00';  // filter type None
        raw.append(
            reinterpret_cast<const char*>(image.pixels.data()) + size_t(y) * size_t(image.width),
            size_t(image.width));
    }
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                  reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()),
                  Z_BEST_COMPRESSION) != Z_OK) {
        throw std::runtime_error("cannot compress the image");
    }
    // compressBound gave only an upper limit; compress2 has put the real size in packedSize.
    packed.resize(packedSize);

    std::string png("\x89PNG\r\n\x1a\n", 8);
    AppendChunk(png, "IHDR", header);
    AppendChunk(png, "IDAT", packed);
    AppendChunk(png, "IEND", std::string{});
    return png;
}

}  // namespace kelvarin::sandbox
