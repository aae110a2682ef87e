// The fields the decoders give their rows: every row a decoder leaves editable takes a new value of its type
// at its own bytes (the row reads the value back, no other byte of the file changes, undo and redo give the
// file back byte for byte), every decoder has such rows unless all of its values steer the layout, and values
// a field cannot hold are refused without changing anything.
#include "DecodeFixture.h"
#include "Samples.h"
#include "History.h"
#include "Registry.h"
#include "SectionIds.h"
#include "Values.h"
#include "Version.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace strandel::test {
namespace {

using T = TFieldType;

// ---------------------------------------------------------------- new values

uint64_t ReadLE(const uint8_t* p, uint32_t n)
{
    uint64_t v = 0;
    for (uint32_t i = 0; i < n; ++i) v |= uint64_t(p[i]) << (8 * i);
    return v;
}

std::string F3Text(float v)
{
    char buf[64];
    return std::string(buf, FormatF3(buf, buf + sizeof buf, v, '.'));
}

// A float 1.5 above v, or 1.5 (2.5) where adding does not change the float.
std::string NewFloat(float v)
{
    const float next = v + 1.5f;
    if (std::isfinite(next) && next != v) return F3Text(next);
    return v == 1.5f ? "2.500" : "1.500";
}

// A text of at most max characters that differs from old (same length where old has one and it fits).
std::string NewText(std::string_view old, size_t max)
{
    const size_t n = old.empty() ? std::min<size_t>(3, max) : std::min(old.size(), max);
    std::string s(n, 'x');
    for (size_t i = 0; i < n; ++i)
        if (i < old.size() && old[i] == 'x') s[i] = 'y';
    return s;
}

struct TIntRange {
    int64_t Min, Max;
    uint32_t Width;
    bool Signed;
};

TIntRange IntRange(T t)
{
    switch (t) {
    case T::I32:
        return { INT32_MIN, INT32_MAX, 4, true };
    case T::I16:
        return { INT16_MIN, INT16_MAX, 2, true };
    case T::I8:
    case T::I8List:
        return { INT8_MIN, INT8_MAX, 1, true };
    case T::U16:
    case T::Hex16:
    case T::U16List:
        return { 0, UINT16_MAX, 2, false };
    case T::U8:
    case T::Hex8:
    case T::Rgba:
        return { 0, UINT8_MAX, 1, false };
    default:
        return { 0, UINT32_MAX, 4, false };
    }
}

int64_t IntAt(const uint8_t* p, const TIntRange& r)
{
    const uint64_t raw = ReadLE(p, r.Width);
    if (!r.Signed) return int64_t(raw);
    const uint64_t sign = uint64_t(1) << (8 * r.Width - 1);
    return int64_t(raw ^ sign) - int64_t(sign);
}

int64_t Another(int64_t v, const TIntRange& r)
{
    return v < r.Max ? v + 1 : v - 1;
}

std::string Hex(uint64_t v)
{
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%llX", static_cast<unsigned long long>(v));
    return buf;
}

// A value text for the field that differs from its bytes at p, in the notations a user types: another number
// in range, another named value, a flag word with a bit toggled that may change, every element of a list
// changed, a different short name. None when the field can hold no other value (a one-byte name).
std::optional<std::string> NewValue(const TRowField& f, const uint8_t* p)
{
    switch (f.Type) {
    case T::I32:
    case T::U32:
    case T::Hex32:
    case T::I16:
    case T::U16:
    case T::Hex16:
    case T::I8:
    case T::U8:
    case T::Hex8: {
        const TIntRange r = IntRange(f.Type);
        const int64_t v = IntAt(p, r);
        const bool hex = f.Type == T::Hex32 || f.Type == T::Hex16 || f.Type == T::Hex8;
        if (!f.Bits.empty() || f.FixedBits || hex) {
            // Toggle the first named bit that may change, else the lowest bit that may change.
            uint32_t bit = 0;
            for (const TNamedValue& b : f.Bits)
                if (!(b.Value & f.FixedBits)) {
                    bit = b.Value;
                    break;
                }
            for (uint32_t k = 0; !bit && k < 8 * r.Width; ++k)
                if (!(f.FixedBits & (1u << k))) bit = 1u << k;
            const uint64_t toggled = uint64_t(v) ^ bit;
            return hex ? Hex(toggled & ((uint64_t(1) << (8 * r.Width)) - 1)) : std::to_string(toggled);
        }
        for (const TNamedValue& n : f.Names)
            if (int64_t(n.Value) != v && int64_t(n.Value) >= r.Min && int64_t(n.Value) <= r.Max) return n.Name;
        return std::to_string(Another(v, r));
    }
    case T::F32: {
        float v;
        std::memcpy(&v, p, 4);
        return NewFloat(v);
    }
    case T::F32List:
    case T::I8List:
    case T::U16List:
    case T::U32List:
    case T::Rgba: {
        const uint32_t count = f.Type == T::Rgba ? 4 : f.Count;
        std::string s;
        for (uint32_t i = 0; i < count; ++i) {
            if (i) s += "; ";
            if (f.Type == T::F32List) {
                float v;
                std::memcpy(&v, p + 4 * i, 4);
                s += NewFloat(v);
            } else {
                const TIntRange r = IntRange(f.Type);
                s += std::to_string(Another(IntAt(p + r.Width * i, r), r));
            }
        }
        return s;
    }
    case T::Text: {
        if (f.Count < 2) return std::nullopt;
        const std::string_view old(
            reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), f.Count));
        return NewText(old, std::min<size_t>(3, f.Count - 1));
    }
    default:
        return std::nullopt;
    }
}

