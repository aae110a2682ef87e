// The 3ds Max bone script that the frame list view offers for a 25-frame skinned model.
#include "DecodeFixture.h"
#include "Samples.h"
#include "SectionIds.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace strandel;
using namespace strandel::test;

namespace {


size_t FrameListStructIndex(const TApp& app)
{
    for (size_t i = 0; i < app.Doc.Tree.Count(); ++i) {
        const TSecNode* n = app.Doc.Tree.Item(i);
        if (n->Rec.SecType == rwStruct && n->Parent() && n->Parent()->Rec.SecType == rwFrameList) return i;
    }
    ADD_FAILURE() << "no frame list";
    return 0;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> out;
    size_t at = 0;
    for (size_t crlf; (crlf = text.find("\r\n", at)) != std::string::npos; at = crlf + 2)
        out.push_back(text.substr(at, crlf - at));
    out.push_back(text.substr(at));
    return out;
}

// printf's "%.3f" in the C locale of the test process.
std::string Fixed3(float v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", double(v));
    return buf;
}

float FloatAt(const TMemoryStream& s, size_t at)
{
    float f;
    std::memcpy(&f, s.Memory() + at, 4);
    return f;
}

// The script of the sample ped, from its skeleton description: bone k sits on frame k + 1 (frame 0 is the
// model's root), is named after its frame and is linked to the bone of its parent frame, which is bone
// parent - 1; the bone on frame 1 (parent 0, the root) has no link. Matrices are the stored ones.
std::string ExpectedPedScript(const TMemoryStream& frameList)
{
    const auto& skeleton = SampleSkeleton();
    std::string s = "-- MaxScript - generated from ped.dff by Strandel 0.4 BETA --";
    for (int k = 0; k < SampleBoneCount; ++k) {
        const TSampleFrame& f = skeleton[size_t(k + 1)];
        size_t record = 4 + 56 * size_t(k + 1);
        char head[64];
        std::snprintf(head, sizeof head, "\r\nb%d=point name:\"B%02d: ", k, k);
        s += head;
        s += std::string(f.Name) + "\" transform:((matrix3";
        for (int v = 0; v < 4; ++v) {
            s += " [";
            for (int c = 0; c < 3; ++c)
                s += (c ? "," : "") + Fixed3(FloatAt(frameList, record + 12 * size_t(v) + 4 * size_t(c)));
            s += "]";
        }
        s += ")";
        if (f.Parent < 1)
            s += ")";
        else
            s += "*b" + std::to_string(f.Parent - 1) + ".transform); b" + std::to_string(k) + ".parent=b"
                + std::to_string(f.Parent - 1);
    }
    return s;
}

TEST(MaxScript, SamplePedGivesTheWholeSkeleton)
{
    Inspect t;
    ASSERT_TRUE(t.Open(MakeSkinnedPed(), "ped.dff"));
    size_t index = FrameListStructIndex(t.app);
    // The script reads the HAnim and name sections without moving their stream positions.
    TSecNode* hanim = t.app.Doc.Tree.Item(index + 3);
    ASSERT_EQ(hanim->Rec.SecType, rwHAnim);
    hanim->Rec.Data.SetPosition(5);
    t.ShowIndex(index);

    const std::string& script = t.DataView();
    EXPECT_EQ(script, ExpectedPedScript(t.app.Doc.Tree.Item(index)->Rec.Data));
    std::vector<std::string> lines = Lines(script);
    ASSERT_EQ(lines.size(), 25u);
    EXPECT_EQ(lines[0], "-- MaxScript - generated from ped.dff by Strandel 0.4 BETA --");
    EXPECT_EQ(lines[1],
        "b0=point name:\"B00: Root\" transform:((matrix3 [1.000,0.000,0.000] [0.000,1.000,0.000] "
        "[0.000,0.000,1.000] [0.000,0.000,0.000]))");
    EXPECT_EQ(lines[8],
        "b7=point name:\"B07: L UpperArm\" transform:((matrix3 [1.000,0.000,0.000] [0.000,1.000,0.000] "
        "[0.000,0.000,1.000] [0.125,0.000,0.000])*b6.transform); b7.parent=b6");
    EXPECT_EQ(lines[17],
        "b16=point name:\"B16: L Thigh\" transform:((matrix3 [-1.000,0.000,0.000] [0.000,1.000,0.000] "
        "[0.000,0.000,-1.000] [0.125,0.000,-0.062])*b1.transform); b16.parent=b1");
    EXPECT_TRUE(lines[24].ends_with("])*b22.transform); b23.parent=b22")) << lines[24]; // R Toe0 on R Foot
    EXPECT_NE(script.substr(script.size() - 2), "\r\n");
    EXPECT_EQ(hanim->Rec.Data.Position(), 5u);
    // The frame list rows come first, as for any frame list.
    EXPECT_EQ(t.Value("Frame Count:"), "25");
}

TEST(MaxScript, ScriptKeepsPointsWhereRowsUseTheLocaleSeparator)
{
    Inspect t;
    t.app.DecimalSeparator = ',';
    ASSERT_TRUE(t.Open(MakeSkinnedPed(), "ped.dff"));
    size_t index = FrameListStructIndex(t.app);
    t.ShowIndex(index);
    EXPECT_EQ(t.DataView(), ExpectedPedScript(t.app.Doc.Tree.Item(index)->Rec.Data));
    EXPECT_EQ(t.AllRows()[23], (std::pair<std::string, std::string>("   Position:", "0,000; 0,000; 0,250"))); // Spine1
    EXPECT_EQ(t.app.DecimalSeparator, ',');
}

// --- made-up skeletons

struct Skeleton {
    int32_t StoredCount = 25; // the frame list's count
    int Frames = 25; // frame records and frame extensions written
    int HAnimsBeforeGeometry = 25; // frames whose HAnim section lies before the geometry list
    std::vector<std::string> Names;
    std::vector<int32_t> Parents;
    std::vector<int32_t> BoneIds; // of the frames' HAnim sections; frame 0 is the root without bone
    bool GeometryList = true;

