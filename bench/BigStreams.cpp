#include "BigStreams.h"

#include <unistd.h>

#include <cstdlib>

#include <filesystem>
#include "SectionIds.h"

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

} // namespace strandel::bench
