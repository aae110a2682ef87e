// The rules of textures: a dictionary's levels against their headers, and a model against the dictionary
// the game draws it with (the one given, or the dictionary of the model's own name beside it, or in its
// archive when the model is an entry of one).
#include "RuleSupport.h"

#include "FileUtil.h"
#include "IniFile.h"
#include "Img.h"
#include "ReadStream.h"
#include "TextureImage.h"
#include "TextureList.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>

namespace strandel::rules {

namespace {

bool IsModel(const TApp& app)
{
    const TSecTree& tree = app.Doc.Tree;
    for (uint32_t i = 0; i < tree.TopCount(); ++i)
        if (tree.Top(i)->Rec.SecType == rwClump) return true;
    return false;
}

// What tells whether a file changed since it was read: its time and size. A file's time comes from a
// clock that moves in ticks, of milliseconds on most file systems (the times have fractions of a second)
// and of seconds on some (FAT: whole seconds): a file written shortly before it was read may be written
// again within the same tick and keep its time. Only a stamp of a file that had not been written for a
// few ticks says it is unchanged (so an archive just written is read again for each look into it, for
// that moment).
struct TStamp {
    std::filesystem::file_time_type Time {};
    uintmax_t Size = 0;
    bool Settled = false;
};
std::optional<TStamp> StampOf(const std::string& file)
{
    using namespace std::chrono_literals;
    std::error_code ec;
    const auto time = std::filesystem::last_write_time(file, ec);
    const uintmax_t size = ec ? 0 : std::filesystem::file_size(file, ec);
    if (ec) return std::nullopt;
    const bool fine = time.time_since_epoch() % 1s != std::filesystem::file_time_type::duration::zero();
    const bool settled = time < std::filesystem::file_time_type::clock::now() - (fine ? 100ms : 3s);
    return TStamp { time, size, settled };
}
// Whether a file kept with a stamp is as it was.
bool Unchanged(const TStamp& kept, const TStamp& now)
{
    return kept.Settled && kept.Time == now.Time && kept.Size == now.Size;
}

// The directory of an archive that a name "ARCHIVE:ENTRY" points into, with its entries by name (lower
// case; the first of a name, which the games read, as FindEntry finds it). The last archive read is kept
// for the next look into it while its files keep their time and size (each checking thread keeps its
// own): the models of an archive of thousands of entries each look up their dictionary in it.
struct TArchiveDirectory {
    std::string Path;
    std::vector<TStamp> Stamps; // of the .img, and of the .dir of version 1
    std::optional<TImgArchive> Archive;
    std::unordered_map<std::string, size_t> Names;

