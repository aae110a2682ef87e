// A strict reader of the PNG files the program writes, for the tests: the signature, every chunk's CRC,
// IHDR (8 bits a channel, RGB or RGBA, no interlace), the IDAT stream inflated and every filter undone.
// Any fault throws, so a test that reads a file back also checks it is well formed.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace strandel::test {

// Turns the bytes of a PNG into plain RGBA pixels in memory, so a test can compare pictures pixel
// by pixel. ReadPngFile loads a file into a string; ReadPng then works in stages: it walks the
// chunks and joins the IDAT data, checks the header, inflates the joined data and undoes the
// filters row by row. The stages build on each other, since the header gives the size the inflated
// data must have.
struct TPngPicture {
    uint32_t Width = 0, Height = 0;
    int ColourType = 0;        // 2 RGB, 6 RGBA
    std::vector<uint8_t> Rgba; // always four bytes a pixel; RGB pixels get alpha 255
};

inline TPngPicture ReadPng(const std::string& png);

// The bytes of a file, for ReadPng.
inline std::string ReadPngFile(const std::string& path)
{
    std::string bytes;
    // A file that cannot be opened gives an empty string, which ReadPng then rejects for its
    // missing signature.
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[65536];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
        std::fclose(f);
    }
    return bytes;
}

inline TPngPicture ReadPng(const std::string& png)
{
    auto be = [&](size_t at) {
        if (at + 4 > png.size()) throw std::runtime_error("PNG cut short");
        return uint32_t(uint8_t(png[at])) << 24 | uint32_t(uint8_t(png[at + 1])) << 16 | uint32_t(uint8_t(png[at + 2])) << 8
            | uint8_t(png[at + 3]);
    };
    if (png.compare(0, 8, std::string("\x89PNG\r\n\x1a\n", 8)) != 0) throw std::runtime_error("no PNG signature");
    TPngPicture pic;
    std::string ihdr, idat, order;
    for (size_t at = 8; at < png.size();) {
        const uint32_t len = be(at);
        // A chunk has 12 bytes around its data: length, type and CRC of 4 bytes each. The sum is
        // made in 64 bits, so a huge length cannot wrap round.
        if (at + 12 + uint64_t(len) > png.size()) throw std::runtime_error("chunk past the end");
        const std::string type = png.substr(at + 4, 4);
        const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(png.data() + at + 4), uInt(len + 4));
        if (be(at + 8 + len) != uint32_t(crc)) throw std::runtime_error("bad CRC in " + type);
        order += type + " ";
        if (type == "IHDR") ihdr = png.substr(at + 8, len);
        if (type == "IDAT") idat += png.substr(at + 8, len);
        at += 12 + len;
    }
    // Each chunk adds five characters, so a size under 10 means fewer than two chunks; the first
    // must be IHDR and the last IEND.
    if (order.rfind("IHDR ", 0) != 0 || order.size() < 10 || order.substr(order.size() - 5) != "IEND ")
        throw std::runtime_error("chunks out of order: " + order);
    if (ihdr.size() != 13) throw std::runtime_error("bad IHDR");
    pic.Width = be(16), pic.Height = be(20);
    pic.ColourType = uint8_t(ihdr[9]);
    if (ihdr[8] != 8 || (pic.ColourType != 2 && pic.ColourType != 6) || ihdr[10] || ihdr[11] || ihdr[12])
        throw std::runtime_error("unexpected IHDR");
    const size_t channels = pic.ColourType == 6 ? 4 : 3, row = size_t(pic.Width) * channels;
    // Each row has one filter byte in front: 2 by 3 RGB pixels need 3 * (6 + 1) = 21 bytes, and
    // the stream must inflate to just that.
    std::vector<uint8_t> raw(size_t(pic.Height) * (row + 1));
    uLongf rawSize = uLongf(raw.size());
    if (uncompress(raw.data(), &rawSize, reinterpret_cast<const Bytef*>(idat.data()), uLong(idat.size())) != Z_OK
        || rawSize != raw.size())
        throw std::runtime_error("bad IDAT stream");
    std::vector<uint8_t> prev(row, 0), cur(row);
    pic.Rgba.resize(size_t(pic.Width) * pic.Height * 4);
    for (uint32_t y = 0; y < pic.Height; ++y) {
        const uint8_t filter = raw[y * (row + 1)];
        const uint8_t* s = raw.data() + y * (row + 1) + 1;
        for (size_t i = 0; i < row; ++i) {
            const int a = i >= channels ? cur[i - channels] : 0, b = prev[i], c = i >= channels ? prev[i - channels] : 0;
            int predictor = 0;
            switch (filter) {
            case 0: break;
            case 1: predictor = a; break;
            case 2: predictor = b; break;
            case 3: predictor = (a + b) / 2; break;
            case 4: {
                const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                // Ties go to the left, then to the one above: a 10, b 20, c 15 give p 15 and
                // distances 5, 5, 0, so c is taken.
                predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
                break;
            }
            default: throw std::runtime_error("bad filter type");
            }
            // The sum wraps at 256: 250 + 10 gives 4.
            cur[i] = uint8_t(s[i] + predictor);
        }
        for (uint32_t x = 0; x < pic.Width; ++x) {
            uint8_t* o = pic.Rgba.data() + (size_t(y) * pic.Width + x) * 4;
            for (size_t k = 0; k < 4; ++k) o[k] = k < channels ? cur[x * channels + k] : 255;
        }
        // The finished row becomes the row above for the next one.
        prev.swap(cur);
    }
    return pic;
}

} // namespace strandel::test
