// Repairs of the structure: the counts of Structs set to the sections they count, names cut to what the
// games read, and sections of chosen types removed.
#include "RepairSupport.h"

#include "Edit.h"
#include "RuleSupport.h"

#include <algorithm>

namespace strandel {

using namespace repair;
using rules::ChildrenOfType;
using rules::Num;
using rules::StructOf;

void PlanStructCounts(TRepairRun& run)
{
    run.App.Doc.Tree.ForEach([&](const TSecNode* n) {
        const uint32_t type = n->Rec.SecType;
        if (type != rwClump && type != rwGeometryList && type != rwTexDictionary && type != rwFrameList
            && type != rwMaterialList && type != rwMaterial)
            return;
        const TSecNode* s = StructOf(n);
        if (!s) return;
        const std::span<const uint8_t> body = BodyOf(s);
        const TByteReader r(body.data(), body.size());
        std::vector<uint8_t> b = CopyOf(body);
        std::string what;
        auto said = [&](const std::string& text) { what += (what.empty() ? "" : "; ") + text; };
        for (const rules::TCountedChildren& c : rules::CountedChildren) {
            // (An older clump's Struct holds the atomic count alone: a count the body lacks stays absent.
            // A frame list's count follows only the frame records: below.)
            if (c.Parent != type || type == rwFrameList || body.size() < c.At + size_t(c.Width)) continue;
            const uint32_t was = c.Width == 2 ? U16LE(body.data() + c.At) : r.U32At(c.At);
            const uint32_t has = ChildrenOfType(n, c.Child);
            if (was == has) continue;
            if (c.Width == 2 && has > 0xFFFF) {
                run.Refuse(n, "it holds " + Num(has) + " " + c.What + "; its count has room for 65,535");
                continue;
            }
            if (c.Width == 2)
                PutU16(b, c.At, uint16_t(has));
            else
                PutU32(b, c.At, has);
            said(std::string(c.What) + " counted " + Num(was) + ", now " + Num(has));
        }
        if (type == rwFrameList && body.size() >= 4) {
            // The count, then 56 bytes a frame; each frame has an Extension after the Struct. The count
            // follows the Extensions only when the Struct holds that many frames.
            const uint32_t was = r.U32At(0), has = ChildrenOfType(n, rwExtension);
            const uint64_t records = (body.size() - 4) / 56;
            if (was != has) {
                if (records == has && body.size() == 4 + 56 * uint64_t(has)) {
                    PutU32(b, 0, has);
                    said("frames counted " + Num(was) + ", now " + Num(has));
                } else {
                    run.Refuse(n,
                        "its Struct counts " + Num(was) + " frames and holds the records of " + Num(records)
                            + "; it has " + Num(has) + " Extensions");
                }
            }
        }
        if (type == rwMaterialList && body.size() >= 4) {
            // The count, then an index per entry: -1 for a material of its own, else the entry it repeats.
            // Only a list of materials all of their own is rewritten: a repeat's place cannot be guessed.
            const uint32_t was = r.U32At(0), has = ChildrenOfType(n, rwMaterial);
            uint64_t own = 0, read = 0;
            bool repeats = false;
            for (; read < was && 4 + 4 * (read + 1) <= body.size(); ++read) {
                const int32_t i = int32_t(r.U32At(size_t(4 + 4 * read)));
                own += i == -1;
                repeats = repeats || i != -1;
            }
            if (read < was || own != has) {
                if (repeats) {
                    run.Refuse(n,
                        "its Struct repeats materials and lists " + Num(own) + " of their own; it holds " + Num(has)
                            + " (which entries repeat which cannot be told)");
                } else {
                    b.assign(4 + 4 * size_t(has), 0xFF);
                    PutU32(b, 0, has);
                    said("materials counted " + Num(was) + " (with " + Num(read) + " entries), now " + Num(has));
                }
            }
        }
        if (type == rwMaterial && body.size() >= 16) {
            // Flags, colour, an unused word, then whether the material is textured.
            const uint32_t was = r.U32At(12), has = ChildrenOfType(n, rwTexture);
            if ((was != 0) != (has != 0) && has <= 1) {
                PutU32(b, 12, has);
                said(std::string("textured was ") + Num(was) + ", now " + Num(has));
            }
        }
        if (!what.empty()) run.SetBody(s, std::move(b), what);
    });
}

namespace {

// A name field of fixed length: up to its first zero byte.
std::string NameIn(std::span<const uint8_t> b)
{
    return rules::NameIn(b.data(), b.size());
}

std::string Quoted(const std::string& name)
{
    return "\"" + Latin1ToUtf8(name) + "\"";
}

} // namespace

void PlanNames(TRepairRun& run)
{
    // The games and hosts read 31 bytes of a texture name and a closing zero.
    constexpr size_t Fits = 31;
    std::vector<std::pair<std::string, std::string>> cut; // name as it was, as it is now
    auto note = [&](const std::string& from, const std::string& to) {
        if (std::find(cut.begin(), cut.end(), std::make_pair(from, to)) == cut.end()) cut.emplace_back(from, to);
    };
    run.App.Doc.Tree.ForEach([&](const TSecNode* n) {
        // A PC, Xbox or PS2-named texture native: platform, filter flags, the name and the mask in 32 bytes
        // each. A field without its zero is read past its end.
        if (n->Rec.SecType == rwTextureNative) {
            const TSecNode* s = StructOf(n);
            if (!s || s->Rec.Data.Size() < 72) return;
            const std::span<const uint8_t> body = BodyOf(s);
            const uint32_t platform = U32LE(body.data());
            if (platform != 8 && platform != 9 && platform != 5) return;
            std::vector<uint8_t> b;
            std::string what;
            for (size_t at : { size_t(8), size_t(40) }) {
                const std::string name = NameIn(body.subspan(at, 32));
                if (name.size() <= Fits) continue;
                if (b.empty()) b = CopyOf(body);
                b[at + Fits] = 0;
                const std::string now = name.substr(0, Fits);
                what += std::string(what.empty() ? "" : "; ") + (at == 8 ? "texture name " : "mask name ")
                    + Quoted(name) + " cut to " + Quoted(now);
                note(name, now);
            }
            if (!b.empty()) run.SetBody(s, std::move(b), what);
        }
        // A material's texture: a Struct, then the name and the mask as Strings (text, a zero, padded to
        // four bytes).
        if (n->Rec.SecType == rwTexture && n->Parent() && n->Parent()->Rec.SecType == rwMaterial) {
            int k = 0;
            for (const TSecNode* c : *n) {
                if (c->Rec.SecType != rwString || k++ >= 2 || !c->Rec.HasData) continue;
                const std::string name = NameIn(BodyOf(c));
                if (name.size() <= Fits) continue;
                const std::string now = name.substr(0, Fits);
                std::vector<uint8_t> b(now.begin(), now.end());
                b.resize(32, 0);
                run.SetBody(c, std::move(b),
                    std::string(k == 1 ? "texture name " : "mask name ") + Quoted(name) + " cut to " + Quoted(now));
                note(name, now);
            }
        }
    });
    // Two names that differ only past the 31st byte are one name now: the report says so.
    for (size_t i = 0; i < cut.size(); ++i)
        for (size_t j = i + 1; j < cut.size(); ++j)
            if (cut[i].second == cut[j].second && cut[i].first != cut[j].first)
                run.Plan.Refused.push_back("the names " + Quoted(cut[i].first) + " and " + Quoted(cut[j].first)
                    + " are both " + Quoted(cut[i].second) + " now: rename one of them");
}

void PlanStrip(TRepairRun& run)
{
    const std::vector<uint32_t>& types = run.Options.StripTypes;
    if (types.empty()) return;
    // A section inside one that goes already goes with it.
    ForEachOutermostOfTypes(run.App.Doc.Tree, types, [&](const TSecNode* n) { run.Remove(n, "removed"); });
}

} // namespace strandel
