// Texture dictionaries for the Xbox: each texture's 88-byte header gets the Xbox platform constant, a
// 32-bit depth and the Xbox codes of DXT1 and DXT3; the pixel data stays as it is.
#include "Convert.h"

#include "ByteIO.h"
#include "Decode.h"

#include <cstring>
#include <string>
#include <vector>

namespace strandel {

namespace {
constexpr uint32_t rwStruct = 0x01, rwTextureNative = 0x15, rwTexDictionary = 0x16;
constexpr uint32_t StampXbox = 0x1400FFFF;
constexpr size_t HeaderBytes = 88;

// Offsets in the texture header.
constexpr size_t AtConst = 0, AtDepth = 84, AtCompression = 87;

// The checks of one texture; each problem is one message. Returns the new header when all pass.
bool CheckTexture(const TSecNode* n, std::vector<std::string>& problems, uint8_t (&header)[HeaderBytes])
{
    const TSecRecord& r = n->Rec;
    TByteReader in(r.HasData ? r.Data.Memory() : nullptr, r.HasData ? r.Data.Size() : 0);
    const std::string name = TextureNativeName(n);
    const std::string problem = "Problem converting \"" + name + "\":\r\n";
    if (in.Size() < HeaderBytes) {
        problems.push_back(problem + "The texture header holds " + std::to_string(in.Size()) + " of its "
            + std::to_string(HeaderBytes) + " bytes!");
        return false;
    }
    in.Read(header, HeaderBytes);
    bool ok = true;
    const uint32_t constant = U32LE(header + AtConst);
    if (constant != 8) {
        problems.push_back(problem + "First constant was not 8 but " + std::to_string(constant) + "!");
        ok = false;
    }
    if (header[AtDepth] != 16) {
        problems.push_back(problem + "Bit depth was not 16 but " + std::to_string(header[AtDepth]) + "!");
        ok = false;
    }
    const uint8_t compression = header[AtCompression];
    if (compression != 1 && compression != 3) {
        problems.push_back(problem + "Compression must be either DXT1 or DXT3!");
        ok = false;
    }
    if (!ok) return false;
    PutU32LE(header + AtConst, 5);
    header[AtDepth] = 32;
    header[AtCompression] = compression == 1 ? 12 : 15;
    return true;
}
} // namespace

bool IsTexture(const TSecNode* n)
{
    const TSecNode* native = n->Parent();
    return n->Rec.SecType == rwStruct && native && native->Rec.SecType == rwTextureNative && native->Parent()
        && native->Parent()->Rec.SecType == rwTexDictionary;
}

bool HasXboxHeader(const TSecRecord& r)
{
    if (!r.HasData || r.Data.Size() < HeaderBytes) return false;
    const uint8_t* h = r.Data.Memory();
    return U32LE(h + AtConst) == 5 && h[AtDepth] == 32 && (h[AtCompression] == 12 || h[AtCompression] == 15);
}

bool ConvertTxdToXbox(TApp& app, bool interactive)
{
    // Every texture is checked before any is rewritten: a dictionary is converted whole or not at all.
    struct TTexture {
        TSecNode* node;
        uint8_t header[HeaderBytes];
    };
    std::vector<TTexture> textures;
    std::vector<std::string> problems;
    app.Tree.ForEach([&](TSecNode* n) {
        if (!IsTexture(n)) return;
        TTexture t { n, {} };
        if (CheckTexture(n, problems, t.header)) textures.push_back(t);
    });
    for (const std::string& p : problems) app.Ui.ShowMessage(p);
    if (!problems.empty() || textures.empty()) {
        if (interactive) app.Ui.ShowMessage("No textures converted.");
        return false;
    }
    TCommand cmd(app, "Convert TXD to Xbox");
    for (const TTexture& t : textures) {
        cmd.ChangeRecord(t.node);
        std::memcpy(t.node->Rec.Data.Memory(), t.header, HeaderBytes);
        app.Tree.Changed(t.node);
    }
    if (!interactive) {
        cmd.Commit(false);
        return true;
    }
    cmd.ChangeVersions();
    app.StampAll(StampXbox);
    cmd.Commit(true);
    app.Ui.ShowMessage("Successfully converted " + std::to_string(textures.size()) + " of "
        + std::to_string(textures.size()) + " textures.");
    return true;
}

void ConvertTXDtoXBOX1Click(TApp& app)
{
    if (app.Ui.MessageBox(TMsgId::ConvertTxd, "Strandel - File Conversion", "Convert txd file to XBOX?",
            TMsgIcon::Question, mbYes | mbNo, mbYes)
        != mbYes)
        return;
    ConvertTxdToXbox(app, true);
}

} // namespace strandel
