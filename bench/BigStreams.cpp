#include "BigStreams.h"

#include "ByteIO.h"
#include "SecTree.h"
#include "SectionIds.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace strandel::bench {

namespace {


constexpr uint64_t Hdr = 12;

// Little-endian output through a 64 KiB buffer.
class TFileOut {
public:
    explicit TFileOut(const std::string& path)
        : path_(path)
        , f_(std::fopen(path.c_str(), "wb"))
    {
        if (!f_) throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
        buf_.resize(64 * 1024);
    }
    ~TFileOut()
    {
        if (f_) std::fclose(f_);
    }
    TFileOut(const TFileOut&) = delete;
    TFileOut& operator=(const TFileOut&) = delete;

    void Put(const void* p, size_t n)
    {
        const auto* s = static_cast<const uint8_t*>(p);
        while (n) {
            if (used_ == buf_.size()) Flush();
            size_t k = std::min(n, buf_.size() - used_);
            std::memcpy(buf_.data() + used_, s, k);
            used_ += k;
            s += k;
            n -= k;
        }
    }
    void U8(uint8_t v) { Put(&v, 1); }
    void U16(uint16_t v)
    {
        uint8_t b[2] = { uint8_t(v), uint8_t(v >> 8) };
        Put(b, 2);
    }
    void U32(uint32_t v)
    {
        uint8_t b[4] = { uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24) };
        Put(b, 4);
    }
    void I32(int32_t v) { U32(uint32_t(v)); }
    void F32(float f)
    {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        U32(v);
    }
    // The text, then zero bytes up to width.
    void Fixed(std::string_view s, size_t width)
    {
        for (size_t i = 0; i < width; ++i) U8(i < s.size() ? uint8_t(s[i]) : 0);
    }
    void Header(uint32_t type, uint64_t size)
    {
        if (size > 0xFFFFFFFFu) throw std::runtime_error("section too big for a stream file");
        U32(type);
        U32(uint32_t(size));
        U32(BenchVersion);
    }
    uint64_t Written() const { return written_ + used_; }

    // Flushes and closes; checks that exactly the planned number of bytes went out.
    void Finish(uint64_t expected)
    {
        Flush();
        if (std::fclose(f_) != 0) {
            f_ = nullptr;
            throw std::runtime_error("cannot write " + path_ + ": " + std::strerror(errno));
        }
        f_ = nullptr;
        if (written_ != expected)
            throw std::runtime_error("generator of " + path_ + " wrote " + std::to_string(written_) + " bytes, planned "
                + std::to_string(expected));
    }

private:
    void Flush()
    {
        if (used_ && std::fwrite(buf_.data(), 1, used_, f_) != used_)
            throw std::runtime_error("cannot write " + path_ + ": " + std::strerror(errno));
        written_ += used_;
        used_ = 0;
    }

    std::string path_;
    std::FILE* f_;
    std::vector<uint8_t> buf_;
    size_t used_ = 0;
    uint64_t written_ = 0;
};

// ---------------------------------------------------------------- texture dictionary

// D3D8 texture native header: platform, filter and addressing, name, mask, raster format, alpha flag,
// width, height, depth, mip count, raster type, compression; then per mip level its size and its bytes.
constexpr uint64_t TexStructSize = 4 + 4 + 32 + 32 + 4 + 4 + 2 + 2 + 1 + 1 + 1 + 1 + 4 + 8;
static_assert(TexStructSize == 100);
constexpr uint64_t TexNativeBody = Hdr + TexStructSize + Hdr;

