// User data to frame names, and the DFF to RW 3.4 conversion built on it.
#include "Conversions.h"
#include "Convert.h"

#include "ByteIO.h"
#include "SectionIds.h"
#include "Version.h"

#include <vector>

namespace strandel {

namespace {
} // namespace

bool IsFrameUserData(const TSecNode* n)
{
    const TSecNode* ext = n->Parent();
    return n->Rec.SecType == rwUserData && ext && ext->Rec.SecType == rwExtension && ext->Parent()
        && ext->Parent()->Rec.SecType == rwFrameList;
}

namespace {
// Where the name of a user data body stands: its first string without the last byte, or why there is none.
struct TFrameNameAt {
    size_t At = 0, Length = 0;
    const char* Why = nullptr;
};

TFrameNameAt FindFrameName(const TSecRecord& rec)
{
    // One entry: count, title length and title, data type, string count, then each string as its
    // length and bytes. Fields are signed 32-bit little-endian; a field past the end of the data counts as
    // missing, and the section is left alone with the message that fits.
    TByteReader r(rec.Data.Memory(), rec.Data.Size());
    if (r.Remaining() < 4 || r.I32LE() != 1) return { 0, 0, "Not possible!" };
    const int32_t titleLength = r.Remaining() >= 4 ? r.I32LE() : -1;
    if (titleLength < 0 || size_t(titleLength) > r.Remaining()) return { 0, 0, "Wrong data type!" };
    r.Skip(titleLength);
    if (r.Remaining() < 4 || r.I32LE() != 3) return { 0, 0, "Wrong data type!" };
    const int32_t strings = r.Remaining() >= 4 ? r.I32LE() : 0;
    const int32_t length = strings >= 1 && r.Remaining() >= 4 ? r.I32LE() : 0;
    // The name is the string less its last byte (its terminating zero): a string needs at least that byte.
    if (strings < 1 || length < 1 || size_t(length) > r.Remaining()) return { 0, 0, "No strings there..." };
    return { r.Position(), size_t(length) - 1, nullptr };
}
} // namespace

bool CanConvertToFrame(const TSecNode* node)
{
    return node && node->Rec.SecType == rwUserData && node->Rec.HasData && !FindFrameName(node->Rec).Why;
}

bool UserDataToFrame(TApp& app, TCommand& cmd, TSecNode* node, std::vector<std::string>* problems)
{
    if (!node || node->Rec.SecType != rwUserData || !node->Rec.HasData) return false;
    const TFrameNameAt found = FindFrameName(node->Rec);
    if (found.Why) {
        if (problems)
            problems->push_back(SecPath(app, node) + ": " + found.Why);
        else
            app.Ui.ShowMessage(found.Why);
        return false;
    }
    const TSecRecord& rec = node->Rec;
    cmd.ChangeRecord(node);
    std::vector<uint8_t> name(rec.Data.Memory() + found.At, rec.Data.Memory() + found.At + found.Length);
    TSecRecord& w = node->Rec;
    w.Data.Assign(name.data(), name.size());
    w.SecType = rwFrameName;
    app.Doc.Tree.Changed(node);
    return true;
}

int ConvertFrameUserData(TApp& app, TCommand& cmd, std::vector<std::string>* problems)
{
    int converted = 0;
    std::vector<TSecNode*> found;
    app.Doc.Tree.ForEach([&](TSecNode* n) {
        if (IsFrameUserData(n)) found.push_back(n);
    });
    for (TSecNode* n : found)
        if (UserDataToFrame(app, cmd, n, problems)) ++converted;
    return converted;
}

bool ConvertDffToRW34(TApp& app, std::vector<std::string>* problems)
{
    TCommand cmd(app, "Convert DFF to RW 3.4");
    ConvertFrameUserData(app, cmd, problems);
    cmd.ChangeVersions();
    app.StampAll(StampRW34);
    return cmd.CommitIfChanged(true);
}

namespace {
// A model needs the conversion no more when every section is stamped 3.4 and its frame list holds no user
// data (what is left there could not become a frame name: converting again would not change it).
bool DffToRW34Done(const TApp& app)
{
    bool done = app.Doc.Tree.Count() > 0;
    app.Doc.Tree.ForEach([&](const TSecNode* n) {
        if (n->Rec.Version != StampRW34 || IsFrameUserData(n)) done = false;
    });
    return done;
}

TFileConversion DffToRW34Run(TApp& app, TConversionUse use)
{
    // User data that cannot become a frame name stays as it is: on its own the reasons are shown, in a
    // batch they go into the run's report.
    TFileConversion result;
    const bool changed = ConvertDffToRW34(app, use == TConversionUse::Batch ? &result.Problems : nullptr);
    result.Outcome = changed ? TFileConversion::Converted : TFileConversion::Unchanged;
    return result;
}

TFileConversion UserDataFramesRun(TApp& app, TConversionUse use)
{
    TFileConversion result;
    TCommand cmd(app, "User Data to Frames");
    ConvertFrameUserData(app, cmd, use == TConversionUse::Batch ? &result.Problems : nullptr);
    if (cmd.CommitIfChanged(true))
        result.Outcome = TFileConversion::Converted;
    else
        result.Why = "no user data to convert in its frame list";
    return result;
}
} // namespace

static_assert(StampRW34 == 0x1003FFFF, "the help below names the stamp");
extern const TConversion DffToRW34Conversion {
    .Name = "dff-rw34",
    .Caption = "DFF to RW 3.4",
    .Help = "a model to RW 3.4 (frame names out of user data, every section stamped 0x1003FFFF)",
    .Extension = ".dff",
    .Done = DffToRW34Done,
    .Run = DffToRW34Run,
};

extern const TConversion UserDataFramesConversion {
    .Name = "userdata-frames",
    .Caption = "User Data to Frames",
    .Help = "the frame list's user data to frame names",
    .Run = UserDataFramesRun,
};

void ConvertToFrame(TApp& app, TSecNode* node)
{
    if (!node) return;
    // A node CanConvertToFrame refuses changes nothing: a user data section says why, and the step
    // says that nothing changed.
    TCommand cmd(app, "Convert to Frame");
    UserDataToFrame(app, cmd, node);
    cmd.CommitIfChanged(true);
}

void ConverttoFrame1Click(TApp& app)
{
    ConvertToFrame(app, app.Doc.Tree.Selected());
}

void UserDatatoFrameConversion1Click(TApp& app)
{
    if (app.Ui.MessageBox(TMsgId::ConvertUserData, "Strandel - Section Conversion",
            "All user data sections within the frame list will be converted to frames.\r\nDo you want to continue?",
            TMsgIcon::Question, mbYes | mbNo, mbYes)
        != mbYes)
        return;
    TCommand cmd(app, "User Data to Frames");
    ConvertFrameUserData(app, cmd);
    cmd.CommitIfChanged(true);
}

void ConvertDFFtoRW341Click(TApp& app)
{
    if (app.Ui.MessageBox(TMsgId::ConvertDff, "Strandel - File Conversion",
            "Convert dff file to RW 3.4?\r\n(Only works on versions higher than 3.4!)", TMsgIcon::Question,
            mbYes | mbNo, mbYes)
        != mbYes)
        return;
    if (ConvertDffToRW34(app)) app.Ui.SetStatus("Converted to RW 3.4 in memory; save to write the file");
}

} // namespace strandel