// ---------------------------------------------------------------- the sections walked

Bytes FileBytes(const TApp& app)
{
    const TMemoryStream s = app.Doc.WriteStream();
    return Bytes(s.Memory(), s.Memory() + s.Size());
}

Bytes BodyOf(const TSecNode* n)
{
    return Bytes(n->Rec.Data.Memory(), n->Rec.Data.Memory() + n->Rec.Data.Size());
}

// A file and the pre-order indices of the sections in it to walk.
struct TSample {
    std::string Name;
    std::string Path; // a corpus file, or
    Bytes File; // bytes made here
    std::vector<size_t> Indices;
};

// A body that sits where the registry's sample puts the entry's sections (place 0: in its parent, 1 and 2:
// in the extension of an owner).
TSample Made(const char* decoder, size_t place, const Bytes& body)
{
    for (const TDecoderEntry& e : Decoders())
        if (std::string_view(e.Name) == decoder) {
            TDecoderSample s = DecoderSample(e, place, body, StampRW36);
            return { decoder, {}, std::move(s.Bytes), { s.Index } };
        }
    ADD_FAILURE() << "no decoder " << decoder;
    return {};
}

// An embedded texture of a material effect slot: Texture { Struct (filter word), String, String, Extension }.
Bytes EmbeddedTexture(const char* name, const char* mask)
{
    ChunkBuilder b;
    b.Begin(rwTexture);
    b.Data(rwStruct, ByteWriter().U32(0x1106).Take());
    b.Data(rwString, RwString(name)).Data(rwString, RwString(mask)).Empty(rwExtension);
    b.End();
    return b.Take();
}

