// The rules of textures: a dictionary's levels against their headers, and a model against the dictionary
// the game draws it with (the one given, or the dictionary of the model's own name beside it).
#include "RuleSupport.h"

#include "FileUtil.h"
#include "ReadStream.h"
#include "TextureImage.h"
#include "TextureList.h"

#include <filesystem>
#include <map>
#include <set>

namespace strandel::rules {

namespace {

bool IsModel(const TApp& app)
{
    const TSecTree& tree = app.Doc.Tree;
    for (uint32_t i = 0; i < tree.TopCount(); ++i)
        if (tree.Top(i)->Rec.SecType == rwClump) return true;
    return false;
}

// The dictionary a model is checked against: the one given, else MODEL.txd beside the model (the
// extension in either case); empty when there is none, or the document is no model.
std::string DictionaryFile(const TCheckRun& run)
{
    if (!IsModel(run.App)) return {};
    if (!run.Options.Dictionary.empty()) return run.Options.Dictionary;
    if (run.App.Doc.FileName.empty()) return {};
    for (const char* ext : { ".txd", ".TXD" }) {
        std::error_code ec;
        const std::filesystem::path txd = std::filesystem::path(run.App.Doc.FileName).replace_extension(ext);
        if (std::filesystem::is_regular_file(txd, ec)) return txd.string();
    }
    return {};
}

// The names (upper case) of the textures a dictionary file holds; none when it cannot be read. The
// names of the last dictionary read are kept for the next check of the same file (each checking thread
// keeps its own).
struct TDictionary {
    std::string File;
    std::filesystem::file_time_type Time;
    uintmax_t Size = 0;
    bool Read = false;
    std::map<std::string, std::string> Names; // upper case -> as spelled
};
const TDictionary* DictionaryNames(const std::string& file)
{
    thread_local TDictionary kept;
    std::error_code ec;
    const auto time = std::filesystem::last_write_time(file, ec);
    const uintmax_t size = ec ? 0 : std::filesystem::file_size(file, ec);
    if (ec) return nullptr;
    if (kept.File == file && kept.Time == time && kept.Size == size) return kept.Read ? &kept : nullptr;
    kept = TDictionary { file, time, size, false, {} };
    TSilentUi ui;
    TApp dict(ui);
    dict.ShowLoadProblems = false;
    try {
        TFileReadStream in(file);
        dict.LoadDocument(in);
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