    const TImgEntry* Find(std::string_view name) const
    {
        const auto it = Names.find(Lower(name));
        return it == Names.end() ? nullptr : &Archive->Entries[it->second];
    }
};
std::vector<TStamp> StampsOf(const TImgArchive& a)
{
    std::vector<TStamp> stamps;
    for (const std::string* file : { &a.ImgPath, &a.DirPath })
        if (!file->empty()) stamps.push_back(StampOf(*file).value_or(TStamp {}));
    return stamps;
}
const TArchiveDirectory* ArchiveDirectory(const std::string& path)
{
    thread_local TArchiveDirectory kept;
    if (kept.Path == path && kept.Archive) {
        const std::vector<TStamp> now = StampsOf(*kept.Archive);
        bool same = now.size() == kept.Stamps.size();
        for (size_t k = 0; same && k < now.size(); ++k) same = Unchanged(kept.Stamps[k], now[k]);
        if (same) return &kept;
    }
    kept = TArchiveDirectory { path, {}, std::nullopt, {} };
    try {
        kept.Archive = OpenImg(path);
    } catch (const std::exception&) {
        return nullptr;
    }
    kept.Stamps = StampsOf(*kept.Archive);
    for (size_t i = 0; i < kept.Archive->Entries.size(); ++i)
        kept.Names.emplace(Lower(kept.Archive->Entries[i].Name), i);
    return &kept;
}

// The dictionary a model is checked against: the one given, else MODEL.txd beside the model (the
// extension in either case), or for a model read from an archive ("ARCHIVE:MODEL.dff") the entry
// MODEL.txd of the same archive (the name in any case); empty when there is none, or the document is no
// model. A dictionary in an archive is named "ARCHIVE:ENTRY" too.
std::string DictionaryFile(const TCheckRun& run)
{
    if (!IsModel(run.App)) return {};
    if (!run.Options.Dictionary.empty()) return run.Options.Dictionary;
    const std::string& model = run.App.Doc.FileName;
    if (model.empty()) return {};
    if (const auto inside = SplitArchivePath(model)) {
        const TArchiveDirectory* archive = ArchiveDirectory(inside->Archive);
        const TImgEntry* txd
            = archive ? archive->Find(inside->Entry.substr(0, inside->Entry.rfind('.')) + ".txd") : nullptr;
        return txd ? inside->Archive + ":" + txd->Name : std::string();
    }
    for (const char* ext : { ".txd", ".TXD" }) {
        std::error_code ec;
        const std::filesystem::path txd = std::filesystem::path(model).replace_extension(ext);
        if (std::filesystem::is_regular_file(txd, ec)) return txd.string();
    }
    return {};
}

// The names (upper case) of the textures a dictionary holds, a file or an entry of an archive
// ("ARCHIVE:ENTRY"); none when it cannot be read. The names of the last dictionary read are kept for the
// next check of the same one while it is unchanged: the file's time and size, or the archive's and the
// entry's place in it (each checking thread keeps its own).
struct TDictionary {
    std::string File;
    TStamp Stamp;
    uint32_t Offset = 0, Sectors = 0; // an entry's place in its archive
    bool Read = false;
    std::map<std::string, std::string> Names; // upper case -> as spelled
};
const TDictionary* DictionaryNames(const std::string& file)
{
    thread_local TDictionary kept;
    const auto inside = SplitArchivePath(file);
    const TArchiveDirectory* archive = inside ? ArchiveDirectory(inside->Archive) : nullptr;
    const TImgEntry* entry = archive ? archive->Find(inside->Entry) : nullptr;
    if (inside && !entry) return nullptr;
    const std::optional<TStamp> stamp = StampOf(entry ? archive->Archive->ImgPath : file);
    if (!stamp) return nullptr;
    const uint32_t offset = entry ? entry->Offset : 0, sectors = entry ? entry->Sectors : 0;
    if (kept.File == file && Unchanged(kept.Stamp, *stamp) && kept.Offset == offset && kept.Sectors == sectors)
        return kept.Read ? &kept : nullptr;
    kept = TDictionary { file, *stamp, offset, sectors, false, {} };
    TSilentUi ui;
    TApp dict(ui);
    dict.ShowLoadProblems = false;
    try {
        if (entry) {
            const std::vector<uint8_t> bytes = ReadEntryFile(*archive->Archive, *entry);
            TMemReadStream in(bytes.data(), bytes.size());
            dict.LoadDocument(in);
        } else {
            TFileReadStream in(file);
            dict.LoadDocument(in);
        }
    } catch (const std::exception&) {
        // A dictionary read in part still names the textures it holds.
    }
    if (dict.Doc.Tree.Count() == 0) return nullptr;
    TTextureList list;
    AddTextures(list, dict.Doc.Tree, dict.Doc.FileVersion);
    for (const TTextureEntry& e : list.Textures)
        if (e.Origin != toRequired) kept.Names.emplace(TextureKey(TrimmedText(e.Name)), std::string(TrimmedText(e.Name)));
    kept.Read = true;
    return &kept;
}

// The textures a model names (upper case -> as spelled) and those it carries itself.
struct TModelTextures {
    std::map<std::string, std::string> Needed;
    std::set<std::string> Carried;
};
TModelTextures ModelTextures(const TApp& app)
{
    TTextureList list;
    AddTextures(list, app.Doc.Tree, app.Doc.FileVersion);
    TModelTextures m;
    for (const TTextureEntry& e : list.Textures) {
        const std::string_view name = TrimmedText(e.Name);
        if (name.empty()) continue;
        if (e.Origin != toIncluded) m.Needed.emplace(TextureKey(name), std::string(name));
        if (e.Origin != toRequired) m.Carried.insert(TextureKey(name));
    }
    return m;
}

// The section naming a texture, the first in the tree: a material's Texture, else a material effects
// section holding the name as it is spelled.
const TSecNode* TextureNaming(const TApp& app, const std::string& upper, const std::string& spelled)
{
    const TSecNode *found = nullptr, *effects = nullptr;
    app.Doc.Tree.ForEach([&](const TSecNode* n) {
        if (found) return;
        if (n->Rec.SecType == rwTexture) {
            if (const TSecNode* s = ChildOfType(n, rwString); s && s->Rec.HasData)
                if (TextureKey(NameIn(s->Rec.Data.Memory(), s->Rec.Data.Size())) == upper) found = n;
        } else if (n->Rec.SecType == rwMatFx && !effects && n->Rec.HasData) {
            const std::string_view body(reinterpret_cast<const char*>(n->Rec.Data.Memory()), n->Rec.Data.Size());
            if (body.find(spelled) != std::string_view::npos) effects = n;
        }
    });
    return found ? found : effects;
}

// Textures a model names that the game supplies itself: those of the shared vehicle dictionary
// (vehicle.txd, its names begin "vehicle"; "xvehicleenv128" is the vehicles' environment map) and the
// number plate San Andreas draws at run time ("carplate" and its back, "carpback").
bool Shared(const std::string& upper)
{
    return upper.rfind("VEHICLE", 0) == 0 || upper == "XVEHICLEENV128" || upper == "CARPLATE" || upper == "CARPBACK";
}

} // namespace

void TextureLevels(TCheckRun& run)
{
    run.App.Doc.Tree.ForEach([&](const TSecNode* n) {
        if (n->Rec.SecType != rwTextureNative) return;
        const TSecNode* s = StructOf(n);
        if (!s) return;
        for (const std::string& p : TextureLevelProblems(s->Rec.Data.Memory(), s->Rec.Data.Size())) run.Report(n, p);
    });
}

void MissingTextures(TCheckRun& run)
{
    const std::string file = DictionaryFile(run);
    if (file.empty()) return;
    const TDictionary* dict = DictionaryNames(file);
    if (!dict) return run.Report(nullptr, "the dictionary " + ExtractFileName(file) + " cannot be read");
    const TModelTextures model = ModelTextures(run.App);
    for (const auto& [upper, name] : model.Needed) {
        if (dict->Names.count(upper) || model.Carried.count(upper) || Shared(upper)) continue;
        run.Report(TextureNaming(run.App, upper, name),
            "the texture \"" + name + "\" is not in the dictionary " + ExtractFileName(file));
    }
}

void UnusedTextures(TCheckRun& run)
{
    const std::string file = DictionaryFile(run);
    const TDictionary* dict = file.empty() ? nullptr : DictionaryNames(file);
    if (!dict) return;
    const TModelTextures model = ModelTextures(run.App);
    std::vector<std::string> unused;
    for (const auto& [upper, name] : dict->Names)
        if (!model.Needed.count(upper)) unused.push_back(name);
    if (unused.empty()) return;
    std::string names;
    for (size_t i = 0; i < unused.size() && i < 5; ++i) names += (i ? ", \"" : "\"") + unused[i] + "\"";
    if (unused.size() > 5) names += " and " + Num(uint64_t(unused.size() - 5)) + " more";
    run.Report(nullptr, "the dictionary " + ExtractFileName(file) + " holds " + Count(unused.size(), "texture", "textures")
            + " the model does not name: " + names);
}

} // namespace strandel::rules
