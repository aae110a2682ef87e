#include "Png.h"

#include "Errors.h"

#include <zlib.h>

#include <algorithm>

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
    // An image without transparency is written as RGB: a quarter less to compress and to store.
    bool opaque = true;
    for (size_t i = 3; i < rgba.size() && opaque; i += 4) opaque = rgba[i] == 255;
    const size_t channels = opaque ? 3 : 4, rowBytes = size_t(width) * channels;
    const uint64_t rawSize = uint64_t(height) * (rowBytes + 1);
    // Big pictures (contact sheets) trade a little size for much less time.
    z_stream z {};
    if (deflateInit(&z, rawSize > (4u << 20) ? 3 : Z_DEFAULT_COMPRESSION) != Z_OK) throw EConvertError("the image could not be compressed");
    std::string packed;
    packed.resize(deflateBound(&z, uLong(std::min<uint64_t>(rawSize, 0xFFFFFFFFu))));
    z.next_out = reinterpret_cast<Bytef*>(packed.data());
    z.avail_out = uInt(std::min<size_t>(packed.size(), 0xFFFFFFFFu));

    // Each row is led by its filter type. The first row is stored as it is (0); every other row as its
    // difference from the row above (2, "Up"), which makes smooth pictures compress better and faster.
    std::vector<uint8_t> previous(rowBytes, 0), current(rowBytes), line(rowBytes + 1);
    int rc = Z_OK;
    for (uint32_t y = 0; y < height && rc == Z_OK; ++y) {
        const uint8_t* s = rgba.data() + size_t(y) * width * 4;
        if (opaque)
            for (size_t x = 0; x < width; ++x) current[x * 3] = s[x * 4], current[x * 3 + 1] = s[x * 4 + 1], current[x * 3 + 2] = s[x * 4 + 2];
        else
            std::copy_n(s, rowBytes, current.data());
        line[0] = y ? 2 : 0;
        for (size_t i = 0; i < rowBytes; ++i) line[i + 1] = uint8_t(current[i] - previous[i]);
        previous.swap(current);
        z.next_in = line.data();
        z.avail_in = uInt(line.size());
        rc = deflate(&z, Z_NO_FLUSH);
    }
    if (rc == Z_OK) rc = deflate(&z, Z_FINISH);
    const size_t packedSize = packed.size() - z.avail_out;
    deflateEnd(&z);
    if (rc != Z_STREAM_END) throw EConvertError("the image could not be compressed");
    packed.resize(packedSize);

    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    PutU32BE(header, width);
    PutU32BE(header, height);
    header += char(8); // bits per channel
    header += char(opaque ? 2 : 6); // colour type: RGB or RGBA
    header += std::string(3, '\0'); // deflate, adaptive filtering, no interlace
    Chunk(png, "IHDR", header);
    Chunk(png, "IDAT", packed);
    Chunk(png, "IEND", "");
    return png;
}

} // namespace strandel
