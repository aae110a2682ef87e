// Loads the input as a document, runs a sequence of editing commands chosen by the input's first bytes
// (delete, copy, clear, change, moves to each drop area, import of the input as a section's body, append
// of the input, the conversions to RW 3.4, for the Xbox and of user data to a frame name, every repair of
// the repair table, a save that reads the written stream back, the entry commands of 2d effects, night
// colours and material effects, a value written to a decoded row), undoing and redoing some of them, then
// undoes everything.
//
// What must hold, and why:
//  - No command crashes or leaves sizes that disagree with the tree: after each step that recalculated,
//    another recalculation changes no byte of the written stream.
//  - A command that fails (a section of 4 GiB, a nesting that cannot be read) takes back what it did.
//  - A save reads back exactly the bytes it wrote; the history it keeps (when the stream came back as
//    the document was) still undoes and redoes.
//  - Undoing every step gives back exactly the bytes that were loaded (or last read back without a
//    history), and redoing them all gives back the
//    bytes after the last step: the history restores every record, data byte and kept byte.

#include "App.h"
#include "Convert.h"
#include "Decode.h"
#include "Edit.h"
#include "Entries.h"
#include "Errors.h"
#include "FuzzCommon.h"
#include "ReadStream.h"
#include "Repair.h"
#include "Values.h"

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

using namespace strandel;

