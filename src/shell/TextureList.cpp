/*
 * Gathers the textures that a document's section tree contains or refers to into one list and
 * writes that list as text. A pre-order walk hands each section to VisitNode, which fills an entry
 * and passes it to AddTexture, where names that differ only in case or outer blanks merge. The
 * index maps a name's key to its position in Textures, so adding, sorting and clearing change both
 * together. The menu command collects and sorts, then passes the list to a callback;
 * SaveTextureList asks for a file and writes one of two formats.
 */
#include "TextureList.h"

#include "ByteIO.h"
#include "Decode.h"
#include "Display.h"
#include "Errors.h"
#include "FileUtil.h"
#include "ProgramVersion.h"
#include "SectionIds.h"
#include "TextureImage.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace strandel {

namespace {

// The texture native's header: platform, filter and addressing (8 bytes), then the two names.
constexpr size_t NativeNamesEnd = 88;
// A material effects section of the environment-map kind keeps its texture's sections from here on.
constexpr size_t EffectsTextureAt = 48;

// Changes ASCII letters only, whatever the locale; bytes above 127 stay as they are.
char Upper(char c)
{
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// Gives 0 for a null node, so that the parent tests in VisitNode need no null check of their own
// at the top of the tree.
uint32_t TypeOf(const TSecNode* n)
{
    return n ? n->Rec.SecType : 0;
}

// Copies up to 32 bytes of a byte range into a name field; the rest stays zero.
void Fill(std::array<uint8_t, 32>& field, const uint8_t* p, size_t n)
{
    std::memcpy(field.data(), p, std::min<size_t>(n, 32));
}

// Reads the String header at `at` of a material effects body. It names a texture when it is a String of
// the document's version with a body; the body's first bytes (up to 32, as far as they go) fill field.
// Returns the position behind that String's body, or 0 when the header does not name one.
uint64_t ReadNameString(const TSecRecord& r, uint64_t at, uint32_t fileVersion, std::array<uint8_t, 32>& field)
{
    const uint64_t size = r.Data.Size();
    // Also catches a position behind the end of the data, which the first String's length can lead
    // to. Being 64 bits wide, the position does not wrap when a 32-bit length is added.
    if (at + 12 > size) return 0;
    const uint8_t* p = r.Data.Memory() + at;
    uint32_t type = U32LE(p), len = U32LE(p + 4), version = U32LE(p + 8);
    if (type != rwString || version != fileVersion || len == 0) return 0;
    const uint64_t body = at + 12;
    // The smallest of three limits: the stated length, the field, and what is left of the data.
    // With at 48, len 40 and size 80 the body starts at 60 and 20 bytes are copied; the result is
    // 100, which the next call turns down.
    Fill(field, p + 12, size_t(std::min<uint64_t>({ len, 32, size - body })));
    return body + len;
}

void VisitNode(TTextureList& list, const TSecNode* n, uint32_t fileVersion)
{
    const TSecRecord& r = n->Rec;
    const TSecNode* parent = n->Parent();
    // a: a dictionary's texture native; a PS2 one keeps its names in the Strings after its 8-byte header.
    if (r.SecType == rwStruct && TypeOf(parent) == rwTextureNative && r.HasData && r.Data.Size() >= 4
        && U32LE(r.Data.Memory()) == PlatformPS2) {
        TTextureEntry e;
        const std::string name = Ps2TextureName(n, 0), mask = Ps2TextureName(n, 1);
        Fill(e.Name, reinterpret_cast<const uint8_t*>(name.data()), name.size());
        Fill(e.AlphaName, reinterpret_cast<const uint8_t*>(mask.data()), mask.size());
        e.Origin = toIncluded;
        // A PS2 native whose first name comes out empty is left out of the list.
        if (!name.empty()) list.AddTexture(e);
    } else if (r.SecType == rwStruct && TypeOf(parent) == rwTextureNative && r.HasData
        && r.Data.Size() >= NativeNamesEnd) {
        TTextureEntry e;
        // The names take bytes 8 to 39 and 40 to 71, both within the size checked above. All 32
        // bytes are copied; what follows a zero byte is cut off when the name is read.
        std::memcpy(e.Name.data(), r.Data.Memory() + 8, 32);
        std::memcpy(e.AlphaName.data(), r.Data.Memory() + 40, 32);
        e.Origin = toIncluded;
        list.AddTexture(e);
    }
    // b: a material's texture, named by its first String child, its alpha by the second.
    if (r.SecType == rwTexture && TypeOf(parent) == rwMaterial && r.IsContainer) {
        TTextureEntry e;
        int strings = 0;
        for (const TSecNode* c : *n) {
            if (c->Rec.SecType != rwString) continue;
            // A String without data still counts, so that the second String stays the alpha name
            // even when the first is empty.
            auto& field = strings == 0 ? e.Name : e.AlphaName;
            if (c->Rec.HasData) Fill(field, c->Rec.Data.Memory(), c->Rec.Data.Size());
            if (++strings == 2) break;
        }
        if (strings > 0) list.AddTexture(e);
    }
    // c: a texture inside a material's effects section.
    if (r.SecType == rwMatFx && TypeOf(parent) == rwExtension && parent && TypeOf(parent->Parent()) == rwMaterial
        && r.HasData && r.Data.Size() > EffectsTextureAt) {
        TTextureEntry e;
        // 0 can stand for "no texture" because a String found here ends at 61 or later (48 + 12 +
        // at least 1). The result for the alpha name is ignored: a texture without one is listed
        // too.
        if (uint64_t next = ReadNameString(r, EffectsTextureAt, fileVersion, e.Name)) {
            ReadNameString(r, next, fileVersion, e.AlphaName);
            list.AddTexture(e);
        }
    }
}

} // namespace

std::string TextureKey(std::string_view name)
{
    std::string k(name);
    for (char& c : k) c = Upper(c);
    return k;
}

const char* TextureTagText(uint8_t origin)
{
    static const char* const tags[] = { "Req", "Incl", "R/I" };
    return origin < 3 ? tags[origin] : nullptr;
}

std::string_view StoredText(const std::array<uint8_t, 32>& field)
{
    // The result points into the field and lasts only as long as it does. A name that fills all 32
    // bytes has no zero byte, hence the bounded length.
    const char* s = reinterpret_cast<const char*>(field.data());
    return std::string_view(s, strnlen(s, field.size()));
}

std::string_view TrimmedText(const std::array<uint8_t, 32>& field)
{
    // Bytes up to 32 count as blanks, control bytes included. The casts keep bytes above 127 from
    // being negative and trimmed as well.
    std::string_view s = StoredText(field);
    while (!s.empty() && uint8_t(s.front()) <= 32) s.remove_prefix(1);
    while (!s.empty() && uint8_t(s.back()) <= 32) s.remove_suffix(1);
    return s;
}

void TTextureList::Clear()
{
    Textures.clear();
    index_.clear();
}

void TTextureList::AddTexture(const TTextureEntry& entry)
{
    // The position stored for a new key is the one push_back fills next. For a known key the first
    // entry keeps its spelling and alpha name, and only its origin can change: "Wall" followed by
    // "WALL" from the other origin stays one entry "Wall", marked toBoth.
    auto [it, added] = index_.try_emplace(TextureKey(TrimmedText(entry.Name)), Textures.size());
    if (added) {
        Textures.push_back(entry);
        return;
    }
    TTextureEntry& known = Textures[it->second];
    if (known.Origin != entry.Origin) known.Origin = toBoth;
}

void TTextureList::Sort()
{
    // The keys are made once and a list of positions is sorted, so that comparing does not build
    // strings and entries are not moved about meanwhile.
    std::vector<std::string> keys(Textures.size());
    for (size_t i = 0; i < Textures.size(); ++i) keys[i] = TextureKey(TrimmedText(Textures[i].Name));
    std::vector<size_t> order(Textures.size());
    std::iota(order.begin(), order.end(), size_t(0));
    // Byte order of the upper-cased names: digits before letters, "_" after every letter.
    std::sort(order.begin(), order.end(), [&keys](size_t a, size_t b) {
        return std::lexicographical_compare(keys[a].begin(), keys[a].end(), keys[b].begin(), keys[b].end(),
            [](char x, char y) { return uint8_t(x) < uint8_t(y); });
    });
    std::vector<TTextureEntry> sorted;
    sorted.reserve(Textures.size());
    // The old positions no longer hold after sorting, so the index is built anew; otherwise a
    // later AddTexture would update the wrong entry.
    index_.clear();
    for (size_t i : order) {
        index_.emplace(std::move(keys[i]), sorted.size());
        sorted.push_back(Textures[i]);
    }
    Textures = std::move(sorted);
}

void AddTextures(TTextureList& list, const TSecTree& tree, uint32_t fileVersion)
{
    // Adds to what the list already holds, without clearing or sorting it.
    for (const TSecNode* n = tree.GetFirstNode(); n; n = tree.GetNext(n)) VisitNode(list, n, fileVersion);
}

void CollectTextures(TTextureList& list, const TApp& app)
{
    list.Clear();
    AddTextures(list, app.Doc.Tree, app.Doc.FileVersion);
    list.Sort();
}

std::string TextureListCaption(const std::string& fileName)
{
    return "Texture List for " + ExtractFileName(fileName);
}

std::string TextureListFileName(const std::string& fileName)
{
    std::string name = ExtractFileName(fileName);
    size_t dot = name.find_last_of('.');
    // Only the last extension goes: "a.b.txd" gives "a.b.txt". A leading dot is no extension, so
    // ".txd" gives ".txd.txt".
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name + ".txt";
}

std::string PlainTextureLine(const TTextureEntry& e)
{
    std::string line(TrimmedText(e.Name));
    if (std::string_view alpha = TrimmedText(e.AlphaName); !alpha.empty()) (line += " | ") += alpha;
    return line;
}

std::string PlainTextureListText(const TTextureList& list)
{
    std::string out;
    out.reserve(list.Textures.size() * 24);
    for (const TTextureEntry& e : list.Textures) (out += PlainTextureLine(e)) += "\r\n";
    return out;
}

std::string TxdListText(const TTextureList& list)
{
    std::string out = "[TXDList]\r\ncount=" + std::to_string(list.Textures.size()) + "\r\napp=" + std::string(ProgramTitle) + "\r\n";
    // An estimate to save reallocations; longer names just make the string grow.
    out.reserve(out.size() + list.Textures.size() * (64 + 2 * list.TextureDir.size()));
    size_t k = 0;
    // Sections are numbered from 1. TextureDir is put straight before the name, so it has to end
    // in a separator.
    for (const TTextureEntry& e : list.Textures) {
        std::string_view name = TrimmedText(e.Name), alpha = TrimmedText(e.AlphaName);
        ((out += "[Texture") += std::to_string(++k)) += "]\r\n";
        ((out += "name=") += name) += "\r\n";
        (((out += "path=") += list.TextureDir) += name) += ".bmp\r\n";
        if (!alpha.empty()) {
            ((out += "alpha=") += alpha) += "\r\n";
            (((out += "alphapath=") += list.TextureDir) += alpha) += ".bmp\r\n";
        }
    }
    return out;
}

std::string TxdListProblem(const TTextureList& list)
{
    // A CR or LF inside a value would end its line and start another in the file. Names are tested
    // trimmed, as they are written: "a", TAB, "b" is refused, while a TAB at the end of a name is
    // cut off first and passes.
    auto control = [](std::string_view text) {
        return std::any_of(text.begin(), text.end(), [](char c) { return uint8_t(c) < 32 || uint8_t(c) == 127; });
    };
    if (control(list.TextureDir))
        return "the folder \"" + EscapeControlBytes(list.TextureDir)
            + "\" holds a control byte, which cannot be written into a texture list file";
    for (size_t k = 0; k < list.Textures.size(); ++k) {
        const TTextureEntry& e = list.Textures[k];
        for (bool alpha : { false, true }) {
            const std::string_view name = TrimmedText(alpha ? e.AlphaName : e.Name);
            if (control(name))
                return "texture " + std::to_string(k + 1) + " (\"" + EscapeControlBytes(PlainTextureLine(e))
                    + "\") has a control byte in its " + (alpha ? "alpha name" : "name")
                    + ", which cannot be written into a texture list file";
        }
    }
    return {};
}

void SavePlainTextureList(const TTextureList& list, const std::string& fileName)
{
    WriteFileSafely(fileName, PlainTextureListText(list));
}

void SaveTxdList(const TTextureList& list, const std::string& fileName)
{
    // Checked before writing starts, so a refused list leaves an existing file untouched.
    if (const std::string problem = TxdListProblem(list); !problem.empty())
        throw EFCreateError("Cannot write \"" + fileName + "\": " + problem + ".");
    WriteFileSafely(fileName, TxdListText(list));
}

void SaveTextureList(TApp& app, const TTextureList& list, int format)
{
    // 1 is the plain list and 2 the [TXDList] file; other values do nothing.
    if (format != 1 && format != 2) return;
    // Asked before the dialog, so that the user does not pick a file name in vain.
    if (format == 2)
        if (const std::string problem = TxdListProblem(list); !problem.empty()) {
            app.Ui.ShowMessage("The texture list file cannot be saved: " + problem + ".");
            return;
        }
    TFileDialog dlg;
    dlg.Name = "SaveTextureList";
    dlg.Filter = "Text Files (*.txt)|*.txt|All Files (*.*)|*.*";
    dlg.DefaultExt = "txt";
    dlg.OverwritePrompt = true;
    dlg.InitialDir = list.TextureDir;
    dlg.FileName = TextureListFileName(app.Doc.FileName);
    if (!app.Ui.SaveDialog(dlg)) return;
    if (format == 1)
        SavePlainTextureList(list, dlg.FileName);
    else
        SaveTxdList(list, dlg.FileName);
}

void TextureList1Click(TApp& app, const std::function<void(const TTextureList&)>& show)
{
    if (!app.Doc.Tree.GetFirstNode()) return;
    TTextureList list;
    {
        // The block ends the busy state before a message or the list is shown.
        TBusy busy(app.Ui);
        CollectTextures(list, app);
    }
    if (list.Textures.empty()) {
        app.Ui.ShowMessage("No textures found.");
        return;
    }
    std::string dir = ExtractFilePath(app.Doc.FileName);
    // A document name without a folder gives "./", so that the paths in the list still have a
    // folder part.
    list.TextureDir = dir.empty() ? "./" : dir;
    // The list is local to this call, so show must not keep the reference after it returns.
    show(list);
}

} // namespace strandel
