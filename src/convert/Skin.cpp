// Skins of the old 0x310 models rebuilt in the RW 3.3 layout, with the inverse bone matrices taken from a
// model that has them (PlayerIBMs.bin beside the settings).
#include "Convert.h"

#include "ByteIO.h"
#include "Decode.h"
#include "Errors.h"
#include "FileUtil.h"
#include "ReadStream.h"
#include "SectionIds.h"
#include "Version.h"

#include <cstring>
#include <vector>

namespace strandel {

namespace {
constexpr size_t IbmRecord = 68, VertexBytes = 20;
constexpr uint32_t RepairedBones = 24;
constexpr uint32_t SkinMarker = 0xDEADDEAD; // written before each matrix of the older layout
} // namespace

std::string PlayerIbmsPath(const TApp& app)
{
    return app.HomeFolder + "PlayerIBMs.bin";
}

namespace {
// Where a skin keeps its inverse bone matrices, or why they cannot be taken out.
struct TIbmSource {
    std::string Problem; // the message; empty when the matrices can be taken
    TSkinLayout Layout;
    size_t At = 0, Bytes = 0; // the older layout outside a geometry: the records as they stand
};

TIbmSource FindIbms(const TApp& app, const TSecNode* node)
{
    TIbmSource s;
    const TSecRecord& r = node->Rec;
    TByteReader in(r.Data.Memory(), r.Data.Size());
    // In its geometry's extension the skin's layout is known (the vertex count is the geometry's): the
    // matrices are taken from where that layout keeps them, and the newer layout's bare matrices get the
    // marker of the 68-byte records the repair writes.
    s.Layout = ReadSkinLayout(node, app.Doc.FileVersion);
    const TSkinLayout& layout = s.Layout;
    if (layout.FromGeometry) {
        const uint64_t end = layout.MatricesAt + uint64_t(layout.MatrixRecord) * layout.Bones;
        if (layout.Vertices < 0 || 4 + layout.UsedBones + 20 * uint64_t(layout.Vertices) != layout.MatricesAt
            || end > in.Size())
            s.Problem = "Can't export IBMs! The skin holds " + std::to_string(in.Size()) + " bytes, too few for "
                + std::to_string(layout.Bones) + " bone matrices.";
        return s;
    }
    // Elsewhere the body alone tells the layout: the older one, vertex count from its length.
    // The header's first byte is the bone count; any other byte set means special indices or fields this
    // layout reading does not know.
    const uint32_t bones = in.U32At(0);
    if (in.Size() < 4 || bones > 255) {
        s.Problem = "Can't export IBMs!";
        return s;
    }
    const size_t ibms = IbmRecord * bones;
    if (in.Size() < 4 + ibms) {
        s.Problem = "Can't export IBMs! The skin holds " + std::to_string(in.Size()) + " bytes, too few for "
            + std::to_string(bones) + " bone matrices.";
        return s;
    }
    const size_t vertices = (in.Size() - 4 - ibms) / VertexBytes;
    s.At = 4 + VertexBytes * vertices;
    s.Bytes = ibms;
    return s;
}

bool IsSkinWithData(const TSecNode* node)
{
    return node && node->Rec.SecType == rwSkin && node->Rec.HasData;
}
} // namespace

bool IsNewerSkin(const TApp& app, const TSecNode* node)
{
    return node && node->Rec.SecType == rwSkin && LibIdToVersion(app.Doc.FileVersion) >= VersionRW33;
}

bool IsOldSkin(const TApp& app, const TSecNode* node)
{
    return node && node->Rec.SecType == rwSkin && app.Doc.FileVersion == StampOld310;
}

bool CanExportIbmData(const TApp& app, const TSecNode* node)
{
    return IsNewerSkin(app, node) && IsSkinWithData(node) && FindIbms(app, node).Problem.empty();
}

bool CanMakeValidSkin(const TApp& app, const TSecNode* node)
{
    if (!IsOldSkin(app, node) || !IsSkinWithData(node)) return false;
    const TByteReader in(node->Rec.Data.Memory(), node->Rec.Data.Size());
    return in.Size() >= 8 && (in.Size() - 8) / VertexBytes >= in.U32At(4);
}

bool ExportIbmData(TApp& app, const TSecNode* node, const std::string& path)
{
    const TIbmSource s = FindIbms(app, node);
    if (!s.Problem.empty()) {
        app.Ui.ShowMessage(s.Problem);
        return false;
    }
    const TSecRecord& r = node->Rec;
    const TSkinLayout& layout = s.Layout;
    if (layout.FromGeometry) {
        std::vector<uint8_t> records(IbmRecord * layout.Bones);
        for (uint32_t b = 0; b < layout.Bones; ++b) {
            uint8_t* rec = records.data() + IbmRecord * b;
            const uint8_t* from = r.Data.Memory() + layout.MatricesAt + size_t(layout.MatrixRecord) * b;
            if (layout.MatrixRecord == IbmRecord) {
                std::memcpy(rec, from, IbmRecord);
            } else {
                PutU32LE(rec, SkinMarker);
                std::memcpy(rec + 4, from, IbmRecord - 4);
            }
        }
        WriteFileSafely(path, records.data(), records.size());
        return true;
    }
    WriteFileSafely(path, r.Data.Memory() + s.At, s.Bytes);
    return true;
}

bool MakeValidSkin(TApp& app, TSecNode* node, const std::string& ibmPath)
{
    if (!FileExists(ibmPath)) {
        app.Ui.ShowMessage(ibmPath + "\r\ndoesn't exist!\r\nExport it from the original player.dff first!");
        return false;
    }
    const TSecRecord& r = node->Rec;
    TByteReader in(r.Data.Memory(), r.Data.Size());
    const uint32_t bones = in.U32At(0);
    const uint32_t vertices = in.U32At(4);
    if (in.Size() < 8 || (in.Size() - 8) / VertexBytes < vertices) {
        app.Ui.ShowMessage("The skin holds " + std::to_string(in.Size()) + " bytes, too few for its "
            + std::to_string(vertices) + " vertices; it stays as it is.");
        return false;
    }
    // The matrices of exactly the bones the repaired skin has: anything else (an empty or cut export, a
    // device, a FIFO, some other file) would give a skin whose matrices are missing or run into garbage.
    // The file is opened without waiting for a FIFO's writer and its length checked before it is read.
    constexpr size_t IbmBytes = IbmRecord * RepairedBones;
    TFileReadStream file(ibmPath);
    if (file.Size() != IbmBytes) {
        app.Ui.ShowMessage(ibmPath + "\r\nholds " + std::to_string(file.Size()) + " bytes, not the "
            + std::to_string(IbmBytes) + " of " + std::to_string(RepairedBones)
            + " inverse bone matrices.\r\nExport it from the original player.dff again!");
        return false;
    }
    std::vector<uint8_t> ibms(IbmBytes);
    if (file.Read(ibms.data(), ibms.size()) != ibms.size())
        throw EFOpenError("Cannot read file \"" + ibmPath + "\": it ended early.");
    if (bones != RepairedBones) app.Ui.ShowMessage("Bone count was not 24, corrected!");
    // The new body is complete before the section takes it.
    std::vector<uint8_t> body(4 + VertexBytes * vertices + ibms.size());
    PutU32LE(body.data(), RepairedBones);
    std::memcpy(body.data() + 4, r.Data.Memory() + 8, VertexBytes * vertices);
    std::memcpy(body.data() + 4 + VertexBytes * vertices, ibms.data(), ibms.size());
    TCommand cmd(app, "Make Valid Skin");
    cmd.ChangeRecord(node);
    node->Rec.Data.Assign(body.data(), body.size());
    app.Doc.Tree.Changed(node);
    cmd.ChangeVersions();
    app.StampAll(StampRW33);
    cmd.Commit(true);
    return true;
}

bool ExportIbmData(TApp& app, const TSecNode* node)
{
    // Another section, or a skin of another version, is left alone; a skin whose matrices cannot be
    // taken says why (CanExportIbmData is false for both).
    if (!IsNewerSkin(app, node) || !IsSkinWithData(node)) return false;
    MakeFolderFor(PlayerIbmsPath(app)); // the settings folder of an installed program may not exist yet
    if (!ExportIbmData(app, node, PlayerIbmsPath(app))) return false;
    app.Ui.SetStatus("Inverse bone matrices exported to " + PlayerIbmsPath(app));
    return true;
}

bool MakeValidSkin(TApp& app, TSecNode* node)
{
    if (!IsOldSkin(app, node) || !IsSkinWithData(node)) return false;
    return MakeValidSkin(app, node, PlayerIbmsPath(app));
}

void ExportIBMData1Click(TApp& app)
{
    ExportIbmData(app, app.Doc.Tree.Selected());
}

void MakeValidSkin1Click(TApp& app)
{
    MakeValidSkin(app, app.Doc.Tree.Selected());
}

} // namespace strandel
