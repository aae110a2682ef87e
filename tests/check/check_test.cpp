// The check's rules: each trips on a small file made to break it, and the real files of the corpus trip
// none.
#include "Check.h"
#include "ScriptedUi.h"

#include <gmock/gmock.h>

#include <array>
#include <filesystem>

using namespace strandel;
using namespace strandel::test;

namespace {

Bytes Words(std::initializer_list<uint32_t> words)
{
    Bytes b;
    for (uint32_t w : words)
        for (int k = 0; k < 4; ++k) b.push_back(uint8_t(w >> (8 * k)));
    return b;
}

// A D3D8 texture native's Struct with the name given (the rest zero).
Bytes TextureHeader(const std::string& name)
{
    Bytes b = Words({ 8, 0x1106 });
    Bytes n(32, 0);
    for (size_t i = 0; i < name.size() && i < n.size(); ++i) n[i] = uint8_t(name[i]);
    b.insert(b.end(), n.begin(), n.end());
    b.resize(88, 0);
    return b;
}

std::vector<TFinding> CheckBytes(const Bytes& bytes, unsigned targets = ctEverywhere)
{
    Fixture f;
    EXPECT_TRUE(f.Open(bytes));
    return CheckDocument(f.app, targets);
}

} // namespace

TEST(Check, EveryRuleTripsOnItsCase)
{
    struct Case {
        const char* name;
        Bytes file;
        unsigned targets;
        const char* rule;
        const char* what; // a part of the finding's text
        size_t index;     // the section it names (-1: the file)
        size_t count = 1; // findings in all (the first is the one described)
    };
    auto clump = [](uint32_t atomics, int children) {
        ChunkBuilder b;
        b.Begin(0x10).Data(0x01, Words({ atomics, 0, 0 }));
        for (int i = 0; i < children; ++i) b.Begin(0x14).Data(0x01, Words({ 0, 0, 5, 0 })).End();
        b.End();
        return b.Get();
    };
    auto txd = [](uint16_t count, std::vector<std::string> names) {
        ChunkBuilder b;
        b.Begin(0x16).Data(0x01, Bytes { uint8_t(count), uint8_t(count >> 8), 1, 0 });
        for (const std::string& n : names) b.Begin(0x15).Data(0x01, TextureHeader(n)).Empty(0x03).End();
        b.End();
        return b.Get();
    };
    auto materials = [](std::initializer_list<uint32_t> indices, int children, uint32_t textured, int textures) {
        ChunkBuilder b;
        Bytes s = Words({ uint32_t(indices.size()) });
        for (uint32_t i : indices) {
            Bytes w = Words({ i });
            s.insert(s.end(), w.begin(), w.end());
        }
        b.Begin(0x08).Data(0x01, s);
        for (int i = 0; i < children; ++i) {
            b.Begin(0x07).Data(0x01, Words({ 0, 0xFFFFFFFF, 1, textured }));
            for (int t = 0; t < textures; ++t) b.Begin(0x06).Data(0x01, Words({ 0x1106 })).Data(0x02, Bytes { 'a', 0 }).End();
            b.End();
        }
        b.End();
        return b.Get();
    };
    // A clump of frames with these parents (an extension each), one geometry and an atomic naming a frame.
    auto hierarchy = [](std::vector<int32_t> parents, uint32_t atomicFrame) {
        ChunkBuilder b;
        b.Begin(0x10).Data(0x01, Words({ 1, 0, 0 }));
        Bytes frames = Words({ uint32_t(parents.size()) });
        for (int32_t p : parents) {
            Bytes f(48, 0);
            Bytes w = Words({ uint32_t(p), 0 });
            f.insert(f.end(), w.begin(), w.end());
            frames.insert(frames.end(), f.begin(), f.end());
        }
        b.Begin(0x0E).Data(0x01, frames);
        for (size_t i = 0; i < parents.size(); ++i) b.Empty(0x03);
        b.End();
        b.Begin(0x1A).Data(0x01, Words({ 1 })).Begin(0x0F).Data(0x01, Words({ 0, 0, 3, 1 })).End().End();
        b.Begin(0x14).Data(0x01, Words({ atomicFrame, 0, 5, 0 })).End();
        b.End();
        return b.Get();
    };
    ChunkBuilder uvFirst;
    uvFirst.Begin(0x2B).Data(0x01, Words({ 0 })).End().Begin(0x10).Data(0x01, Words({ 0, 0, 0 })).End();
    ChunkBuilder mixed;
    mixed.Begin(0x10).Data(0x01, Words({ 0, 0, 0 })).DataV(0x02, 0x1003FFFF, { 'x', 0 }).DataV(0x02, 0x1003FFFF, { 'y', 0 }).End();
    // A geometry of 3 vertices (positions only) and two triangles, with one material.
    auto triangles = [](std::vector<std::array<uint16_t, 4>> faces, bool binMesh = true, int nightColours = -1) {
        ByteWriter w;
        w.U16(0x02).U8(0).U8(0).I32(int32_t(faces.size())).I32(3).I32(1);
        for (auto f : faces) w.U16(f[0]).U16(f[1]).U16(f[2]).U16(f[3]);
        w.Raw(Bytes(16, 0)).U32(1).U32(0); // bounding sphere, has positions, no normals
        w.Raw(Bytes(36, 0));
        ChunkBuilder b;
        b.Begin(0x0F).Data(0x01, w.Take()).Begin(0x08).Data(0x01, Words({ 1, 0xFFFFFFFF }));
        b.Begin(0x07).Data(0x01, Words({ 0, 0xFFFFFFFF, 1, 0 })).End().End();
        b.Begin(0x03);
        if (binMesh) b.Empty(0x50E);
        if (nightColours >= 0) b.Data(0x0253F2F9, Bytes(4 + 4 * size_t(nightColours), 0));
        b.End().End();
        return b.Get();
    };
    ChunkBuilder geometry;
    geometry.Begin(0x0F).Data(0x01, Words({ 0x00010002, 0, 70000, 1 })).End();
    Bytes tail = clump(0, 0);
    tail.insert(tail.end(), { 1, 2, 3 });
    // The clump's Struct claims 100 bytes, past the clump and the file.
    Bytes pastParent = clump(0, 0);
    pastParent[16] = 100;

    const Case cases[] = {
        { "a clump counting more atomics", clump(2, 1), ctEverywhere, "structure.struct-count",
            "its Struct counts 2 atomics; it holds 1", 0 },
        { "a dictionary counting fewer textures", txd(1, { "a", "b" }), ctEverywhere, "structure.struct-count",
            "its Struct counts 1 textures; it holds 2", 0 },
        { "a material list naming more materials of their own", materials({ 0xFFFFFFFF, 0xFFFFFFFF }, 1, 0, 0),
            ctEverywhere, "structure.struct-count", "lists 2 materials of their own; it holds 1", 0 },
        { "a material list cut inside its indices", materials({ 0xFFFFFFFF }, 1, 0, 0), ctEverywhere, "", "", 0 },
        { "a textured material without its texture", materials({ 0xFFFFFFFF }, 1, 1, 0), ctEverywhere,
            "structure.struct-count", "says it is textured; it holds 0 textures", 2 },
        { "an untextured material with a texture", materials({ 0xFFFFFFFF }, 1, 0, 1), ctEverywhere,
            "structure.struct-count", "says it is not textured; it holds 1 texture", 2 },
        { "two sections of another version", mixed.Get(), ctEverywhere, "structure.mixed-versions",
            "2 sections are stamped 0x1003FFFF, the file 0x1803FFFF; this is the first", 2 },
        { "bytes after the last section", tail, ctEverywhere, "structure.kept-bytes", "3 bytes after the last section",
            size_t(-1) },
        // The file cut short inside the Struct, the Struct past its parent, and (a note) the 12 bytes its real
        // size leaves.
        { "a section past its parent", pastParent, ctEverywhere, "structure.load-error",
            "the section claims 100 bytes, the file holds 12 of them", size_t(-1), 3 },
        { "a sound hierarchy", hierarchy({ -1, 0, 1 }, 2), ctEverywhere, "", "", 0 },
        { "an atomic naming a frame past the list", hierarchy({ -1, 0 }, 2), ctEverywhere, "atomic.indices",
            "it names frame 2; the frame list has 2", 10 },
        { "a parent past the list", hierarchy({ -1, 5 }, 0), ctEverywhere, "frame.parents",
            "frame 1 names parent 5; there are 2 frames", 2 },
        { "two frames each the other's parent", hierarchy({ 1, 0 }, 0), ctEverywhere, "frame.parents",
            "frame 0 is its own ancestor (parent 1)", 2, 3 },
        { "sound triangles", triangles({ { 1, 0, 0, 2 }, { 2, 1, 0, 0 } }), ctEverywhere, "", "", 0 },
        { "triangles past the vertices", triangles({ { 1, 0, 0, 3 }, { 2, 9, 0, 0 } }), ctEverywhere,
            "geometry.triangles", "triangle 0 uses vertex 3; the geometry has 3 (and 1 more triangles like it)", 0 },
        { "a triangle past the materials", triangles({ { 1, 0, 0, 2 }, { 2, 1, 1, 0 } }), ctEverywhere,
            "geometry.triangles", "triangle 1 uses material 1; the geometry has 1", 0 },
        { "a geometry without a Bin Mesh", triangles({ { 1, 0, 0, 2 } }, false), ctEverywhere, "geometry.bin-mesh",
            "its Extension holds no Bin Mesh PLG", 0 },
        { "night colours for 3 vertices", triangles({ { 1, 0, 0, 2 } }, true, 3), ctEverywhere, "", "", 0 },
        { "night colours for 2 of 3 vertices", triangles({ { 1, 0, 0, 2 } }, true, 2), ctEverywhere,
            "geometry.night-colors", "it holds 2 colours; the geometry has 3 vertices", 8 },
        { "a geometry of 70,000 vertices", geometry.Get(), ctEverywhere, "geometry.vertex-limit",
            "it has 70,000 vertices; at most 65,535 can be indexed", 0 },
        { "a texture name of 32 bytes, for SA-MP", txd(1, { std::string(32, 'n') }), ctSamp, "texture.name-length",
            "is 32 bytes long; 31 fit", 2 },
        { "an empty texture name, for SA-MP", txd(1, { "" }), ctSamp, "texture.name-length", "is empty", 2 },
        { "the same names without a host: nothing", txd(1, { "" }), ctEverywhere, "", "", 0 },
        // (The material's Struct says one texture: that is a count error everywhere as well.)
        { "two textures in a material, for SA-MP", materials({ 0xFFFFFFFF }, 1, 1, 2), ctSamp,
            "material.texture-count", "it holds 2 textures", 2, 2 },
        { "a UV animation dictionary ahead of the clump, for MTA", uvFirst.Get(), ctMta, "uvanim.before-clump",
            "the model begins with it", 0 },
        { "the same without a host: nothing", uvFirst.Get(), ctEverywhere, "", "", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<TFinding> found = CheckBytes(c.file, c.targets);
        if (!*c.rule) {
            for (const TFinding& f : found) ADD_FAILURE() << FindingLine(f);
            continue;
        }
        std::string all;
        for (const TFinding& f : found) all += FindingLine(f) + "\n";
        ASSERT_EQ(found.size(), c.count) << all;
        // The case's finding: the first of its rule.
        const auto it = std::find_if(found.begin(), found.end(), [&](const TFinding& f) { return f.Rule == c.rule; });
        ASSERT_NE(it, found.end()) << all;
        EXPECT_THAT(it->What, testing::HasSubstr(c.what));
        EXPECT_EQ(it->Index, c.index);
        EXPECT_EQ(it->Severity, FindRule(c.rule)->Severity);
        EXPECT_FALSE(it->Why.empty());
        EXPECT_FALSE(it->Fix.empty());
    }
}

TEST(Check, FindingLineNamesRuleSectionAndOffset)
{
    ChunkBuilder b;
    b.Begin(0x10).Data(0x01, Words({ 3, 0, 0 })).End();
    const std::vector<TFinding> found = CheckBytes(b.Get());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(FindingLine(found[0]),
        "error structure.struct-count Clump (index 0, byte 0x0): its Struct counts 3 atomics; it holds 0");
}

TEST(Check, RulesAreNamedOnceAndTargetsByName)
{
    std::set<std::string_view> ids;
    for (const TRule& r : Rules()) {
        EXPECT_TRUE(ids.insert(r.Id).second) << r.Id;
        EXPECT_NE(r.Id.find('.'), std::string_view::npos) << r.Id;
        EXPECT_TRUE(r.Run);
    }
    EXPECT_EQ(CheckTargetNamed("sa"), unsigned(ctSa));
    EXPECT_EQ(CheckTargetNamed("samp"), unsigned(ctSamp));
    EXPECT_EQ(CheckTargetNamed("gta5"), 0u);
}

// Notes may be (files taken from archives keep their padding as bytes after the last section). The files
// the corpus's manifest lists with a QUIRK are damaged on purpose and left out; a few files made by tools
// for their own tests have the findings listed here.
TEST(CheckCorpus, RealFilesTripNoRule)
{
    std::set<std::string> quirks;
    {
        std::ifstream manifest(CorpusDir() + "/MANIFEST.tsv");
        for (std::string line; std::getline(manifest, line);)
            if (line.find("QUIRK") != std::string::npos) quirks.insert(line.substr(0, line.find('\t')));
    }
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(CorpusDir())) {
        const std::string name = e.path().filename().string();
        if (!e.is_regular_file() || name == "MANIFEST.tsv" || quirks.count(name)) continue;
        SCOPED_TRACE(name);
        Fixture f;
        std::ifstream in(e.path(), std::ios::binary);
        const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!f.Open(bytes, name)) continue;
        ++files;
        for (unsigned targets : { unsigned(ctEverywhere), unsigned(ctGta3), unsigned(ctVc), unsigned(ctSa),
                 unsigned(ctSamp), unsigned(ctMta) })
            for (const TFinding& x : CheckDocument(f.app, targets)) {
                const bool known = name == "rwio2_large-input.dff" && x.Rule == "geometry.bin-mesh";
                if (x.Severity != TSeverity::Note && !known) ADD_FAILURE() << FindingLine(x);
            }
    }
    EXPECT_GT(files, 10);
}