namespace {

bool Same(const TMemoryStream& a, const TMemoryStream& b)
{
    return a.Size() == b.Size() && (a.Size() == 0 || std::memcmp(a.Memory(), b.Memory(), a.Size()) == 0);
}

struct TChooser : fuzz::TSilentUi {
    uint32_t next = 3;
    bool ChooseSecType(const std::string&, uint32_t& type) override
    {
        type = next;
        return true;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const size_t ops = std::min<size_t>(data[0] % 9, (size - 1) / 3);
    const uint8_t* op = data + 1;
    const uint8_t* payload = op + ops * 3;
    const size_t payloadSize = size - 1 - ops * 3;

    TChooser ui;
    TApp app(ui);
    fuzz::PrepareApp(app);
    // The document views its bytes as it views a file it maps: every change must copy them first, which
    // the end of the run checks (the bytes must be as they were read).
    const std::shared_ptr<TFileBytes> file = TFileBytes::Own(std::vector<uint8_t>(payload, payload + payloadSize));
    TMemReadStream doc(file);
    try {
        app.LoadDocument(doc);
    } catch (const EStrandelError&) {
        return 0;
    }
    TMemoryStream loaded = app.Doc.WriteStream();

    for (size_t i = 0; i < ops; ++i, op += 3) {
        const size_t count = app.Doc.Tree.Count();
        TSecNode* a = count ? app.Doc.Tree.Item(op[1] % count) : nullptr;
        TSecNode* b = count ? app.Doc.Tree.Item(op[2] % count) : nullptr;
        app.SelectSection(a);
        ui.next = op[2];
        try {
            switch (op[0] % 19) {
            case 0:
                DeleteSection1Click(app);
                break;
            case 1:
                CopySection1Click(app);
                break;
            case 2:
                ClearSection1Click(app);
                break;
            case 3:
                ChangeSection1Click(app);
                break;
            case 4:
                AddSection1Click(app);
                break;
            case 5:
                treeDragDrop(app, TDropArea::OnNode, b);
                break;
            case 6:
                treeDragDrop(app, TDropArea::BeforeNode, b);
                break;
            case 7:
                treeDragDrop(app, TDropArea::AfterAll, nullptr);
                break;
            case 8:
                if (a) {
                    TMemReadStream in(TFileBytes::Own(std::vector<uint8_t>(payload, payload + payloadSize)));
                    ImportSection(app, a, in);
                }
                break;
            case 9: {
                TMemReadStream in(TFileBytes::Own(std::vector<uint8_t>(payload, payload + payloadSize)));
                if (count) AppendFile(app, in);
                break;
            }
            case 10:
                Undo(app);
                break;
            case 11:
                Redo(app);
                break;
            case 12:
            case 13: {
                // Every conversion of the registry, on its own or as a batch would run it.
                const auto conversions = Conversions();
                const TConversion& c = *conversions[op[1] % conversions.size()];
                c.Run(app, (op[1] >> 4) & 1 ? TConversionUse::Batch : TConversionUse::Single);
                break;
            }
            case 14:
                ConverttoFrame1Click(app);
                break;
            case 16: {
                // A repair of the table; strip removes the type of a section of the document.
                const auto repairs = Repairs();
                TRepairOptions options;
                if (b) options.StripTypes.push_back(b->Rec.SecType);
                RunRepair(app, repairs[op[1] % repairs.size()], options);
                break;
            }
            case 17: {
                // An entry command, on the first section from a on that it is for (a damaged one refuses with
                // its reason). op[2] picks the kind of section, the entry and the command.
                const uint32_t pick = op[2], family = pick % 3, index = pick / 3 % 4, what = pick / 12;
                const auto fits = [&](const TSecNode* n) {
                    return family == 0 ? Is2dEffectSection(n) : family == 1 ? IsNightColorsSection(n) : IsMaterialEffectsSection(n);
                };
                TSecNode* n = a;
                while (n && !fits(n)) n = app.Doc.Tree.GetNext(n);
                if (!n) break;
                std::string error;
                if (family == 0) {
                    const auto kinds = Effect2dKinds();
                    switch (what % 5) {
                    case 0: Add2dEffect(app, n, kinds[index % kinds.size()].Type, error); break;
                    case 1: Duplicate2dEffect(app, n, index, error); break;
                    case 2: Delete2dEffect(app, n, index, error); break;
                    default: Move2dEffect(app, n, index, what % 5 == 3, error); break;
                    }
                } else if (family == 1) {
                    const TNightColor color { 10, 200, 30, what & 1 ? std::optional<uint8_t>(77) : std::nullopt };
                    switch (what % 3) {
                    case 0: SetNightColor(app, n, index, color, error); break;
                    case 1: SetAllNightColors(app, n, color, error); break;
                    default: ScaleNightColors(app, n, 0.5 * double(what % 4), error); break;
                    }
                } else if (what % 2) {
                    ClearEffectTexture(app, n, index, error);
                } else {
                    SetEffectTexture(app, n, index, what % 4 ? "fuzz" : std::string(31, 't'), what & 4 ? "" : "mask", error);
                }
                break;
            }
            case 18: {
                // A value written to a row of a's decoded rows, as the window's editor writes it; most texts do
                // not suit most rows, which refuse them.
                if (!a) break;
                static const char* const texts[] = { "0", "1", "-1", "255", "65536", "4294967295", "-2147483648",
                    "3.5", "-1e30", "nan", "0x7F", "YES", "NO", "1; 2; 3", "1; 2; 3; 4", "0.5; 0.5", "abc", "", "a much longer text than the field" };
                const TValueList rows = DecodeRows(app, a).Rows;
                if (rows.empty()) break;
                const size_t row = op[2] % rows.size();
                const std::string text = op[2] / 7 % 4 == 0 ? std::string(rows.Value(row)) : texts[op[2] / 7 % std::size(texts)];
                std::string error;
                SetValue(app, a, rows, row, text, error);
                break;
            }
            case 15: {
                TMemoryStream saved = app.Doc.WriteStream();
                // Read back from bytes of its own, as a save reads the new file: the file read before is
                // let go, and the history must not need it.
                TMemReadStream back(TFileBytes::Own(std::vector<uint8_t>(saved.Memory(), saved.Memory() + saved.Size())));
                const bool hadHistory = app.Doc.History.Count() > 0;
                try {
                    app.LoadDocument(back, true);
                } catch (const EStrandelError&) {
                    // Read back as far as a section past 4 GiB: the rest is kept as the tail.
                }
                if (!Same(app.Doc.WriteStream(), saved)) fuzz::Fail("a save does not read back what it wrote");
                // Without a history the document starts again from what was read back.
                if (hadHistory && app.Doc.History.Count() == 0) loaded = std::move(saved);
                break;
            }
            }
        } catch (const EStrandelError&) {
            // A refused command (sizes past 4 GiB) leaves the document as it was.
        }
        // Sizes agree with the tree once a command recalculated them: recalculating again changes nothing
        // that is written. (A document still holding its loaded sizes may disagree: a file can.)
        if (app.Doc.SizesFromFile) continue;
        const TMemoryStream now = app.Doc.WriteStream();
        app.UpdateSizes();
        if (!Same(now, app.Doc.WriteStream()))
            fuzz::Fail("sizes disagree with the tree after step " + std::to_string(i));
    }
    const TMemoryStream last = app.Doc.WriteStream();
    const size_t undone = app.Doc.History.Position();
    while (app.Doc.History.CanUndo()) Undo(app);
    if (!Same(app.Doc.WriteStream(), loaded)) fuzz::Fail("undoing every step does not give back the loaded bytes");
    for (size_t i = 0; i < undone; ++i) Redo(app);
    if (!Same(app.Doc.WriteStream(), last)) fuzz::Fail("redoing every step does not give back the last bytes");
    if (file->Size() != payloadSize || (payloadSize && std::memcmp(file->Data(), payload, payloadSize) != 0))
        fuzz::Fail("a change was written into the bytes the document was read from");
    return 0;
}