void WriteTexture(TFileOut& out, uint32_t i)
{
    out.Header(rwTextureNative, TexNativeBody);
    out.Header(rwStruct, TexStructSize);
    out.U32(8);      // platform: D3D8
    out.U8(2);       // filter: linear
    out.U8(0x11);    // addressing U and V: wrap
    out.U16(0);
    char name[32];
    std::snprintf(name, sizeof name, "tex%06u", i);
    out.Fixed(name, 32);
    out.Fixed("", 32);      // mask
    out.U32(0x0200);        // raster format 1555
    out.U32(0);             // no alpha
    out.U16(4);             // width
    out.U16(4);             // height
    out.U8(16);             // depth
    out.U8(1);              // mip levels
    out.U8(4);              // raster type: texture
    out.U8(1);              // compression: DXT1
    out.U32(8);             // size of mip level 0
    out.U16(uint16_t(i * 2654435761u >> 16)); // DXT1 block: two colours and sixteen 2-bit indices
    out.U16(uint16_t(i));
    out.U32(i * 0x9E3779B9u);
    out.Header(rwExtension, 0);
}

// ---------------------------------------------------------------- model

constexpr uint64_t ClumpStructSize = 12;
constexpr uint64_t FrameStructSize = 4 + 56;
constexpr uint64_t FrameListBody = Hdr + FrameStructSize + Hdr;
constexpr uint64_t MaterialStructSize = 28;
constexpr uint64_t MaterialBody = Hdr + MaterialStructSize + Hdr;
constexpr uint64_t MatListStructSize = 8;
constexpr uint64_t MatListBody = Hdr + MatListStructSize + Hdr + MaterialBody;
constexpr uint64_t AtomicStructSize = 16;
constexpr uint64_t AtomicBody = Hdr + AtomicStructSize + Hdr;

constexpr uint16_t GeoPositions = 0x02, GeoTextured = 0x04, GeoNormals = 0x10, GeoLight = 0x20;

uint64_t GeometryStructSize(uint64_t vertices)
{
    uint64_t triangles = 2 * vertices;
    return 16              // flags, UV sets, native flag, triangle, vertex and morph target counts
        + vertices * 8     // texture coordinates
        + triangles * 8    // triangles
        + 16 + 8           // bounding sphere, has-positions and has-normals flags
        + vertices * 12    // positions
        + vertices * 12;   // normals
}

void WriteGeometryStruct(TFileOut& out, uint32_t vertices)
{
    const uint32_t triangles = 2 * vertices;
    // A grid of quads, 1024 vertices a row; indices wrap like those of a mesh split for 16-bit buffers.
    constexpr uint32_t Row = 1024;
    out.Header(rwStruct, GeometryStructSize(vertices));
    out.U16(GeoPositions | GeoTextured | GeoNormals | GeoLight);
    out.U8(1); // UV sets
    out.U8(0); // not native
    out.U32(triangles);
    out.U32(vertices);
    out.U32(1); // morph targets
    for (uint32_t v = 0; v < vertices; ++v) {
        out.F32(float(v % Row) / Row);
        out.F32(float(v / Row) / Row);
    }
    for (uint32_t t = 0; t < triangles; ++t) {
        uint32_t a = t / 2, b = a + 1, c = a + Row;
        if (t & 1) a = c + 1;
        out.U16(uint16_t(b)); // vertex 2, vertex 1, material, vertex 3
        out.U16(uint16_t(a));
        out.U16(0);
        out.U16(uint16_t(c));
    }
    const float rows = float(vertices / Row + 1);
    out.F32(Row / 2.0f);
    out.F32(rows / 2);
    out.F32(0);
    out.F32(std::sqrt(Row * Row + rows * rows) / 2);
    out.U32(1); // has positions
    out.U32(1); // has normals
    for (uint32_t v = 0; v < vertices; ++v) {
        out.F32(float(v % Row));
        out.F32(float(v / Row));
        out.F32(std::sin(float(v) * 0.01f));
    }
    for (uint32_t v = 0; v < vertices; ++v) {
        float z = std::cos(float(v) * 0.01f);
        out.F32(0);
        out.F32(std::sqrt(1 - z * z));
        out.F32(z);
    }
}

} // namespace