// Bodies for what no corpus file holds: decoders without a real sample, and the forms of the others that
// the files do not show (effect types, slots, platforms, split tables).
std::vector<TSample> MadeSamples()
{
    std::vector<TSample> out;
    ByteWriter w;

    w.F32(1).F32(0.75f).F32(0).F32(0).F32(0.1f).F32(1000).F32(500).I32(1);
    out.push_back(Made("camera struct", 0, w.Take()));
    out.push_back(Made("frame index of a camera", 0, ByteWriter().I32(2).Take()));
    out.push_back(Made("UV animation dictionary struct", 0, ByteWriter().I32(1).Take()));
    out.push_back(Made("pipeline set", 1, ByteWriter().U32(0x53F20098).Take()));
    out.push_back(Made("sky mipmap", 1, ByteWriter().U32(0xFC0).Take()));

    // One entry, a title and two strings (lengths count the NUL).
    w.I32(1).I32(6).Fixed("Title", 6).I32(3).I32(2).I32(4).Fixed("abc", 4).I32(8).Fixed("defghij", 8);
    out.push_back(Made("user data", 1, w.Take()));

    // Xbox: the D3D header with has-alpha and cube words, an Xbox compression byte and the data size.
    w.U32(5).U32(0x1106).Fixed("tex", 32).Fixed("mask", 32).U32(0x0500).U16(1).U16(0);
    w.U16(2).U16(2).U8(32).U8(1).U8(4).U8(0).U32(16).Zeros(16);
    out.push_back(Made("texture native struct", 0, w.Take()));
    // PS2: platform and filter word only; and a whole PS2 dictionary, whose raster header and data are
    // sections 7 and 8.
    w.U32(0x00325350).U32(0x1106);
    out.push_back(Made("texture native struct", 0, w.Take()));
    out.push_back({ "PS2 dictionary", {},
        MakePs2Txd({ { "ps2", 32, 32, 2, 8, false, [](uint32_t, uint32_t x, uint32_t) { return x; }, std::vector<uint32_t>(256, 0xFF102030) } }),
        { 7, 8 } });

    // A delta morph target of two vertices that both have position deltas.
    w.I32(1).I32(4).Fixed("abc", 4).U32(0x02).U32(6).U32(1).U32(2).U8(0x82);
    w.F32(0.5f).F32(0).F32(0).F32(0).F32(0.25f).F32(0).F32(1).F32(2).F32(3).F32(4);
    out.push_back(Made("delta morph", 1, w.Take()));
    // A sector's visibility (index 0, one byte of map) and a world's lightmap word.
    out.push_back(Made("geometric PVS", 1, ByteWriter().I32(0).I32(1).U32(0).U8(1).Take()));
    out.push_back(Made("lightmap PLG", 1, ByteWriter().U32(0).Take()));
    // A platform-independent dictionary of one 2 x 2 32-bit texture, and a table of contents of one entry.
    {
        ChunkBuilder image;
        image.Begin(0x18).Data(0x01, ByteWriter().I32(2).I32(2).I32(32).I32(8).Take()).End();
        Bytes img = image.Take();
        PutU32LE(img.data() + 4, 12 + 16 + 16); // the pixels lie in the Image after its Struct
        img.resize(img.size() + 16, 0x80);
        ChunkBuilder texture;
        texture.Begin(0x06).Data(0x01, ByteWriter().U32(0x1102).Take()).Data(0x02, RwString("tex")).Data(0x02, RwString(""));
        texture.Begin(0x03).End().End();
        w.U16(1).U16(1).U32(1).Raw(img).Raw(texture.Take());
        out.push_back(Made("platform-independent texture dictionary", 0, w.Take()));
    }
    out.push_back(Made("table of contents", 0, ByteWriter().U32(1).U32(0x24).U32(0).U32(0).Zeros(16).Take()));

    // A UV animation: 88-byte head and two 32-byte keys.
    w.I32(0x100).U32(0x1C0).I32(2).U32(0).F32(1).I32(0).Fixed("scroll", 32);
    for (uint32_t c = 0; c < 8; ++c) w.U32(c);
    for (int k = 0; k < 2; ++k) {
        w.F32(float(k));
        for (int v = 0; v < 6; ++v) w.F32(0.5f * float(v));
        w.I32(k - 1);
    }
    out.push_back(Made("animation", 0, w.Take()));

    // Bump map with texture A (no texture B), then dual texture without a texture.
    w.U32(1).U32(1).F32(0.5f).U32(1).Raw(EmbeddedTexture("bump", "bumpmask")).U32(0);
    w.U32(4).I32(5).I32(6).U32(0);
    out.push_back(Made("material effects", 1, w.Take()));

    // Two interpolators.
    w.I32(2);
    for (int k = 0; k < 2; ++k) w.U32(0).I32(k).I32(k + 1).F32(0.25f).I32(1 - k);
    out.push_back(Made("morph", 1, w.Take()));

    // One effect of every type with a layout: a 76-byte light, particle, ped attractor, sun glare, a 36-byte
    // interior, enter/exit, road sign, slot machine wheel, cover point, escalator.
    const std::pair<uint32_t, uint32_t> effects[] = { { 0, 76 }, { 1, 24 }, { 3, 56 }, { 4, 0 }, { 5, 36 }, { 6, 44 },
        { 7, 88 }, { 8, 4 }, { 9, 12 }, { 10, 40 } };
    w.U32(uint32_t(std::size(effects)));
    for (auto [type, size] : effects) {
        w.F32(1).F32(2).F32(3).U32(type).U32(size);
        for (uint32_t i = 0; i < size; ++i) w.U8(uint8_t(i % 7 + 1)); // short names, small numbers
    }
    out.push_back(Made("2d effect", 1, w.Take()));

    // A skin whose split data has a mesh: the owning geometry says 2 vertices.
    {
        ByteWriter g, s;
        g.U32(0).U32(0).U32(2).U32(1);
        s.U8(2).U8(1).U8(2).U8(0).U8(0); // bones, used bones, max weights, padding, used list
        s.Raw({ 0, 1, 0, 0, 1, 0, 0, 0 }); // bone indices
        for (int v = 0; v < 8; ++v) s.F32(v % 4 == 0 ? 1.0f : 0.0f);
        s.Zeros(128); // two matrices
        s.I32(4).I32(1).I32(1); // bone limit, meshes, RLE entries
        s.Raw({ 0, 1, 0, 1, 0, 2 }); // remap, mesh range, RLE entry
        ChunkBuilder b;
        b.Begin(rwGeometry).Data(rwStruct, g.Take()).Begin(rwExtension).Data(rwSkin, s.Take()).End().End();
        out.push_back({ "skin with split tables", {}, b.Take(), { 3 } });
    }
    return out;
}

