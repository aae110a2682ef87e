// The tree as the tests compare it: the text `strandel-cli tree` prints (a TAB per level, then the
// section's caption: type name, size, offset and type ID; LF line ends), with, per detail asked for,
// what a caption leaves out. One printer, so a test's expectation reads like the command-line output a
// user sees.
#pragma once

#include "App.h"

#include <functional>
#include <string>

namespace strandel::test {

enum TDumpDetail : unsigned {
    dumpIcons = 1, // " img3": the icon
    dumpFlags = 2, // " C": read as a container
    dumpVersion = 4, // " v 1803ffff": the stamp
    dumpData = 8, // " D20:HASH": the data's length and a digest of its bytes
    dumpGaps = 16, // " gap4": the bytes kept after the children
    dumpDocument = 32, // a last line: the tail, the document's version, the size and version labels
};

inline std::string TreeDump(const TApp& app, unsigned details = 0)
{
    std::string s;
    const std::hash<std::string_view> hash;
    app.WriteTreeText([&](std::string_view chunk) { s.append(chunk); });
    // The CLI's text: LF line ends.
    std::string out;
    out.reserve(s.size());
    const TSecNode* n = app.Doc.Tree.GetFirstNode();
    for (size_t at = 0; at < s.size();) {
        const size_t end = s.find("\r\n", at);
        out.append(s, at, end - at);
        if (n && details) {
            const TSecRecord& r = n->Rec;
            if (details & dumpIcons) out += " img" + std::to_string(n->ImageIndex());
            if ((details & dumpFlags) && r.IsContainer) out += " C";
            if (details & dumpVersion) out += " v " + Hex8(r.Version);
            if ((details & dumpData) && r.HasData)
                out += " D" + std::to_string(r.Data.Size()) + ":"
                    + std::to_string(
                        hash(std::string_view(reinterpret_cast<const char*>(r.Data.Memory()), r.Data.Size())));
            if (details & dumpGaps) out += " gap" + std::to_string(app.Doc.Tree.GapSize(n));
        }
        out += '\n';
        n = n ? app.Doc.Tree.GetNext(n) : nullptr;
        at = end + 2;
    }
    if (details & dumpDocument) {
        out += "tail " + std::to_string(app.Doc.Tree.Tail().size()) + " version " + Hex8(app.Doc.FileVersion) + " "
            + app.Display.lblFileSize + " " + app.Display.lblFileVersion + "\n";
    }
    return out;
}

} // namespace strandel::test
