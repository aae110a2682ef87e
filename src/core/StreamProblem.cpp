#include "StreamProblem.h"

#include "App.h"
#include "FileUtil.h"
#include "Catalogue.h"
#include "SecTree.h"

namespace strandel {

bool PlausibleStamp(uint32_t stamp)
{
    if ((stamp & 0xFFFF0000u) == 0) return stamp >= 0x300 && stamp <= 0x3FF;
    return (stamp >> 30) == 0; // bits 30-31 hold the major version less 3
}

bool PlausibleType(uint32_t type)
{
    // Section IDs are small numbers, or a vendor's number in the upper bytes above a small one; the
    // vendors known to stream files stay below 0x01000000, except Rockstar's 0x0253F2xx.
    return type < 0x01000000 || (type >> 8) == 0x0253F2;
}

std::string StreamProblem(const TApp& app, const std::string& name, uint64_t fileSize)
{
    if (fileSize == 0) return name + " is empty.";
    if (app.Doc.Tree.Count() == 0) {
        // Nothing was read as a section: too short for a header (a longer file always gives its first
        // header a node).
        return name + " is not a RenderWare stream: it holds " + ByteCount(fileSize) + ", fewer than the "
            + std::to_string(HeaderSize) + " of a section header.";
    }
    // The innermost section that runs past the end of the file: the last such one in pre-order.
    const TSecNode* cut = nullptr;
    app.Doc.Tree.ForEach([&](const TSecNode* n) {
        if (uint64_t(n->Rec.Offset) + n->Rec.Size > fileSize) cut = n;
    });
    if (!cut) return {};
    const TSecNode* first = app.Doc.Tree.GetFirstNode();
    const TSecRecord& r = cut->Rec;
    const uint64_t held = fileSize > r.Offset ? fileSize - r.Offset : 0;
    if (cut == first && (!PlausibleType(r.SecType) || !PlausibleStamp(r.Version))) {
        return name + " is not a RenderWare stream: its first section claims " + ByteCount(r.Size) + ", the file has "
            + GroupThousands(fileSize) + ".";
    }
    return name + " ends inside section " + SecPath(app, cut) + " (header at byte "
        + GroupThousands(r.Offset - HeaderSize) + "): the section claims " + ByteCount(r.Size) + ", the file holds "
        + GroupThousands(held) + " of them.";
}

std::string LoadTrouble(const TApp& app)
{
    const std::string name = ExtractFileName(app.Doc.FileName);
    if (!app.Doc.LoadProblem.empty()) return app.Doc.LoadProblem;
    if (app.Doc.Tree.Count() == 0) return name + " holds no sections of a stream file.";
    if (!app.Doc.ParseError) return {};
    if (!app.Doc.LoadErrors.empty()) {
        const size_t more = app.Doc.LoadErrors.size() - 1 + app.Doc.LoadErrorsDropped;
        return name + ": " + app.Doc.LoadErrors[0]
            + (more ? " (and " + GroupThousands(more) + (more == 1 ? " more error)" : " more errors)") : "");
    }
    return name + " had errors while loading: sections of another version than the file's, or nested too deep.";
}

} // namespace strandel
