// Texture dictionaries for the Xbox. A D3D8 texture's struct holds an 88-byte header, then each mip level
// led by its size in bytes. The Xbox one holds the same header with the Xbox platform constant, a 32-bit
// depth and the Xbox code of DXT1 or DXT3, then one size of all levels together and the levels back to
// back, largest first: an Xbox reader finds each level by the size its side gives. DXT blocks are stored
// alike on both, so the levels' bytes are copied as they are.
#include "Conversions.h"
#include "Convert.h"

#include "ByteIO.h"
#include "Catalogue.h"
#include "Decode.h"
#include "SectionIds.h"
#include "Version.h"

#include <algorithm>
#include <string>
#include <vector>

namespace strandel {

namespace {
constexpr uint8_t XboxDxt1 = 0x0C, XboxDxt3 = 0x0E;
// The Xbox dictionaries of the games are stamped RW 3.5.
constexpr uint32_t StampXbox = StampRW35;
constexpr size_t HeaderBytes = 88;

// Offsets in the texture header.
constexpr size_t AtConst = 0, AtWidth = 80, AtHeight = 82, AtDepth = 84, AtLevels = 85, AtCompression = 87;

// The struct of a D3D8 texture whose header passed, with its levels as the Xbox keeps them: the header
// (changed by the caller), the total size, then the levels without their size words; bytes after the last
// level stay after them. Returns false with the problem when the levels are not what the header says.
bool XboxLevels(const uint8_t* body, size_t size, std::string& problem, std::vector<uint8_t>& out)
{
    const uint8_t* header = body;
    const uint32_t width = U16LE(header + AtWidth), height = U16LE(header + AtHeight);
    const unsigned levels = header[AtLevels];
    const bool dxt1 = header[AtCompression] == 1;
    unsigned maxLevels = 1;
    for (uint32_t side = std::max(width, height); side > 1; side >>= 1) ++maxLevels;
    if (levels < 1 || levels > maxLevels) {
        problem = "A " + std::to_string(width) + " x " + std::to_string(height) + " texture holds 1 to "
            + std::to_string(maxLevels) + " levels, not " + std::to_string(levels) + "!";
        return false;
    }
    // The levels as they lie in the body: where each one's bytes start and how many there are.
    struct TLevel {
        size_t At;
        uint32_t Bytes;
    };
    std::vector<TLevel> found;
    size_t at = HeaderBytes;
    uint64_t total = 0;
    for (uint32_t k = 0, w = width, h = height; k < levels; ++k, w = std::max(1u, w / 2), h = std::max(1u, h / 2)) {
        const std::string level = "Level " + std::to_string(k);
        if (size - at < 4) {
            problem = "The texture holds " + std::to_string(k) + " of its " + std::to_string(levels) + " levels!";
            return false;
        }
        const uint32_t stored = U32LE(body + at);
        at += 4;
        if (stored > size - at) {
            problem = level + " says it holds " + GroupThousands(stored) + " bytes, but " + GroupThousands(size - at)
                + " follow!";
            return false;
        }
        const uint64_t need = uint64_t((w + 3) / 4) * ((h + 3) / 4) * (dxt1 ? 8 : 16);
        if (stored != need) {
            problem = level + " holds " + GroupThousands(stored) + " bytes; a " + std::to_string(w) + " x "
                + std::to_string(h) + (dxt1 ? " DXT1" : " DXT3") + " level holds " + GroupThousands(need) + "!";
            return false;
        }
        found.push_back({ at, stored });
        at += stored;
        total += stored;
    }
    // DXT levels are whole blocks of 8 or 16 bytes, so the total is a multiple of 4 as the Xbox wants it;
    // the levels were read from the body, so it is below 4 GiB.
    out.reserve(HeaderBytes + 4 + size_t(total) + (size - at));
    out.insert(out.end(), header, header + HeaderBytes);
    uint8_t word[4];
    PutU32LE(word, uint32_t(total));
    out.insert(out.end(), word, word + 4);
    for (const TLevel& l : found) out.insert(out.end(), body + l.At, body + l.At + l.Bytes);
    out.insert(out.end(), body + at, body + size);
    return true;
}

// The checks of one texture; each problem is one message. Returns the new body of its struct when all
// pass.
bool CheckTexture(const TSecNode* n, std::vector<std::string>& problems, std::vector<uint8_t>& body)
{
    const TSecRecord& r = n->Rec;
    const uint8_t* data = r.HasData ? r.Data.Memory() : nullptr;
    const size_t size = data ? r.Data.Size() : 0;
    const std::string name = TextureNativeName(n);
    const std::string problem = "Problem converting \"" + name + "\":\r\n";
    if (size < HeaderBytes) {
        problems.push_back(problem + "The texture header holds " + std::to_string(size) + " of its "
            + std::to_string(HeaderBytes) + " bytes!");
        return false;
    }
    const uint8_t* header = data;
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
    std::string why;
    if (!XboxLevels(data, size, why, body)) {
        problems.push_back(problem + why);
        return false;
    }
    PutU32LE(body.data() + AtConst, 5);
    body[AtDepth] = 32;
    // The Xbox format codes: 0x0C DXT1, 0x0E DXT3 (0x0F is DXT5, whose alpha blocks DXT3 data is not).
    body[AtCompression] = compression == 1 ? XboxDxt1 : XboxDxt3;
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
    // 0x0F: what earlier versions of this program wrote for DXT3; such a dictionary is converted already.
    return U32LE(h + AtConst) == 5 && h[AtDepth] == 32
        && (h[AtCompression] == XboxDxt1 || h[AtCompression] == XboxDxt3 || h[AtCompression] == 0x0F);
}

TTxdConversion ConvertTxdToXbox(TApp& app, bool interactive)
{
    // Every texture is checked before any is rewritten: a dictionary is converted whole or not at all.
    struct TTexture {
        TSecNode* node;
        std::vector<uint8_t> body;
    };
    std::vector<TTexture> textures;
    TTxdConversion result;
    app.Doc.Tree.ForEach([&](TSecNode* n) {
        if (!IsTexture(n)) return;
        TTexture t { n, {} };
        if (CheckTexture(n, result.Problems, t.body)) textures.push_back(std::move(t));
    });
    if (!result.Problems.empty() || textures.empty()) {
        // The problems in one report, however many there are.
        if (interactive && result.Problems.empty()) app.Ui.ShowMessage("No textures converted.");
        if (interactive && !result.Problems.empty())
            app.Ui.ShowReport(AppTitle, "No textures converted.", result.Problems, TMsgIcon::Warning);
        return result;
    }
    // The structs change size: the step recalculates every size above them.
    TCommand cmd(app, "Convert TXD to Xbox");
    for (const TTexture& t : textures) {
        cmd.ChangeRecord(t.node);
        t.node->Rec.Data.Assign(t.body.data(), t.body.size());
        app.Doc.Tree.Changed(t.node);
    }
    if (interactive) {
        cmd.ChangeVersions();
        app.StampAll(StampXbox);
    }
    cmd.Commit(true);
    result.Converted = textures.size();
    if (interactive)
        app.Ui.ShowMessage("Successfully converted " + std::to_string(textures.size()) + " of "
            + std::to_string(textures.size()) + " textures.");
    return result;
}

namespace {
// A dictionary needs the conversion no more when it has textures and each has the Xbox header.
bool TxdToXboxDone(const TApp& app)
{
    size_t textures = 0;
    bool done = true;
    app.Doc.Tree.ForEach([&](const TSecNode* n) {
        if (!IsTexture(n)) return;
        ++textures;
        if (!HasXboxHeader(n->Rec)) done = false;
    });
    return done && textures > 0;
}

TFileConversion TxdToXboxRun(TApp& app, TConversionUse use)
{
    // On its own the conversion is the menu command's (its reports, the Xbox stamp); a batch keeps each
    // dictionary's stamp and gives back why one failed.
    return TxdOutcome(ConvertTxdToXbox(app, use == TConversionUse::Single), use, "no textures converted");
}
} // namespace

TFileConversion TxdOutcome(TTxdConversion txd, TConversionUse use, const char* why)
{
    TFileConversion result;
    result.Problems = std::move(txd.Problems);
    if (txd.Converted > 0) {
        result.Outcome = TFileConversion::Converted;
    } else if (!result.Problems.empty() || use == TConversionUse::Single) {
        // A dictionary with a texture that fails has failed; on its own, so has one without textures (the
        // user asked to convert this file: writing it unchanged would hide that nothing happened).
        result.Outcome = TFileConversion::Failed;
        result.Why = why;
    }
    return result;
}

static_assert(StampRW35 == 0x1400FFFF, "the help below names the stamp");
extern const TConversion TxdToXboxConversion {
    .Name = "txd-xbox",
    .Caption = "TXD to XBOX",
    .Help = "a dictionary for the Xbox (stamped 0x1400FFFF)",
    .Extension = ".txd",
    .Done = TxdToXboxDone,
    .Run = TxdToXboxRun,
};

void AskAndConvertTxd(TApp& app, const char* question, TTxdConversion (*convert)(TApp&, bool), const char* done)
{
    if (app.Ui.MessageBox(TMsgId::ConvertTxd, "Strandel - File Conversion", question, TMsgIcon::Question, mbYes | mbNo,
            mbYes)
        != mbYes)
        return;
    if (convert(app, true).Converted > 0) app.Ui.SetStatus(done);
}

void ConvertTXDtoXBOX1Click(TApp& app)
{
    AskAndConvertTxd(app, "Convert txd file to XBOX?", ConvertTxdToXbox,
        "Converted for the Xbox in memory; save to write the file");
}

} // namespace strandel
