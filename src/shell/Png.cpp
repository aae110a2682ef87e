#include "Png.h"

#include "Errors.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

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
std::string Chunk(const char* type, std::string_view data)
{
    std::string out;
    out.reserve(data.size() + 12);
    PutU32BE(out, uint32_t(data.size()));
    out.append(type, 4);
    out += data;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(out.data() + 4), uInt(out.size() - 4));
    PutU32BE(out, uint32_t(crc));
    return out;
}

// The compressed data leaves in chunks of this size (the last one smaller).
constexpr size_t IdatSize = 1 << 20;

} // namespace

struct TPngWriter::TState {
    uint32_t Width = 0, Height = 0, Done = 0;
    size_t Channels = 4, RowBytes = 0;
    TSink Sink;
    z_stream Z {};
    bool ZOpen = false;
    std::vector<uint8_t> Previous; // the row above as RGBA, zeros before the first
    std::vector<uint8_t> Line; // the filter type and the filtered row handed to deflate
    std::string Idat; // IdatSize bytes of room for the compressed data
    size_t Filled = 0; // of which this much is not sent yet

    ~TState()
    {
        if (ZOpen) deflateEnd(&Z);
    }
    void Send()
    {
        if (Filled > 0) Sink(Chunk("IDAT", std::string_view(Idat.data(), Filled)));
        Filled = 0;
    }
    // Runs deflate over all of Z's input with flush, sending each IDAT chunk that fills up; Z_FINISH also
    // sends the last one.
    void Deflate(int flush)
    {
        for (;;) {
            Z.next_out = reinterpret_cast<Bytef*>(Idat.data() + Filled);
            Z.avail_out = uInt(Idat.size() - Filled);
            const int rc = deflate(&Z, flush);
            const bool progress = Z.avail_out != Idat.size() - Filled;
            Filled = Idat.size() - Z.avail_out;
            if (rc == Z_STREAM_ERROR || (rc == Z_BUF_ERROR && !progress && flush == Z_FINISH))
                throw EConvertError("the image could not be compressed");
            if (Z.avail_out == 0) Send();
            if (rc == Z_STREAM_END) {
                Send();
                return;
            }
            // Room left over: deflate has taken all the input (and, without Z_FINISH, is done for now).
            if (Z.avail_out != 0 && flush != Z_FINISH) return;
        }
    }
};

TPngWriter::TPngWriter(uint32_t width, uint32_t height, bool opaque, TSink sink)
    : s_(std::make_unique<TState>())
{
    if (width == 0 || height == 0)
        throw EConvertError(
            "an image of " + std::to_string(width) + " x " + std::to_string(height) + " pixels has no pixels");
    TState& s = *s_;
    s.Width = width;
    s.Height = height;
    s.Channels = opaque ? 3 : 4;
    s.RowBytes = size_t(width) * s.Channels;
    s.Sink = std::move(sink);
    const uint64_t rawSize = uint64_t(height) * (s.RowBytes + 1);
    // Big pictures (contact sheets) trade a little size for much less time.
    if (deflateInit(&s.Z, rawSize > (4u << 20) ? 3 : Z_DEFAULT_COMPRESSION) != Z_OK)
        throw EConvertError("the image could not be compressed");
    s.ZOpen = true;
    s.Previous.assign(size_t(width) * 4, 0);
    s.Line.resize(s.RowBytes + 1);
    s.Idat.resize(IdatSize);

    std::string header;
    PutU32BE(header, width);
    PutU32BE(header, height);
    header += char(8); // bits per channel
    header += char(opaque ? 2 : 6); // colour type: RGB or RGBA
    header += std::string(3, '\0'); // deflate, adaptive filtering, no interlace
    s.Sink(std::string("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", header));
}

TPngWriter::~TPngWriter() = default;

void TPngWriter::AddRows(const uint8_t* rgba, uint32_t count)
{
    TState& s = *s_;
    if (count > s.Height - s.Done) throw EConvertError("more rows than the image has");
    const size_t rgbaBytes = size_t(s.Width) * 4;
    for (uint32_t r = 0; r < count; ++r, rgba += rgbaBytes) {
        // Each row is led by its filter type. The first row is stored as it is (0, its difference from the
        // zeros Previous starts with); every other row as its difference from the row above (2, "Up"),
        // which makes smooth pictures compress better and faster. A row like the one above (the blank
        // parts of a sheet) is all zeros.
        uint8_t* out = s.Line.data() + 1;
        const uint8_t* above = s.Previous.data();
        s.Line[0] = s.Done ? 2 : 0;
        if (s.Done && std::memcmp(rgba, above, rgbaBytes) == 0) {
            std::fill_n(out, s.RowBytes, 0);
        } else {
            if (s.Channels == 3)
                for (size_t x = 0; x < s.Width; ++x, out += 3, above += 4) {
                    const uint8_t* in = rgba + x * 4;
                    out[0] = uint8_t(in[0] - above[0]), out[1] = uint8_t(in[1] - above[1]),
                    out[2] = uint8_t(in[2] - above[2]);
                }
            else
                for (size_t i = 0; i < rgbaBytes; ++i) out[i] = uint8_t(rgba[i] - above[i]);
            std::memcpy(s.Previous.data(), rgba, rgbaBytes);
        }
        ++s.Done;
        s.Z.next_in = s.Line.data();
        s.Z.avail_in = uInt(s.Line.size());
        s.Deflate(Z_NO_FLUSH);
    }
}

void TPngWriter::Finish()
{
    TState& s = *s_;
    if (s.Done != s.Height)
        throw EConvertError(
            "the image has " + std::to_string(s.Height) + " rows, " + std::to_string(s.Done) + " were given");
    s.Z.next_in = nullptr;
    s.Z.avail_in = 0;
    s.Deflate(Z_FINISH);
    deflateEnd(&s.Z);
    s.ZOpen = false;
    s.Sink(Chunk("IEND", ""));
}

std::string EncodePng(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba)
{
    if (width == 0 || height == 0 || rgba.size() != size_t(width) * height * 4)
        throw EConvertError("an image of " + std::to_string(width) + " x " + std::to_string(height) + " pixels needs "
            + std::to_string(uint64_t(width) * height * 4) + " bytes of RGBA");
    // An image without transparency is written as RGB: a quarter less to compress and to store.
    bool opaque = true;
    for (size_t i = 3; i < rgba.size() && opaque; i += 4) opaque = rgba[i] == 255;
    std::string png;
    TPngWriter writer(width, height, opaque, [&png](std::string_view piece) { png += piece; });
    writer.AddRows(rgba.data(), height);
    writer.Finish();
    return png;
}

} // namespace strandel
