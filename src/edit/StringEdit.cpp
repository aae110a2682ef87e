// Editing one section's data in place: the text of string and frame name sections in an input box, any
// data section in an external hex editor.
#include "Edit.h"

#include "Errors.h"
#include "FileUtil.h"
#include "IniFile.h"
#include "SectionIds.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace strandel {

bool IsStringSection(uint32_t type)
{
    return type == rwString || type == rwFrameName;
}

bool CanEditString(const TSecNode* node)
{
    return node && IsStringSection(node->Rec.SecType);
}

bool CanViewInHexEditor(const TSecNode* node)
{
    return node && node->Rec.HasData;
}

std::string Latin1ToUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += char(c);
        } else {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string Utf8ToLatin1(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
        if (extra < 0 || i + size_t(extra) >= text.size() + (extra == 0)) {
            // A stray byte of a broken sequence stands for itself.
            out += char(c);
            ++i;
            continue;
        }
        uint32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            auto d = static_cast<unsigned char>(text[i + size_t(k)]);
            if ((d & 0xC0) != 0x80) ok = false;
            cp = cp << 6 | (d & 0x3F);
        }
        if (!ok) {
            out += char(c);
            ++i;
            continue;
        }
        out += cp <= 0xFF ? char(cp) : '?';
        i += size_t(extra) + 1;
    }
    return out;
}

void EditString(TApp& app, TSecNode* node)
{
    if (!CanEditString(node)) return;
    TSecRecord& rec = node->Rec;
    std::array<char, 256> buf {};
    if (rec.HasData) std::memcpy(buf.data(), rec.Data.Memory(), std::min<size_t>(rec.Data.Size(), buf.size()));
    const std::string old = Trim(std::string(buf.data(), strnlen(buf.data(), buf.size())));
    const std::string answer = Utf8ToLatin1(app.Ui.InputBox("Edit String", "Enter new string:", Latin1ToUtf8(old)));
    const std::string text = Trim(answer);
    if (text == old) return;

    buf.fill(0);
    size_t n = std::min<size_t>(text.size(), 255);
    std::memcpy(buf.data(), text.data(), n);
    // A string section ends in at least one zero byte and is padded to a multiple of 4; a frame name
    // is the text alone.
    if (rec.SecType == rwString) n = (n + 1 + 3) / 4 * 4;
    TCommand cmd(app, "Edit String");
    cmd.ChangeRecord(node);
    if (n > 0) {
        rec.Data.Assign(buf.data(), n);
        rec.HasData = true;
    } else {
        rec.FreeData();
    }
    app.Doc.Tree.Changed(node);
    cmd.CommitIfChanged(true);
}

void ViewInHexEditor(TApp& app, TSecNode* node, const THexEditorChooser& chooseEditor)
{
    if (!CanViewInHexEditor(node)) return;
    TSecRecord& rec = node->Rec;
    if (app.Options.HexEditor.empty() || !FileExists(app.Options.HexEditor)) {
        if (!chooseEditor) {
            app.Ui.ShowMessage("Hex editor not found, please enter the correct path!");
            return;
        }
        std::string chosen = app.Options.HexEditor;
        if (!chooseEditor(chosen) || !FileExists(chosen)) return;
        app.Options.HexEditor = chosen; // kept, as if chosen in the options
    }
    const std::string& editor = app.Options.HexEditor;
    // The exchange file lies in a folder of this process's own: the program's folder may not be
    // writable, and two running copies must not share one file.
    const std::string path = PrivateFolder() + "sec.tmp";
    WriteFileSafely(path, rec.Data.Memory(), rec.Data.Size());
    std::string error;
    if (!app.Ui.StartProgram(editor, path, error)) {
        std::remove(path.c_str());
        app.Ui.ShowMessage("The hex editor " + editor + " could not be started: " + error);
        return;
    }
    TMsgButton r = app.Ui.MessageBox(TMsgId::ReimportData, "Strandel - Reimport Section Data",
        "Now you can edit the section in your hex editor.\r\n\r\nDo you want to reimport the data?\r\n"
        "The temporary file will be deleted afterwards.",
        TMsgIcon::Question, mbYes | mbNo | mbCancel, mbYes);
    if (r == mbCancel) return;
    if (r == mbYes && FileExists(path)) {
        TMemoryStream bytes;
        bytes.LoadFromFile(path);
        TCommand cmd(app, "Edit in Hex Editor");
        cmd.ChangeRecord(node);
        // An emptied file leaves the section holding zero bytes of data.
        rec.Data = std::move(bytes);
        rec.HasData = true;
        app.Doc.Tree.Changed(node);
        cmd.CommitIfChanged(true);
    }
    std::remove(path.c_str());
}

void EditString1Click(TApp& app)
{
    EditString(app, app.Doc.Tree.Selected());
}

void ViewinHexEditor1Click(TApp& app)
{
    ViewInHexEditor(app, app.Doc.Tree.Selected());
}

void treeDblClick(TApp& app, const THexEditorChooser& chooseEditor)
{
    TSecNode* node = app.Doc.Tree.Selected();
    if (!node) return;
    if (IsStringSection(node->Rec.SecType))
        EditString(app, node);
    else
        ViewInHexEditor(app, node, chooseEditor);
}

} // namespace strandel
