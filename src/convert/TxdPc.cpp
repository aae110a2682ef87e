// PS2 texture dictionaries for the PC. A PS2 texture native keeps its names in Strings and its pixels in a
// raster of GS upload packets (Ps2Raster.h); a D3D8 one keeps everything in its Struct: an 88-byte header
// (platform 8, filtering, name and mask of 32 bytes, raster format, alpha flag, sides, depth, level count,
// raster type 4, no compression), a palette for palette formats, then each level led by its size.
//
// Indexed textures stay indexed: PAL8 keeps its 256 colours; PAL4 becomes PAL8 with its 16 colours first
// (PC readers disagree on the size of a PAL4 palette, while every one reads PAL8). The others become 8888.
// Every level is kept, with the colours the PS2 shows (alpha doubled from 0..128 to 0..255).
#include "Conversions.h"
#include "Convert.h"

#include "ByteIO.h"
#include "Catalogue.h"
#include "Decode.h"
#include "History.h"
#include "Ps2Raster.h"
#include "SectionIds.h"
#include "TextureImage.h"

#include <algorithm>
#include <unordered_map>

namespace strandel {

namespace {

bool IsPs2Native(const TSecNode* n)
{
    if (n->Rec.SecType != rwTextureNative || !n->Parent() || n->Parent()->Rec.SecType != rwTexDictionary) return false;
    const TSecNode* s = TextureStruct(n);
    return s && s->Rec.Data.Size() >= 8 && U32LE(s->Rec.Data.Memory()) == PlatformPS2;
}

// The D3D8 struct of a PS2 texture, or the problem that keeps it from being converted.
bool D3d8Body(const TSecNode* native, std::vector<uint8_t>& out, std::string& problem)
{
    const TSecNode* s = TextureStruct(native);
    const TTextureImage image = TextureImage(native);
    if (!image.Ok()) {
        problem = image.Error;
        return false;
    }
    const bool indexed = !image.Palette.empty();
    bool alpha = false;
    for (const TImageLevel& l : image.Levels)
        for (size_t i = 3; i < l.Rgba.size() && !alpha; i += 4) alpha = l.Rgba[i] != 255;
    const uint32_t levels = uint32_t(image.Levels.size());
    TByteWriter w;
    w.U32(PlatformD3D8).U32(U32LE(s->Rec.Data.Memory() + 4));
    for (int which : { 0, 1 }) {
        std::string name = Ps2TextureName(s, which);
        name.resize(32, '\0');
        for (char c : name) w.U8(uint8_t(c));
    }
    // 8888 pixels or palette entries, PAL8, and the mipmap flag when there are several levels.
    const uint32_t format = 0x0500 | (indexed ? 0x2000 : 0) | (levels > 1 ? 0x8000 : 0);
    w.U32(format).U32(alpha ? 1 : 0);
    w.U16(uint16_t(image.Width)).U16(uint16_t(image.Height)).U8(indexed ? 8 : 32).U8(uint8_t(levels)).U8(4).U8(0);
    std::unordered_map<uint32_t, uint8_t> index;
    if (indexed) {
        // 256 entries R, G, B, A; a colour listed twice maps to its first index, which shows the same.
        for (size_t i = 0; i < 256; ++i) {
            const uint8_t* e = i * 4 < image.Palette.size() ? image.Palette.data() + i * 4 : nullptr;
            const uint32_t c = e ? U32LE(e) : 0;
            for (int k = 0; k < 4; ++k) w.U8(uint8_t(c >> (8 * k)));
            if (e) index.emplace(c, uint8_t(i));
        }
    }
    for (const TImageLevel& l : image.Levels) {
        const size_t pixels = size_t(l.Width) * l.Height;
        w.U32(uint32_t(indexed ? pixels : pixels * 4));
        for (size_t p = 0; p < pixels; ++p) {
            const uint8_t* c = l.Rgba.data() + 4 * p;
            if (indexed) {
                // Every pixel of an indexed PS2 texture is one of its palette's colours.
                const auto found = index.find(U32LE(c));
                w.U8(found == index.end() ? 0 : found->second);
            } else {
                w.U8(c[2]).U8(c[1]).U8(c[0]).U8(c[3]); // B, G, R, A
            }
        }
    }
    out = w.Take();
    return true;
}

} // namespace

TTxdConversion ConvertTxdToPc(TApp& app, bool interactive)
{
    // Every texture is converted in memory before the document changes: a dictionary is converted whole or
    // not at all.
    struct TTexture {
        TSecNode* Native;
        std::vector<uint8_t> Body;
    };
    std::vector<TTexture> textures;
    TTxdConversion result;
    app.Doc.Tree.ForEach([&](TSecNode* n) {
        if (!IsPs2Native(n)) return;
        TTexture t { n, {} };
        std::string problem;
        if (D3d8Body(n, t.Body, problem))
            textures.push_back(std::move(t));
        else
            result.Problems.push_back(
                "Problem converting \"" + TextureNativeName(TextureStruct(n)) + "\":\r\n" + problem);
    });
    if (!result.Problems.empty() || textures.empty()) {
        if (interactive && result.Problems.empty()) app.Ui.ShowMessage("No PS2 textures to convert.");
        if (interactive && !result.Problems.empty())
            app.Ui.ShowReport(AppTitle, "No textures converted.", result.Problems, TMsgIcon::Warning);
        return result;
    }
    TSecTree& tree = app.Doc.Tree;
    TCommand cmd(app, "Convert TXD to PC");
    // The selection leaves the sections that go: to their texture native.
    if (TSecNode* sel = tree.Selected())
        for (const TTexture& t : textures)
            for (const TSecNode* p = sel->Parent(); p; p = p->Parent())
                if (p == t.Native) {
                    app.SelectSection(t.Native);
                    break;
                }
    for (const TTexture& t : textures) {
        // The names, the raster and the PS2 Struct go; the Extension stays without its Sky Mipmap, which
        // only the PS2 reads.
        for (uint32_t row = t.Native->ChildCount(); row-- > 0;) {
            TSecNode* c = t.Native->Child(row);
            if (c->Rec.SecType != rwExtension) {
                cmd.Remove(c);
                continue;
            }
            for (uint32_t k = c->ChildCount(); k-- > 0;)
                if (c->Child(k)->Rec.SecType == rwSkyMipmap) cmd.Remove(c->Child(k));
        }
        TSecNode* s = tree.Insert(t.Native, 0);
        s->Rec.SecType = rwStruct;
        s->Rec.Version = t.Native->Rec.Version;
        s->Rec.Data.Assign(t.Body.data(), t.Body.size());
        s->Rec.HasData = true;
        cmd.Inserted(s);
    }
    // The dictionary's device: D3D8.
    tree.ForEach([&](TSecNode* n) {
        if (n->Rec.SecType != rwStruct || !n->Parent() || n->Parent()->Rec.SecType != rwTexDictionary || n->Row() != 0
            || n->Rec.Data.Size() < 4)
            return;
        cmd.ChangeRecord(n);
        uint8_t* body = n->Rec.Data.Writable();
        body[2] = 1;
        body[3] = 0;
        tree.Changed(n);
    });
    cmd.Commit(true);
    result.Converted = textures.size();
    if (interactive)
        app.Ui.ShowMessage("Successfully converted " + std::to_string(textures.size()) + " of "
            + std::to_string(textures.size()) + " textures.");
    return result;
}

namespace {
// A dictionary needs the conversion no more when it has textures and none is a PS2 one.
bool TxdToPcDone(const TApp& app)
{
    size_t textures = 0, ps2 = 0;
    app.Doc.Tree.ForEach([&](const TSecNode* n) {
        if (n->Rec.SecType != rwTextureNative) return;
        ++textures;
        ps2 += IsPs2Native(n);
    });
    return textures > 0 && ps2 == 0;
}

TFileConversion TxdToPcRun(TApp& app, TConversionUse use)
{
    return TxdOutcome(ConvertTxdToPc(app, use == TConversionUse::Single), use, "no PS2 textures converted");
}
} // namespace

extern const TConversion TxdToPcConversion {
    .Name = "txd-pc",
    .Caption = "TXD to PC",
    .Help = "a PS2 dictionary for the PC (D3D8: 8888, or PAL8 for palette textures; every level kept)",
    .Extension = ".txd",
    .Done = TxdToPcDone,
    .Run = TxdToPcRun,
};

void ConvertTXDtoPC1Click(TApp& app)
{
    AskAndConvertTxd(app, "Convert the PS2 txd file for the PC?", ConvertTxdToPc,
        "Converted for the PC in memory; save to write the file");
}

} // namespace strandel
