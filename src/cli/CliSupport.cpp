/*
 * Answers the app's questions from the command line's settings, turns CR LF text into LF text in
 * blocks, and loads, lists and saves documents given as plain paths or ARCHIVE:ENTRY names.
 * StreamItemsOf turns a list of paths into items, LoadItem loads one of them into app.Doc, and
 * SaveTo writes that document out. Load and SaveTo share one archive store, put into app.Store by
 * whichever runs first. Bad input, refused saves and failed output end in exceptions, which RunCli
 * says as one line with status 1.
 */
#include "CliSupport.h"

#include "ArchiveStore.h"
#include "Errors.h"
#include "FileUtil.h"
#include "Img.h"
#include "OutputFiles.h"
#include "ReadStream.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <set>

namespace strandel {

void TCliUi::Say(const std::string& text)
{
    err_.Write("strandel-cli: " + OneLine(text) + "\n");
}

// Without Force, the two save questions throw instead of answering no, so the command ends with
// the reason; ConvertDespiteErrors answers mbNo and leaves the outcome to the caller.
TMsgButton TCliUi::MessageBox(
    TMsgId id, const std::string&, const std::string& text, TMsgIcon, unsigned buttons, TMsgButton def)
{
    if (id == TMsgId::ConvertDespiteErrors) return Force ? mbYes : mbNo;
    if (id == TMsgId::SaveDespiteErrors) {
        if (Force) return mbYes;
        throw EStrandelError("the file had errors while loading; saving might corrupt it (use --force to save anyway)");
    }
    if (id == TMsgId::FileChangedOnDisk) {
        if (Force) return mbYes;
        // Only the first line of the question is quoted; without a line break find gives npos and
        // the whole text is kept.
        throw EStrandelError(OneLine(text.substr(0, text.find('\n'))) + " (use --force to save anyway)");
    }
    // The command line asked for the conversion already.
    if (id == TMsgId::ConvertUserData) return mbYes;
    Say(text);
    // The default counts only when it is among the buttons offered; otherwise the answer is mbOK.
    return (buttons & def) ? def : mbOK;
}

void TCliUi::ShowReport(const std::string&, const std::string& text, const std::vector<std::string>& lines, TMsgIcon)
{
    Say(text);
    for (const std::string& line : lines) Say(line);
}

// Works character by character, so a CR LF becomes two blanks and the length stays the same.
std::string TCliUi::OneLine(std::string s)
{
    for (char& c : s)
        if (c == '\n' || c == '\r') c = ' ';
    return s;
}

TLfOutput::~TLfOutput()
{
    // Whatever was not flushed yet still goes out; a failure was the handler's to see.
    Flush();
}

// A CR at the end of one text is held in pendingCr_ until the next text shows whether an LF
// follows: "a\r" then "\nb" gives "a\nb", while "a\r" then "b" keeps the CR.
void TLfOutput::Write(std::string_view text)
{
    if (text.empty()) return;
    // Text without a CR goes out as it is (dump hands over big blocks of LF lines).
    if (!pendingCr_ && buf_.empty() && text.size() >= 4096 && text.find('\r') == std::string_view::npos) {
        // Right only while nothing is buffered or held back: otherwise this text would overtake
        // what was written earlier.
        to_.Write(text);
        return;
    }
    if (pendingCr_) {
        if (text.front() != '\n') buf_ += '\r';
        pendingCr_ = false;
    }
    const size_t n = text.size();
    for (size_t at = 0; at < n;) {
        const size_t cr = text.find('\r', at);
        if (cr == std::string_view::npos) {
            buf_.append(text, at);
            break;
        }
        buf_.append(text, at, cr - at);
        if (cr + 1 == n)
            pendingCr_ = true;
        else if (text[cr + 1] != '\n')
            buf_ += '\r';
        // Steps past the CR only, so an LF after it is copied by the next round. Of "\r\r\n" the
        // first CR is kept and the second dropped.
        at = cr + 1;
    }
    if (buf_.size() >= (1 << 16)) {
        to_.Write(buf_);
        buf_.clear();
    }
}

bool TLfOutput::Flush()
{
    // No later text can settle a held CR now, so it goes out as it is; an LF written after this
    // flush no longer removes it.
    if (pendingCr_) buf_ += '\r';
    pendingCr_ = false;
    if (!buf_.empty()) to_.Write(buf_);
    buf_.clear();
    return to_.Flush();
}

void FlushOrThrow(TCliOutput& out, const char* message)
{
    if (!out.Flush()) throw EFCreateError(message);
}

void CheckInput(const std::string& path)
{
    if (DirectoryExists(path)) throw EFOpenError("'" + path + "' is a folder, not a file");
    if (!FileExists(path)) throw EFOpenError("cannot open '" + path + "': no such file");
}

namespace {

// An entry read alone (its file, without the archive's padding after it) as the document named name.
void LoadEntry(TApp& app, const TImgArchive& archive, const TImgEntry& entry, const std::string& name)
{
    TMemReadStream stream(TFileBytes::Own(ReadEntryFile(archive, entry)));
    app.Doc.FileName = name;
    app.LoadDocument(stream);
}

} // namespace

namespace {
// The entries of archives are documents of the store, as they are in the window.
TDocumentStore& ArchiveDocuments()
{
    // Built on the first call and kept until the program ends, so the pointer in app.Store stays
    // good from a load to the save after it.
    static TArchiveStore store;
    return store;
}
} // namespace

void Load(TApp& app, const std::string& path)
{
    if (!app.Store) app.Store = &ArchiveDocuments();
    // A path the store holds skips CheckInput, which looks for an ordinary file on disk.
    if (!app.Store->Holds(path)) CheckInput(path);
    if (!app.OpenFile(false, path)) throw EFOpenError("cannot open '" + path + "'");
}

bool IsArchiveArgument(const std::string& path)
{
    return IsArchiveName(path) && !DirectoryExists(path);
}

std::vector<TStreamItem> ArchiveItems(
    const std::string& archive, const std::vector<std::string>& extensions, TCliUi& ui)
{
    std::shared_ptr<TImgArchive> a;
    try {
        a = std::make_shared<TImgArchive>(OpenImg(archive));
    } catch (const std::exception& e) {
        // The reason travels as an item instead of an exception, so one unreadable archive does
        // not stop the other paths of a list; LoadItem throws it when its turn comes.
        return { TStreamItem { archive, nullptr, 0, e.what() } };
    }
    for (const std::string& w : a->Warnings) ui.Say(archive + ": " + w);
    std::vector<TStreamItem> items;
    std::set<std::string> met;
    for (size_t i = 0; i < a->Entries.size(); ++i) {
        const std::string& name = a->Entries[i].Name;
        std::string lower = name;
        for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
        // Names are compared in lower case, so "A.DFF" and "a.dff" are one entry and the first
        // wins; the item keeps the spelling of the directory.
        if (!met.insert(lower).second) continue;
        for (const std::string& ext : extensions)
            if (ext == "." + EntryType(name)) {
                // The items share the opened archive, which stays in memory as long as one of them
                // does.
                items.push_back(TStreamItem { archive + ":" + name, a, i, {} });
                break;
            }
    }
    return items;
}

std::vector<TStreamItem> StreamItemsOf(const std::vector<std::string>& paths, TCliUi& ui)
{
    std::vector<TStreamItem> items;
    for (const std::string& p : paths) {
        if (IsArchiveArgument(p)) {
            std::vector<TStreamItem> in = ArchiveItems(p, { ".dff", ".txd", ".anm" }, ui);
            items.insert(items.end(), std::make_move_iterator(in.begin()), std::make_move_iterator(in.end()));
        } else {
            // Archives inside a folder are not opened: only an archive named as a path itself is
            // expanded.
            for (std::string& f : StreamFilesOf({ p })) items.push_back(TStreamItem { std::move(f), nullptr, 0, {} });
        }
    }
    return items;
}

void LoadItem(TApp& app, const TStreamItem& item)
{
    // Has to come first: an item with a problem has no Archive and would otherwise go to Load as
    // an ordinary file.
    if (!item.Problem.empty()) throw EFOpenError(item.Problem);
    if (item.Archive)
        LoadEntry(app, *item.Archive, item.Archive->Entries[item.Entry], item.Name);
    else
        Load(app, item.Name);
}

// The stream files of a folder and the folders below it (.dff, .txd, .anm in any letter case), sorted.
std::vector<std::string> StreamFilesIn(const std::string& folder)
{
    std::vector<std::string> files;
    std::error_code ec;
    // The error_code forms report through ec instead of throwing, so a folder that cannot be
    // opened gives an empty list.
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        std::string ext = it->path().extension().string();
        for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (ext == ".dff" || ext == ".txd" || ext == ".anm") files.push_back(it->path().string());
    }
    // Directory iteration has no set order; sorting keeps the output the same from run to run.
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::string> StreamFilesOf(const std::vector<std::string>& paths)
{
    std::vector<std::string> files;
    for (const std::string& p : paths) {
        if (DirectoryExists(p)) {
            std::vector<std::string> in = StreamFilesIn(p);
            files.insert(files.end(), in.begin(), in.end());
        } else {
            // Passed on unchecked, whatever its extension; a missing file is reported when it is
            // loaded.
            files.push_back(p);
        }
    }
    return files;
}

void CheckOutput(const std::string& path, const std::vector<std::string>& inputs)
{
    if (DirectoryExists(path)) throw EFCreateError("'" + path + "' is a folder, not a file");
    for (const std::string& in : inputs)
        if (SameFile(path, in))
            throw EFCreateError("'" + path + "' is the input file '" + in + "': it is not written over");
}

void SaveTo(TApp& app, TCliUi& ui, const std::string& path)
{
    // ARCHIVE:ENTRY replaces the entry, or adds it (through the store).
    if (!app.Store) app.Store = &ArchiveDocuments();
    // Given no inputs, this refuses only a folder, so a document may be saved over the file it
    // came from.
    CheckOutput(path);
    // Must be set before SaveFile, since SaveDialog hands it over as the chosen file name.
    ui.SaveTarget = path;
    app.SaveFile(true, false);
}

std::optional<uint64_t> ParseDigits(const std::string& text)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    // strtoull sets errno on overflow but never clears it, so an old ERANGE would make a good
    // number look too big.
    errno = 0;
    const unsigned long long v = std::strtoull(text.c_str(), nullptr, 10);
    return errno == ERANGE ? UINT64_MAX : uint64_t(v);
}

size_t ParseIndex(const std::string& text)
{
    const std::optional<uint64_t> index = ParseDigits(text);
    if (!index) throw EConvertError("'" + text + "' is not a valid section index");
    // Where size_t has 32 bits, a plain cast would turn 4294967296 into 0, a valid index; held at
    // SIZE_MAX it fails the range check in NodeAt.
    return *index > SIZE_MAX ? SIZE_MAX : size_t(*index);
}

TSecNode* NodeAt(const TApp& app, size_t index, const std::string& text)
{
    TSecNode* node = index < app.Doc.Tree.Count() ? app.Doc.Tree.Item(index) : nullptr;
    if (!node)
        throw ERangeError("section index " + text + " is out of range: the file has "
            + std::to_string(app.Doc.Tree.Count()) + " sections");
    return node;
}

} // namespace strandel