// The corpus sections walked: for each decoder the smallest section of each of a few kinds (the owner, the
// first word, before or from RW 3.4, the size by powers of 16), so that the walk sees the forms the files
// hold and stays short.
std::vector<TSample> CorpusSamples()
{
    struct TCandidate {
        uint32_t Size;
        std::string Path;
        size_t Index;
    };
    std::map<std::tuple<const TDecoderEntry*, uint32_t, uint32_t, bool, int>, TCandidate> smallest;
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(CorpusDir()))
        if (e.path().extension() != ".tsv") files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    for (const std::string& path : files) {
        Fixture fx;
        if (!fx.app.OpenFile(false, path, false)) continue;
        size_t index = 0;
        for (TSecNode* n = fx.app.Doc.Tree.GetFirstNode(); n; n = fx.app.Doc.Tree.GetNext(n), ++index) {
            const TDecoderEntry* e = FindDecoder(n);
            const TSecRecord& r = n->Rec;
            if (!e || !r.HasData || r.IsContainer || r.Version != fx.app.Doc.FileVersion || r.Size == 0) continue;
            const TSecNode* owner = n->Parent() ? n->Parent()->Parent() : nullptr;
            const uint32_t first = std::min<uint32_t>(TByteReader(r.Data.Memory(), r.Data.Size()).U32At(0), 0x1000);
            const auto key = std::make_tuple(e, owner ? owner->Rec.SecType : 0, first,
                LibIdToVersion(r.Version) < 0x34000, std::bit_width(r.Size) / 4);
            auto it = smallest.find(key);
            if (it == smallest.end() || r.Size < it->second.Size) smallest[key] = { r.Size, path, index };
        }
    }
    // At most five kinds per decoder, the smallest first.
    std::map<const TDecoderEntry*, std::vector<TCandidate>> perDecoder;
    for (const auto& [key, c] : smallest) perDecoder[std::get<0>(key)].push_back(c);
    std::map<std::string, TSample> perFile;
    for (auto& [entry, list] : perDecoder) {
        std::sort(list.begin(), list.end(), [](const TCandidate& a, const TCandidate& b) { return a.Size < b.Size; });
        for (size_t i = 0; i < list.size() && i < 5; ++i) {
            TSample& s = perFile[list[i].Path];
            s.Name = std::filesystem::path(list[i].Path).filename().string();
            s.Path = list[i].Path;
            s.Indices.push_back(list[i].Index);
        }
    }
    std::vector<TSample> out;
    for (auto& [path, s] : perFile) out.push_back(std::move(s));
    return out;
}