TBigFile WriteBigTxd(const std::string& path, uint32_t textures)
{
    const uint64_t dictBody = Hdr + 4 + uint64_t(textures) * (Hdr + TexNativeBody) + Hdr;
    const uint64_t total = Hdr + dictBody;
    TFileOut out(path);
    out.Header(rwTexDictionary, dictBody);
    out.Header(rwStruct, 4);
    out.U16(uint16_t(textures)); // the count field is 16 bits wide; big dictionaries wrap it
    out.U16(1);                  // device: D3D8
    for (uint32_t i = 0; i < textures; ++i) WriteTexture(out, i);
    out.Header(rwExtension, 0);
    out.Finish(total);
    return { path, total, 3 + 3 * uint64_t(textures) };
}

TBigFile WriteSparseTxd(const std::string& path)
{
    // Dictionary -> Struct, one Texture Native, Extension -> one plugin section whose body runs to the
    // last byte a stream file can have: all but the first bytes are a hole.
    const uint64_t total = MaxStreamPos;
    const uint64_t dictBody = total - Hdr;
    const uint64_t extBody = dictBody - (Hdr + 4) - (Hdr + TexNativeBody) - Hdr;
    const uint64_t pluginBody = extBody - Hdr;
    uint64_t head = 0;
    {
        TFileOut out(path);
        out.Header(rwTexDictionary, dictBody);
        out.Header(rwStruct, 4);
        out.U16(1);
        out.U16(1);
        WriteTexture(out, 0);
        out.Header(rwExtension, extBody);
        out.Header(0x0253F2FF, pluginBody);
        head = Hdr + Hdr + 4 + Hdr + TexNativeBody + Hdr + Hdr;
        out.Finish(head);
    }
    if (::truncate(path.c_str(), off_t(total)) != 0)
        throw std::runtime_error("cannot grow " + path + ": " + std::strerror(errno));
    return { path, total, 7 };
}

namespace {

// The kinds of texture of the sheet dictionary, in turn: what a vehicle or map dictionary holds.
struct TSheetKind {
    uint16_t Width, Height;
    uint8_t Levels; // a full chain, or 1
    uint8_t Dxt;    // the D3D8 compression byte: 1, 5, or 0 for a raster format
    uint32_t Raster; // the raster format word
    uint8_t Depth;
};
constexpr TSheetKind SheetKinds[] = {
    { 256, 256, 9, 1, 0x8200, 16 },  // DXT1 with mip levels
    { 512, 512, 10, 5, 0x8300, 16 }, // DXT5 with mip levels
    { 128, 64, 1, 0, 0x0500, 32 },   // 8888
    { 256, 256, 1, 0, 0x2500, 8 },   // 8-bit palette of 8888 colours
    { 1024, 1024, 1, 1, 0x0200, 16 } // a big DXT1 without mip levels
};

uint64_t SheetLevelBytes(const TSheetKind& k, uint32_t w, uint32_t h)
{
    const uint64_t blocks = uint64_t((w + 3) / 4) * ((h + 3) / 4);
    if (k.Dxt) return blocks * (k.Dxt == 1 ? 8 : 16);
    return uint64_t(w) * h * (k.Depth / 8);
}

uint64_t SheetStructSize(const TSheetKind& k)
{
    uint64_t size = 88 + (k.Raster & 0x2000 ? 1024 : 0);
    uint32_t w = k.Width, h = k.Height;
    for (unsigned l = 0; l < k.Levels; ++l, w = std::max(1u, w / 2), h = std::max(1u, h / 2)) size += 4 + SheetLevelBytes(k, w, h);
    return size;
}

} // namespace

