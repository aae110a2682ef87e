#include "Png.h"

#include "Errors.h"

#include <zlib.h>

namespace strandel {

namespace {

void PutU32BE(std::string& out, uint32_t v)
{
    out += char(v >> 24);
    out += char(v >> 16);
    out += char(v >> 8);
    out += char(v);
}

// A chunk: length, type, data, and the CRC of type and data.
void Chunk(std::string& out, const char* type, const std::string& data)
{
    PutU32BE(out, uint32_t(data.size()));
    const size_t from = out.size();
    out.append(type, 4);
    out += data;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(out.data() + from), uInt(out.size() - from));
    PutU32BE(out, uint32_t(crc));
}

} // namespace

std::string EncodePng(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba)
{
    if (width == 0 || height == 0 || rgba.size() != size_t(width) * height * 4)
        throw EConvertError("an image of " + std::to_string(width) + " x " + std::to_string(height) + " pixels needs "
            + std::to_string(uint64_t(width) * height * 4) + " bytes of RGBA");
    // Each row is led by its filter type, 0 (none).
    std::string raw;
    raw.reserve(size_t(height) * (size_t(width) * 4 + 1));
    for (uint32_t y = 0; y < height; ++y) {
        raw += '\0';
        raw.append(reinterpret_cast<const char*>(rgba.data()) + size_t(y) * width * 4, size_t(width) * 4);
    }
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
            uLong(raw.size()), Z_DEFAULT_COMPRESSION)
        != Z_OK)
        throw EConvertError("the image could not be compressed");
    packed.resize(packedSize);

    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    PutU32BE(header, width);
    PutU32BE(header, height);
    header += char(8); // bits per channel
    header += char(6); // colour type: RGBA
    header += std::string(3, '\0'); // deflate, adaptive filtering, no interlace
    Chunk(png, "IHDR", header);
    Chunk(png, "IDAT", packed);
    Chunk(png, "IEND", "");
    return png;
}

} // namespace strandel
