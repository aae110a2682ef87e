// Big documents built straight into a section tree, and a Ui that stays silent, for the benchmarks.
#pragma once

#include "App.h"
#include "Version.h"

#include <cstring>

namespace strandel {

constexpr uint32_t BigDocumentStamp = StampRW36;

// The silent Ui, and: unsaved changes are dropped, the save dialog names SaveTarget.
class TBenchUi : public TSilentUi {
public:
    std::string SaveTarget;

    TMsgButton MessageBox(TMsgId, const std::string&, const std::string&, TMsgIcon, unsigned buttons, TMsgButton def) override
    {
        return (buttons & mbNo) ? mbNo : def;
    }
    bool SaveDialog(TFileDialog& dlg) override
    {
        if (SaveTarget.empty()) return false;
        dlg.FileName = SaveTarget;
        return true;
    }
};

// Appends Geometry { Struct } with verts vertices (prelit, textured, normals) and faces faces; returns the
// Struct. The document's FileVersion should be BigDocumentStamp.
inline TSecNode* AddBigGeometry(TApp& app, uint32_t verts, uint32_t faces)
{
    TSecNode* geo = app.Doc.Tree.Add(nullptr);
    geo->Rec.SecType = 0x0F;
    geo->Rec.Version = BigDocumentStamp;
    geo->Rec.IsContainer = true;
    TSecNode* s = app.Doc.Tree.Add(geo);
    TSecRecord& r = s->Rec;
    const size_t size = 16 + size_t(verts) * (4 + 8 + 12 + 12) + size_t(faces) * 8 + 24;
    r.SecType = 0x01;
    r.Version = BigDocumentStamp;
    r.Offset = 24;
    r.Size = uint32_t(size);
    r.HasData = true;
    r.Data.AllocateUninitialized(size);
    uint8_t* p = r.Data.Writable();
    auto put = [&p](auto v) {
        std::memcpy(p, &v, sizeof v);
        p += sizeof v;
    };
    put(uint16_t(0x1E)), put(uint16_t(1)), put(int32_t(faces)), put(int32_t(verts)), put(int32_t(1));
    for (uint32_t i = 0; i < verts; ++i) put(uint32_t(0xFF000000u | (i & 0xFFFFFF)));
    for (uint32_t i = 0; i < verts; ++i) put(float(i % 1024) / 1024.0f), put(float(i % 977) / 977.0f);
    for (uint32_t i = 0; i < faces; ++i)
        put(uint16_t(i % 65536)), put(uint16_t((i + 1) % 65536)), put(uint16_t(i % 7)), put(uint16_t((i + 2) % 65536));
    put(1.5f), put(-2.25f), put(30.0f), put(812.75f), put(int32_t(1)), put(int32_t(1));
    for (uint32_t i = 0; i < verts; ++i) put(float(i) * 0.01f), put(-float(i) * 0.003f), put(float(i % 5000) * 0.5f);
    for (uint32_t i = 0; i < verts; ++i) put(0.267f), put(0.534f), put(0.802f);
    return s;
}

} // namespace strandel