TBigFile WriteSheetTxd(const std::string& path, uint32_t textures)
{
    uint64_t dictBody = Hdr + 4 + Hdr;
    for (uint32_t i = 0; i < textures; ++i) dictBody += Hdr + Hdr + SheetStructSize(SheetKinds[i % 5]) + Hdr;
    TFileOut out(path);
    out.Header(rwTexDictionary, dictBody);
    out.Header(rwStruct, 4);
    out.U16(uint16_t(textures));
    out.U16(1);
    uint32_t seed = 2463534242u;
    auto next = [&seed] { return seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5; };
    for (uint32_t i = 0; i < textures; ++i) {
        const TSheetKind& k = SheetKinds[i % 5];
        const uint64_t structSize = SheetStructSize(k);
        out.Header(rwTextureNative, Hdr + structSize + Hdr);
        out.Header(rwStruct, structSize);
        out.U32(8);
        out.U32(0x1102);
        char name[32];
        std::snprintf(name, sizeof name, "sheet_texture_%03u", i);
        out.Fixed(name, 32);
        out.Fixed("", 32);
        out.U32(k.Raster);
        out.U32(k.Dxt == 5 || (k.Raster & 0x0F00) == 0x0500 ? 1 : 0);
        out.U16(k.Width);
        out.U16(k.Height);
        out.U8(k.Depth);
        out.U8(k.Levels);
        out.U8(4);
        out.U8(k.Dxt);
        if (k.Raster & 0x2000)
            for (uint32_t c = 0; c < 256; ++c) out.U32(next() | 0xFF000000u);
        // The pixels: a colour gradient over the texture with some noise, so thumbnails and the sheet
        // compress like real pictures rather than like noise or flat colour.
        uint32_t w = k.Width, h = k.Height;
        for (unsigned l = 0; l < k.Levels; ++l, w = std::max(1u, w / 2), h = std::max(1u, h / 2)) {
            const uint64_t bytes = SheetLevelBytes(k, w, h);
            out.U32(uint32_t(bytes));
            if (k.Dxt) {
                const uint32_t bw = std::max(1u, (w + 3) / 4), bh = std::max(1u, (h + 3) / 4);
                for (uint32_t by = 0; by < bh; ++by)
                    for (uint32_t bx = 0; bx < bw; ++bx) {
                        if (k.Dxt == 5) {
                            out.U8(255), out.U8(uint8_t(bx * 255 / bw));
                            for (int b = 0; b < 6; ++b) out.U8(uint8_t(next()));
                        }
                        const uint16_t c0 = uint16_t((bx * 31 / bw) << 11 | (by * 63 / bh) << 5 | (i % 32));
                        out.U16(c0);
                        out.U16(uint16_t(c0 ^ 0x0841));
                        out.U32(next() & 0x55555555u);
                    }
            } else {
                for (uint32_t y = 0; y < h; ++y)
                    for (uint32_t x = 0; x < w; ++x) {
                        const uint32_t noise = next() & 15;
                        if (k.Depth == 8) out.U8(uint8_t((x + y) / 2 + noise));
                        else out.U32(0xFF000000u | (x * 255 / w) << 16 | (y * 255 / h) << 8 | (i * 7 + noise));
                    }
            }
        }
        out.Header(rwExtension, 0);
    }
    out.Header(rwExtension, 0);
    out.Finish(Hdr + dictBody);
    return { path, Hdr + dictBody, 3 + 3 * uint64_t(textures) };
}