const std::vector<TSample>& AllSamples()
{
    static const std::vector<TSample> all = [] {
        std::vector<TSample> v = CorpusSamples();
        for (TSample& s : MadeSamples()) v.push_back(std::move(s));
        return v;
    }();
    return all;
}

// Opens a sample in the fixture with every entry listed.
bool OpenSample(Fixture& fx, const TSample& s)
{
    fx.app.Options.SkipCoords = false;
    return s.Path.empty() ? fx.Open(s.File) : fx.app.OpenFile(false, s.Path, false);
}

// ---------------------------------------------------------------- one edit

// The edit of one row in place: the row reads the new value, only the field's bytes changed, and undo and
// redo give them back byte for byte. The whole file is compared when wholeFile is set, else the section's body
// and header (a section of many rows is compared whole once, at its first row). Leaves the edit undone.
void EditRow(TApp& app, TSecNode* node, const TValueList& rows, size_t row, bool wholeFile)
{
    const TRowField f = rows.Field(row);
    SCOPED_TRACE("row " + std::to_string(row) + " '" + std::string(rows.Key(row)) + "' = '"
        + std::string(rows.Value(row)) + "' (" + std::string(FieldTypeName(f.Type)) + " at " + std::to_string(f.Offset)
        + ")");
    const TSecRecord& rec = node->Rec;
    const Bytes body = BodyOf(node), file = wholeFile ? FileBytes(app) : Bytes();
    const auto header = std::make_tuple(rec.SecType, rec.Size, rec.Version, rec.Offset);
    if (wholeFile) {
        ASSERT_LE(uint64_t(rec.Offset) + body.size(), file.size());
        ASSERT_TRUE(std::equal(body.begin(), body.end(), file.begin() + rec.Offset)) << "the body is not at its offset";
    }

    std::string text;
    Bytes expected; // the field's bytes after the edit (the whole body for a String)
    std::string error;
    if (f.Type == T::String) {
        ASSERT_EQ(f.Offset, 0u);
        ASSERT_EQ(f.Length, body.size());
        // A text of the same stored size, so that no size in the file changes.
        const bool padded = rec.SecType == rwString;
        const size_t room = padded ? (body.size() ? body.size() - 1 : 0) : body.size();
        if (room == 0 || room > 255 || (padded && body.size() % 4)) return;
        const char* old = reinterpret_cast<const char*>(body.data());
        text = NewText(std::string_view(old, strnlen(old, body.size())), room);
        text.resize(room, 'x');
        expected.assign(text.begin(), text.end());
        expected.resize(body.size(), 0);
    } else {
        ASSERT_LE(uint64_t(f.Offset) + f.Length, body.size());
        const std::optional<std::string> value = NewValue(f, body.data() + f.Offset);
        if (!value) return;
        text = *value;
        ASSERT_TRUE(EncodeValue(f, text, expected, error)) << text << ": " << error;
        ASSERT_EQ(expected.size(), f.Length);
        ASSERT_FALSE(std::equal(expected.begin(), expected.end(), body.begin() + f.Offset)) << text << " is no change";
    }
    SCOPED_TRACE("set to '" + text + "'");

    ASSERT_TRUE(SetValue(app, node, rows, row, text, error)) << error;
    Bytes edited = body;
    std::copy(expected.begin(), expected.end(), edited.begin() + (f.Type == T::String ? 0 : f.Offset));
    Bytes editedFile = file;
    if (wholeFile) std::copy(edited.begin(), edited.end(), editedFile.begin() + rec.Offset);
    auto expectState = [&](const Bytes& wantBody, const Bytes& wantFile, const char* when) {
        EXPECT_EQ(std::make_tuple(rec.SecType, rec.Size, rec.Version, rec.Offset), header) << when;
        ASSERT_EQ(BodyOf(node), wantBody) << when;
        if (wholeFile) {
            ASSERT_EQ(FileBytes(app), wantFile) << when;
        }
    };
    expectState(edited, editedFile, "after the edit");

    // The row reads the value back in the display's own notation.
    const TDecoded again = DecodeRows(app, node);
    ASSERT_EQ(again.Rows.size(), rows.size()) << "the edit changed the layout";
    EXPECT_EQ(again.Rows.Key(row), rows.Key(row));
    Bytes shown;
    if (f.Type == T::String) {
        EXPECT_EQ(again.Rows.Value(row), text);
    } else {
        EXPECT_TRUE(EncodeValue(f, again.Rows.Value(row), shown, error)) << again.Rows.Value(row) << ": " << error;
        EXPECT_EQ(shown, expected) << "shown as " << again.Rows.Value(row);
    }

    Undo(app);
    expectState(body, file, "after undo");
    Redo(app);
    expectState(edited, editedFile, "after redo");
    Undo(app);
}