    Skeleton()
    {
        for (int i = 0; i < 25; ++i) {
            Names.push_back("F" + std::to_string(i));
            Parents.push_back(i - 1);
            BoneIds.push_back(i == 0 ? -1 : 100 + i - 1);
        }
    }
    Bytes HAnim(int frame) const
    {
        ByteWriter w;
        bool table = frame == 1;
        w.I32(0x100).I32(BoneIds[size_t(frame)]).I32(table ? 24 : 0);
        if (table) {
            w.I32(0).I32(36);
            for (int k = 0; k < 24; ++k) w.I32(100 + k).I32(k).I32(0);
        }
        return w.Take();
    }
    Bytes Build() const
    {
        ChunkBuilder b;
        b.Begin(rwClump).Data(rwStruct, ByteWriter().I32(1).I32(0).I32(0).Take());
        ByteWriter list;
        list.I32(StoredCount);
        for (int i = 0; i < Frames; ++i) {
            for (float r : { 1, 0, 0, 0, 1, 0, 0, 0, 1 }) list.F32(r);
            list.F32(float(i)).F32(0.5f).F32(-0.25f * float(i)).I32(Parents[size_t(i % 25)]).U32(3);
        }
        b.Begin(rwFrameList).Data(rwStruct, list.Take());
        for (int i = 0; i < Frames; ++i) {
            b.Begin(rwExtension)
                .Data(rwFrameName, ByteWriter().Fixed(Names[size_t(i % 25)], Names[size_t(i % 25)].size()).Take());
            if (i < HAnimsBeforeGeometry) b.Data(rwHAnim, HAnim(i % 25));
            b.End();
        }
        b.End();
        if (GeometryList) {
            b.Begin(rwGeometryList).Data(rwStruct, ByteWriter().I32(0).Take()).End();
            // HAnim sections after the geometry list belong to no frame of the list.
            for (int i = HAnimsBeforeGeometry; i < Frames; ++i) b.Begin(rwExtension).Data(rwHAnim, HAnim(i % 25)).End();
        }
        b.End();
        return b.Take();
    }
};

std::string ScriptOf(const Skeleton& s)
{
    Inspect t;
    EXPECT_TRUE(t.Open(s.Build(), "made.dff"));
    t.ShowIndex(FrameListStructIndex(t.app));
    EXPECT_EQ(t.Value("Frame Count:"), std::to_string(s.StoredCount));
    return t.DataView();
}

TEST(MaxScript, OnlyForTwentyFiveFramesWithTheirHAnimSections)
{
    Skeleton ok;
    EXPECT_EQ(Lines(ScriptOf(ok)).size(), 25u);
    for (int frames : { 24, 26 }) {
        Skeleton s;
        s.StoredCount = frames;
        s.Frames = frames;
        s.HAnimsBeforeGeometry = frames;
        EXPECT_EQ(ScriptOf(s), "") << frames << " frames";
    }
    Skeleton late; // the 25th HAnim section lies behind the geometry list
    late.HAnimsBeforeGeometry = 24;
    EXPECT_EQ(ScriptOf(late), "");
    Skeleton missing; // the file ends before the 25th HAnim section
    missing.HAnimsBeforeGeometry = 24;
    missing.GeometryList = false;
    EXPECT_EQ(ScriptOf(missing), "");
}

TEST(MaxScript, FrameListStructAsTheLastSection)
{
    ByteWriter list;
    list.I32(25).Zeros(25 * 56);
    ChunkBuilder b;
    b.Begin(rwFrameList).Data(rwStruct, list.Take()).End();
    Inspect t;
    t.Show(b.Take(), 1);
    EXPECT_EQ(t.Value("Frame Count:"), "25");
    EXPECT_EQ(t.DataView(), "");
}

TEST(MaxScript, NamesAndParentsAsTheyAre)
{
    Skeleton s;
    s.Names[3] = "100% %s \"x\" %d";
    s.Parents[4] = 99; // beyond the list: no parent bone
    s.Parents[5] = -7;
    s.Parents[6] = 0; // the root frame carries no bone
    s.Parents[7] = 24;
    s.BoneIds[10] = 999; // matches no bone: bone 9 keeps frame 0, and frame 10 no bone of its own (0)
    std::vector<std::string> lines = Lines(ScriptOf(s));
    ASSERT_EQ(lines.size(), 25u);
    EXPECT_EQ(lines[0], "-- MaxScript - generated from made.dff by Strandel 0.4 BETA --");
    const std::string identity = "transform:((matrix3 [1.000,0.000,0.000] [0.000,1.000,0.000] [0.000,0.000,1.000] ";
    EXPECT_EQ(lines[3],
        "b2=point name:\"B02: 100% %s \"x\" %d\" " + identity + "[3.000,0.500,-0.750])*b1.transform); b2.parent=b1");
    EXPECT_EQ(lines[4], "b3=point name:\"B03: F4\" " + identity + "[4.000,0.500,-1.000]))");
    EXPECT_EQ(lines[5], "b4=point name:\"B04: F5\" " + identity + "[5.000,0.500,-1.250]))");
    EXPECT_EQ(lines[6], "b5=point name:\"B05: F6\" " + identity + "[6.000,0.500,-1.500]))");
    EXPECT_EQ(
        lines[7], "b6=point name:\"B06: F7\" " + identity + "[7.000,0.500,-1.750])*b23.transform); b6.parent=b23");
    EXPECT_EQ(lines[10], "b9=point name:\"B09: F0\" " + identity + "[0.000,0.500,-0.000]))");
    EXPECT_EQ(
        lines[11], "b10=point name:\"B10: F11\" " + identity + "[11.000,0.500,-2.750])*b0.transform); b10.parent=b0");
}

} // namespace