TBigFile WriteBigDff(const std::string& path, uint32_t vertices)
{
    const uint64_t geoStruct = GeometryStructSize(vertices);
    const uint64_t geometryBody = Hdr + geoStruct + Hdr + MatListBody + Hdr;
    const uint64_t geoListBody = Hdr + 4 + Hdr + geometryBody;
    const uint64_t clumpBody
        = Hdr + ClumpStructSize + Hdr + FrameListBody + Hdr + geoListBody + Hdr + AtomicBody + Hdr;
    const uint64_t total = Hdr + clumpBody;

    TFileOut out(path);
    out.Header(rwClump, clumpBody);
    out.Header(rwStruct, ClumpStructSize);
    out.U32(1); // atomics
    out.U32(0); // lights
    out.U32(0); // cameras

    out.Header(rwFrameList, FrameListBody);
    out.Header(rwStruct, FrameStructSize);
    out.U32(1); // frames
    const float rotation[9] = { 1, 0, 0, 0, 1, 0, 0, 0, 1 };
    for (float f : rotation) out.F32(f);
    out.F32(0);
    out.F32(0);
    out.F32(0);
    out.I32(-1); // no parent
    out.U32(0);  // matrix flags
    out.Header(rwExtension, 0);

    out.Header(rwGeometryList, geoListBody);
    out.Header(rwStruct, 4);
    out.U32(1); // geometries
    out.Header(rwGeometry, geometryBody);
    WriteGeometryStruct(out, vertices);
    out.Header(rwMaterialList, MatListBody);
    out.Header(rwStruct, MatListStructSize);
    out.U32(1);  // materials
    out.I32(-1); // a material of its own, not a copy
    out.Header(rwMaterial, MaterialBody);
    out.Header(rwStruct, MaterialStructSize);
    out.U32(0);          // flags
    out.U32(0xFFFFFFFF); // colour RGBA
    out.U32(0);          // unused
    out.U32(0);          // not textured
    out.F32(1);          // ambient, specular, diffuse
    out.F32(1);
    out.F32(1);
    out.Header(rwExtension, 0);
    out.Header(rwExtension, 0); // of the geometry

    out.Header(rwAtomic, AtomicBody);
    out.Header(rwStruct, AtomicStructSize);
    out.U32(0); // frame
    out.U32(0); // geometry
    out.U32(5); // collision test and render
    out.U32(0);
    out.Header(rwExtension, 0);
    out.Header(rwExtension, 0); // of the clump
    out.Finish(total);
    return { path, total, 19 };
}

std::string PrivateProgramFolder(const std::string& tag)
{
    std::string tmpl = "/tmp/strandel-" + tag + "-XXXXXX";
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("cannot make a folder under /tmp");
    namespace fs = std::filesystem;
    const fs::path catalogue = fs::read_symlink("/proc/self/exe").parent_path() / "RW_Secs.ini";
    if (fs::exists(catalogue)) fs::copy_file(catalogue, fs::path(tmpl) / "RW_Secs.ini");
    ::setenv("STRANDEL_HOME", tmpl.c_str(), 1);
    return tmpl;
}

void WriteImgV2(const std::string& path, const std::vector<TGenImgEntry>& entries)
{
    constexpr uint64_t Sector = 2048; // an IMG archive counts in sectors of 2 KiB
    std::vector<uint8_t> head(8 + 32 * entries.size(), 0);
    PutU32LE(head.data(), 0x32524556); // "VER2"
    PutU32LE(head.data() + 4, uint32_t(entries.size()));
    uint64_t sector = (head.size() + Sector - 1) / Sector;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot make " + path);
    for (size_t i = 0; i < entries.size(); ++i) {
        const TGenImgEntry& e = entries[i];
        uint8_t* at = head.data() + 8 + 32 * i;
        PutU32LE(at, uint32_t(sector));
        at[4] = uint8_t(e.Sectors);
        at[5] = uint8_t(e.Sectors >> 8);
        std::copy(e.Name.begin(), e.Name.begin() + std::ptrdiff_t(std::min<size_t>(e.Name.size(), 23)), at + 8);
        if (e.Data && ::pwrite(fd, e.Data->data(), e.Data->size(), off_t(sector * Sector)) != ssize_t(e.Data->size())) {
            ::close(fd);
            throw std::runtime_error("cannot write " + path);
        }
        sector += e.Sectors;
    }
    const bool ok = ::pwrite(fd, head.data(), head.size(), 0) == ssize_t(head.size())
        && ::ftruncate(fd, off_t(sector * Sector)) == 0;
    ::close(fd);
    if (!ok) throw std::runtime_error("cannot write " + path);
}

void WriteManyEntryImg(const std::string& path, size_t count, const std::vector<uint8_t>& model)
{
    std::vector<TGenImgEntry> entries(std::max<size_t>(count, 1));
    for (size_t i = 0; i + 1 < entries.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "lae2_object%05zu.%s", i % 100000, i % 3 == 2 ? "txd" : "dff");
        entries[i].Name = name;
    }
    entries.back() = { "lae2_lastmodel.dff", uint32_t((model.size() + 2047) / 2048), &model };
    WriteImgV2(path, entries);
}

} // namespace strandel::bench
