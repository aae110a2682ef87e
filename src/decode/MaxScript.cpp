// The 3ds Max bone script of a GTA-style skinned model: a frame list of 25 frames, frame 0 the model's
// root and 24 frames carrying the bones of one HAnim hierarchy. The script makes one point object per
// bone, placed with its frame's matrix (times the parent bone's transform) and linked to the parent bone.
//
// The script reads sections other than the one shown (the HAnim and frame name sections after the frame
// list), straight from their bytes: their stream positions stay where they are.
#include "Decode.h"

#include "App.h"
#include "SectionIds.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>

namespace strandel {

namespace {

constexpr int FrameCount = 25;
constexpr int BoneCount = 24;
constexpr uint32_t BoneTableOffset = 20; // HAnim: version, bone ID, bone count, flags, key size, table
constexpr uint32_t BoneEntrySize = 12; // bone ID, bone number, node type
constexpr uint32_t NameBuffer = 256; // a frame name is held in a 256-byte text buffer

// Reads at fixed offsets of a body; bytes beyond its end read as zero.
TByteReader BodyView(const TMemoryStream& s) { return TByteReader(s.Memory(), s.Size()); }

struct Bone {
    int32_t Id = 0;
    int32_t Number = 0;
    int32_t Type = 0;
    int32_t Frame = 0; // the frame that holds the bone; 0 until found
};

// "%.3f" with a point, whatever the user's locale: the script is read by 3ds Max, not by the user.
void AppendFixed3(std::string& out, float v)
{
    char buf[64];
    out.append(buf, FormatF3(buf, buf + sizeof buf, v, '.'));
}

void AppendVector(std::string& out, const float* v)
{
    out += '[';
    for (int i = 0; i < 3; ++i) {
        if (i) out += ',';
        AppendFixed3(out, v[i]);
    }
    out += ']';
}

std::string TwoDigits(int k)
{
    std::string s = std::to_string(k);
    return s.size() < 2 ? "0" + s : s;
}

} // namespace

void GenerateMaxScript(TInspector& in)
{
    TByteReader list = BodyView(in.Rec.Data);
    if (list.I32At(0) != FrameCount) return;

    std::array<TFrameRecord, FrameCount> frames {};
    for (uint32_t i = 0; i < FrameCount; ++i) {
        uint32_t at = 4 + i * uint32_t(sizeof(TFrameRecord));
        TFrameRecord& f = frames[i];
        for (uint32_t r = 0; r < 9; ++r) f.Rotation[r] = list.F32At(at + 4 * r);
        for (uint32_t r = 0; r < 3; ++r) f.Position[r] = list.F32At(at + 36 + 4 * r);
        f.Parent = list.I32At(at + 48);
        f.Integer = list.U32At(at + 52);
    }

    // The j-th HAnim section after the frame list belongs to frame j; a frame name met while the
    // counter is j names frame j (the exporters put both in the frame's extension, the name first).
    std::array<Bone, BoneCount> bones {};
    std::array<int, FrameCount> boneOfFrame {};
    std::array<std::string, FrameCount> names {};
    int j = 0;
    for (TSecNode* n = in.App.Doc.Tree.GetNext(in.Node); n && j < FrameCount && n->Rec.SecType != rwGeometryList;
         n = in.App.Doc.Tree.GetNext(n)) {
        const TSecRecord& rec = n->Rec;
        if (!rec.HasData) continue;
        TByteReader body = BodyView(rec.Data);
        if (rec.SecType == rwHAnim) {
            int32_t id = body.I32At(4);
            if (id >= 0) {
                if (body.I32At(8) == BoneCount) {
                    // The bone table sits on the hierarchy's root bone.
                    for (uint32_t k = 0; k < BoneCount; ++k) {
                        uint32_t at = BoneTableOffset + k * BoneEntrySize;
                        bones[k].Id = body.I32At(at);
                        bones[k].Number = body.I32At(at + 4);
                        bones[k].Type = body.I32At(at + 8);
                    }
                    bones[0].Frame = j;
                } else {
                    for (int k = 0; k < BoneCount; ++k)
                        if (bones[size_t(k)].Id == id) {
                            bones[size_t(k)].Frame = j;
                            boneOfFrame[size_t(j)] = k;
                        }
                }
            }
            ++j;
        } else if (rec.SecType == rwFrameName) {
            std::string name(body.TextAt(0, NameBuffer));
            names[size_t(j)] = in.App.EscapeDataText ? EscapeControlBytes(name) : name;
        }
    }
    if (j != FrameCount) return;

    std::string name = in.App.Doc.FileName;
    size_t slash = name.find_last_of('/');
    if (slash != std::string::npos) name.erase(0, slash + 1);

    std::string& out = in.DataText();
    out = "-- MaxScript - generated from " + name + " by " + WindowTitle + " --";
    for (int k = 0; k < BoneCount; ++k) {
        int f = bones[size_t(k)].Frame; // always a frame the walk counted, 0 to 24
        const TFrameRecord& fr = frames[size_t(f)];
        std::string b = "b" + std::to_string(k);
        out += "\r\n";
        out += b + "=point name:\"B" + TwoDigits(k) + ": " + names[size_t(f)] + "\" transform:((matrix3 ";
        AppendVector(out, fr.Rotation);
        out += ' ';
        AppendVector(out, fr.Rotation + 3);
        out += ' ';
        AppendVector(out, fr.Rotation + 6);
        out += ' ';
        AppendVector(out, fr.Position);
        out += ')';
        // Parent 0 is the model's root frame, which carries no bone; a parent index beyond the list
        // has no bone either. Both leave the bone unlinked.
        int32_t p = fr.Parent;
        if (p < 1 || p >= FrameCount) {
            out += ')';
        } else {
            std::string q = "b" + std::to_string(boneOfFrame[size_t(p)]);
            out += "*" + q + ".transform); " + b + ".parent=" + q;
        }
    }
}

} // namespace strandel