// The sections of a sample, each with its decoder and rows.
template <class F> void ForEachSection(const TSample& s, F&& visit)
{
    Fixture fx;
    ASSERT_TRUE(OpenSample(fx, s)) << s.Name;
    for (size_t index : s.Indices) {
        TSecNode* node = fx.app.Doc.Tree.Item(index);
        ASSERT_NE(node, nullptr) << s.Name << " #" << index;
        const TDecoderEntry* entry = FindDecoder(node);
        ASSERT_NE(entry, nullptr) << s.Name << " #" << index;
        SCOPED_TRACE(s.Name + " #" + std::to_string(index) + " (" + entry->Name + ")");
        visit(fx.app, node, *entry, DecodeRows(fx.app, node).Rows);
    }
}

TEST(Fields, EveryEditableRowTakesANewValueInItsOwnBytes)
{
    for (const TSample& s : AllSamples())
        ForEachSection(s, [](TApp& app, TSecNode* node, const TDecoderEntry&, const TValueList& rows) {
            // A section stops at its first failing row; the others are still walked.
            const ::testing::TestResult& result = *::testing::UnitTest::GetInstance()->current_test_info()->result();
            const Bytes file = FileBytes(app);
            bool first = true;
            for (size_t row = 0; row < rows.size(); ++row) {
                if (!rows.Field(row).Editable()) continue;
                const int failures = result.total_part_count();
                EditRow(app, node, rows, row, first);
                if (result.total_part_count() != failures) return;
                first = false;
            }
            EXPECT_EQ(FileBytes(app), file) << "the edits and their undos left the file changed";
        });
}

// Decoders all of whose values steer the layout of what follows.
const std::map<std::string, const char*> NothingEditable = {
    { "clump struct", "its words count the atomics, lights and cameras that follow" },
    { "material list struct", "its words count the materials and say which have a section of their own" },
    { "geometry list struct", "its one word counts the geometries that follow" },
    { "UV animation dictionary struct", "its one word counts the animations that follow" },
    { "PS2 raster data", "its rows are the upload packets' rectangles and sizes, which the pixels follow" },
};

TEST(Fields, EveryDecoderHasEditableRowsUnlessAllSteerTheLayout)
{
    std::map<std::string, size_t> editable, typed;
    for (const TSample& s : AllSamples())
        ForEachSection(s, [&](TApp&, TSecNode*, const TDecoderEntry& entry, const TValueList& rows) {
            for (size_t row = 0; row < rows.size(); ++row) {
                const TRowField f = rows.Field(row);
                editable[entry.Name] += f.Editable();
                typed[entry.Name] += f.Type != T::None;
            }
        });
    for (const TDecoderEntry& e : Decoders()) {
        SCOPED_TRACE(e.Name);
        EXPECT_GT(typed[e.Name], 0u) << "no section of it was walked, or it types no row";
        if (NothingEditable.contains(e.Name))
            EXPECT_EQ(editable[e.Name], 0u) << "listed as having nothing editable";
        else
            EXPECT_GT(editable[e.Name], 0u);
    }
}

