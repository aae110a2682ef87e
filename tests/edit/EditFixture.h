// Shared pieces of the editing tests: a small model file, and a full picture of the document (every
// record field, icon, gap, the written bytes) to compare before and after undo.
#pragma once

#include "Edit.h"
#include "ScriptedUi.h"
#include "TreeDump.h"

#include <sstream>

namespace strandel::test {

constexpr uint32_t V = 0x1803FFFF;

inline Bytes Fill(size_t n, uint8_t v = 0xAB)
{
    return Bytes(n, v);
}
inline Bytes ToBytes(const TMemoryStream& s)
{
    return Bytes(s.Memory(), s.Memory() + s.Size());
}

// Clump > [Struct, Frame List > [Struct, Extension > Frame name "body"], Geometry List > [Struct,
// Geometry > [Struct, Extension (empty)]], String "abc"], then a second top-level String.
inline Bytes ModelFile()
{
    ChunkBuilder b;
    b.Begin(0x10).Data(0x01, Fill(12, 1));
    b.Begin(0x0E).Data(0x01, Fill(8, 2)).Begin(0x03).Data(0x0253F2FE, { 'b', 'o', 'd', 'y' }).End().End();
    b.Begin(0x1A).Data(0x01, Fill(4, 3)).Begin(0x0F).Data(0x01, Fill(20, 4)).Empty(0x03).End().End();
    b.Data(0x02, RwString("abc"));
    b.End();
    b.Data(0x02, RwString("top"));
    return b.Take();
}

// Pre-order index of the nodes of ModelFile.
enum ModelNode : size_t {
    Clump,
    ClumpStruct,
    FrameList,
    FrameStruct,
    FrameExt,
    FrameName,
    GeoList,
    GeoStruct,
    Geometry,
    GeometryStruct,
    GeometryExt,
    ClumpString,
    TopString,
    ModelNodes
};

// Everything undo must give back, as one text: each node's place and record fields, the kept bytes, the
// document version, the size label and the bytes a save would write.
inline std::string Picture(
    const TApp& app, unsigned details = dumpIcons | dumpFlags | dumpVersion | dumpData | dumpGaps | dumpDocument)
{
    std::ostringstream s;
    std::hash<std::string> hash;
    s << TreeDump(app, details);
    TMemoryStream out = app.Doc.WriteStream();
    s << "bytes " << out.Size() << ":" << hash(std::string(reinterpret_cast<const char*>(out.Memory()), out.Size()));
    return s.str();
}

struct EditFixture : Fixture {
    TSecNode* Node(size_t i) { return app.Doc.Tree.Item(i); }
    void Select(size_t i) { app.SelectSection(Node(i)); }
    size_t Selected() { return app.Doc.Tree.Selected() ? app.Doc.Tree.IndexOf(app.Doc.Tree.Selected()) : size_t(-1); }
    std::string Types()
    {
        std::ostringstream s;
        app.Doc.Tree.ForEach([&](const TSecNode* n) {
            s << std::string(size_t(n->Level()), ' ') << std::hex << n->Rec.SecType << "\n";
        });
        return s.str();
    }
};

} // namespace strandel::test