// ---------------------------------------------------------------- refusals

// A geometry of one prelit, textured triangle with normals, before RW 3.4 (surface lighting in the struct).
Bytes Geometry()
{
    ByteWriter g;
    g.U16(0x1E).U16(0x0001).I32(1).I32(3).I32(1);
    g.F32(1).F32(1).F32(1);
    for (int v = 0; v < 3; ++v) g.U8(255).U8(128).U8(0).U8(255);
    for (int v = 0; v < 3; ++v) g.F32(0.5f).F32(0.5f);
    g.U16(1).U16(0).U16(0).U16(2);
    g.F32(0).F32(0).F32(0).F32(1).I32(1).I32(1);
    for (int v = 0; v < 6; ++v) g.F32(float(v)).F32(0).F32(1);
    ChunkBuilder b(0x0800FFFF);
    b.Begin(rwGeometry).Data(rwStruct, g.Take()).End();
    return b.Take();
}

TEST(Fields, ValuesAFieldCannotHoldAreRefusedAndChangeNothing)
{
    ByteWriter material, light, effect;
    material.U32(0).U32(0xFF8040FF).U32(0).I32(1).F32(1).F32(1).F32(1);
    light.F32(10).F32(1).F32(1).F32(1).F32(0).U16(0x01).U16(0x80);
    effect.U32(1).F32(0).F32(0).F32(0).U32(1).U32(24).Fixed("smoke", 24);
    ChunkBuilder frames;
    frames.Begin(rwFrameList)
        .Data(rwStruct, ByteWriter().I32(1).F32(1).Zeros(12).F32(1).Zeros(12).F32(1).Zeros(12).I32(-1).U32(0).Take())
        .End();

    const Bytes materialFile = StructUnder(rwMaterial, material.Take());
    const Bytes atomicFile = StructUnder(rwAtomic, ByteWriter().I32(0).I32(0).U32(5).U32(0).Take());
    const Bytes textureFile = StructUnder(rwTexture, ByteWriter().U16(0x1106).U16(1).Take());
    const Bytes lightFile = StructUnder(rwLight, light.Take());
    const Bytes effectFile = Made("2d effect", 0, effect.Take()).File;
    const Bytes specularFile
        = Made("specular material", 0, ByteWriter().F32(1).Fixed("vehiclespecdot64", 24).Take()).File;
    const Bytes stringFile = Made("string", 0, RwString("name")).File;
    const Bytes interiorFile
        = Made("2d effect", 0, ByteWriter().U32(1).F32(0).F32(0).F32(0).U32(5).U32(32).Zeros(32).Take()).File;
    const Bytes cameraFile = StructUnder(rwCamera, ByteWriter().Zeros(28).I32(1).Take());
    const Bytes geometryFile = Geometry();

    struct Case {
        const char* Name;
        const Bytes& File;
        size_t Index;
        const char* Field;
        std::string Text;
        std::string Error; // held by the message; the lock's own text for "LOCK"
    } cases[] = {
        { "u16 above its range", textureFile, 1, "Unknown", "65536", "a whole number from 0 to 65535" },
        { "i32 above its range", atomicFile, 1, "Frame Index", "2147483648",
            "a whole number from -2147483648 to 2147483647" },
        { "u8 below its range", interiorFile, 0, "Width", "-1", "a whole number from 0 to 255" },
        { "i8 above its range", interiorFile, 0, "Group", "128", "a whole number from -128 to 127" },
        { "vector with two elements", effectFile, 0, "Position", "1; 2", "3 numbers" },
        { "colour element above its range", materialFile, 1, "Color RGBA", "1; 2; 3; 256", "four whole numbers" },
        { "colour with three elements", materialFile, 1, "Color RGBA", "1; 2; 3", "four whole numbers" },
        { "float that is no number", lightFile, 1, "Radius", "ten", "a number such as 1.5" },
        { "name of a value the field does not have", cameraFile, 1, "Projection", "Fisheye",
            "one of Perspective, Parallel" },
        { "bit names that are not the number's", lightFile, 1, "Flags", "0x0001 (lights world)",
            "not those of the bits" },
        { "name longer than its field", specularFile, 0, "Texture Name", std::string(24, 'a'),
            "at most 23 single-byte characters" },
        { "name holding a NUL", effectFile, 0, "Effect Name", std::string("ab\0c", 4), "must not hold a NUL" },
        { "string longer than its buffer", stringFile, 0, "String", std::string(256, 's'), "at most 255" },
        { "count of what follows", materialFile, 1, "Texture Count", "0", "LOCK" },
        { "effect type", effectFile, 0, "Type", "Light", "LOCK" },
        { "a row in a notation of its own", frames.Get(), 1, "Rotation Matrix", "1; 0; 0", "not a single value" },
        { "geometry flag that decides the arrays", geometryFile, 1, "Flags", "0x0E", "cannot change the bits" },
        { "texture coordinate set count", geometryFile, 1, "Unknown Count", "2", "LOCK" },
        { "native bit", geometryFile, 1, "Native Flags", "1", "cannot change the bits" },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        Fixture fx;
        ASSERT_TRUE(fx.Open(k.File));
        TSecNode* node = fx.app.Doc.Tree.Item(k.Index);
        ASSERT_NE(node, nullptr);
        const TValueList rows = DecodeRows(fx.app, node).Rows;
        std::string error;
        const std::optional<size_t> row = FindField(rows, k.Field, error);
        ASSERT_TRUE(row) << error;
        const Bytes before = FileBytes(fx.app);
        const size_t steps = fx.app.Doc.History.Count();
        EXPECT_FALSE(SetValue(fx.app, node, rows, *row, k.Text, error));
        const char* lock = rows.Field(*row).Lock;
        if (k.Error == "LOCK") {
            ASSERT_NE(lock, nullptr);
            EXPECT_NE(error.find(lock), std::string::npos) << error;
        } else {
            EXPECT_NE(error.find(k.Error), std::string::npos) << error;
        }
        if (rows.Field(*row).FixedBits) {
            EXPECT_NE(error.find(lock), std::string::npos) << error;
        }
        EXPECT_EQ(FileBytes(fx.app), before);
        EXPECT_EQ(fx.app.Doc.History.Count(), steps);
        EXPECT_FALSE(fx.app.Doc.Modified);
    }
    // A character beyond one byte never reaches a field: the text is refused before.
    EXPECT_FALSE(Latin1FromUtf8("\xD0\x96"));
    EXPECT_EQ(Latin1FromUtf8("caf\xC3\xA9"), "caf\xE9");
}

// A text of no bytes (a delta morph target's empty name): the empty text writes nothing and makes no step,
// any other is refused.
TEST(Fields, ATextOfNoBytesTakesOnlyTheEmptyText)
{
    const TSample sample = Made("delta morph", 0, ByteWriter().I32(1).I32(0).U32(0).U32(0).U32(0).U32(0).Take());
    Fixture fx;
    ASSERT_TRUE(fx.Open(sample.File));
    TSecNode* node = fx.app.Doc.Tree.Item(sample.Indices[0]);
    const TValueList rows = DecodeRows(fx.app, node).Rows;
    std::string error;
    const std::optional<size_t> row = FindField(rows, "Name", error);
    ASSERT_TRUE(row) << error;
    ASSERT_EQ(rows.Field(*row).Length, 0u);
    const Bytes before = FileBytes(fx.app);
    SetValue(fx.app, node, rows, *row, "", error);
    EXPECT_FALSE(SetValue(fx.app, node, rows, *row, "x", error));
    EXPECT_EQ(FileBytes(fx.app), before);
    EXPECT_EQ(fx.app.Doc.History.Count(), 0u);
}

} // namespace
} // namespace strandel::test
