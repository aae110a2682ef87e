// img: the entries of IMG archives listed, extracted, added, replaced, deleted, renamed, and the archive
// rebuilt.
#include "CliSupport.h"
#include "Errors.h"
#include "FileUtil.h"
#include "Img.h"

#include <nlohmann/json.hpp>

namespace strandel {

namespace {

// The archive, its warnings said as notes.
TImgArchive OpenArchive(TCliRun& run, const std::string& path)
{
    // Warnings do not stop the command: each is said through the Ui with the path in front, which
    // keeps them out of the listing on run.Out, and the archive is returned for use.
    TImgArchive a = OpenImg(path);
    for (const std::string& w : a.Warnings) run.Ui.Say(path + ": " + w);
    return a;
}

// The bytes are copied into a vector because the stream that holds them ends with this function.
// An empty file gives an empty vector.
std::vector<uint8_t> ReadWhole(const std::string& path)
{
    CheckInput(path);
    TMemoryStream m;
    m.LoadFromFile(path);
    return std::vector<uint8_t>(m.Memory(), m.Memory() + m.Size());
}

int List(TCliRun& run, const TCliArgs& a)
{
    const TImgArchive archive = OpenArchive(run, a.Positional[0]);
    const bool json = a.Has("--json");
    std::string out;
    for (const TImgEntry& e : archive.Entries) {
        if (json) {
            nlohmann::ordered_json j;
            j["name"] = e.Name;
            j["type"] = EntryType(e.Name);
            j["size"] = e.ByteSize();
            j["offset"] = e.ByteOffset();
            // Names are passed to JSON as the archive holds them, so bytes that are not valid
            // UTF-8 come out as U+FFFD instead of making dump throw.
            out += j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
        } else {
            out += e.Name + "\t" + EntryType(e.Name) + "\t" + std::to_string(e.ByteSize()) + "\t"
                + std::to_string(e.ByteOffset()) + "\n";
        }
    }
    run.Out.Write(out);
    FlushOrThrow(run.Out);
    return 0;
}

int Extract(TCliRun& run, const TCliArgs& a)
{
    const TImgArchive archive = OpenArchive(run, a.Positional[0]);
    std::string folder = a.Has("-o") ? a.Value("-o") : std::string(".");
    // The folder has to exist already; it is not created here.
    if (!DirectoryExists(folder)) throw EFCreateError("'" + folder + "' is not a folder");
    // The entry name is appended directly, so "out" becomes "out/" first and a file lands at
    // "out/NAME".
    if (folder.back() != '/') folder += '/';
    std::vector<size_t> chosen;
    // The names are all looked up before the first file is written, so a misspelt one ends the
    // command with nothing extracted. Without names, every index is chosen in directory order.
    if (a.Positional.size() > 1) {
        for (size_t k = 1; k < a.Positional.size(); ++k) {
            const auto i = FindEntry(archive, a.Positional[k]);
            if (!i) throw EArchiveError(a.Positional[0] + " holds no entry \"" + a.Positional[k] + "\"");
            chosen.push_back(*i);
        }
    } else {
        for (size_t i = 0; i < archive.Entries.size(); ++i) chosen.push_back(i);
    }
    int failed = 0;
    for (size_t i : chosen) {
        const TImgEntry& e = archive.Entries[i];
        // A name is a file name in the folder and nothing else: no folders, no way out of it.
        if (const std::string why = BadEntryName(e.Name); !why.empty() || e.Name == "." || e.Name == "..") {
            // BadEntryName gives its own reason when it objects; an empty reason at this point
            // means the name is "." or "..", which gets the general wording.
            run.Ui.Say("entry " + std::to_string(i)
                + " is not extracted: " + (why.empty() ? "its name is no file name" : why));
            // A refused name costs only that entry: the loop goes on and the status becomes 1 at
            // the end.
            ++failed;
            continue;
        }
        // The entry is read completely before its file is written, so a failed read does not touch
        // an existing file of that name. An exception from either step ends the command, unlike a
        // bad name.
        const std::vector<uint8_t> bytes = ReadEntryFile(archive, e);
        WriteFileSafely(folder + e.Name, bytes.data(), bytes.size());
        run.Out.Write(folder + e.Name + "\n");
    }
    FlushOrThrow(run.Out);
    return failed ? 1 : 0;
}

int Add(TCliRun& run, const TCliArgs& a)
{
    const std::vector<std::string> files(a.Positional.begin() + 1, a.Positional.end());
    // One name cannot serve several files, so this is refused with status 2 before the archive is
    // opened or made.
    if (a.Has("--name") && files.size() != 1) {
        run.Ui.Say("--name names the entry of one FILE");
        return 2;
    }
    // A missing archive is made: version 1 when a .dir is named, else version 2.
    const std::string& path = a.Positional[0];
    // The ending decides the version only for an archive that does not exist yet. The length test
    // asks for something before the ending: "a.dir" gives version 1, but ".dir" alone gives
    // version 2, and so does a mixed-case "a.Dir".
    TImgArchive archive = FileExists(path)
        ? OpenArchive(run, path)
        : CreateImg(path,
            path.size() > 4 && (path.ends_with(".dir") || path.ends_with(".DIR")) ? TImgVersion::V1 : TImgVersion::V2);
    // Each file on its own: one that cannot be added is said, and the others are added all the same.
    int failed = 0;
    for (const std::string& file : files) {
        const std::string name = a.Has("--name") ? a.Value("--name") : ExtractFileName(file);
        try {
            // Both the reading and the adding are inside the try, so either failure counts against
            // this file alone. Exceptions that are not EStrandelError still end the command.
            const std::vector<uint8_t> bytes = ReadWhole(file);
            AddEntry(archive, name, bytes);
            run.Out.Write(name + ": added\n");
        } catch (const EStrandelError& e) {
            ++failed;
            run.Ui.Say(file + ": not added: " + e.what());
        }
    }
    FlushOrThrow(run.Out);
    return failed ? 1 : 0;
}

int Replace(TCliRun& run, const TCliArgs& a)
{
    TImgArchive archive = OpenArchive(run, a.Positional[0]);
    // The new content is read before ReplaceEntry is called, so a file that cannot be read leaves
    // the archive as it was.
    const std::vector<uint8_t> bytes = ReadWhole(a.Positional[2]);
    ReplaceEntry(archive, a.Positional[1], bytes);
    run.Out.Write(a.Positional[1] + ": replaced\n");
    FlushOrThrow(run.Out);
    return 0;
}

int Delete(TCliRun& run, const TCliArgs& a)
{
    TImgArchive archive = OpenArchive(run, a.Positional[0]);
    // There is no catch around the calls, unlike in Add: an exception ends the loop, and the names
    // after it are not tried, while those before it have already been through DeleteEntry.
    for (size_t k = 1; k < a.Positional.size(); ++k) {
        DeleteEntry(archive, a.Positional[k]);
        run.Out.Write(a.Positional[k] + ": deleted\n");
    }
    FlushOrThrow(run.Out);
    return 0;
}

int Rename(TCliRun& run, const TCliArgs& a)
{
    TImgArchive archive = OpenArchive(run, a.Positional[0]);
    RenameEntry(archive, a.Positional[1], a.Positional[2]);
    // The message is written after RenameEntry has returned, so a rename that throws is never
    // reported as done.
    run.Out.Write(a.Positional[1] + ": renamed to " + a.Positional[2] + "\n");
    FlushOrThrow(run.Out);
    return 0;
}

int Rebuild(TCliRun& run, const TCliArgs& a)
{
    TImgArchive archive = OpenArchive(run, a.Positional[0]);
    // The old size has to be saved first, because the message reads archive.ImgSize again after
    // RebuildImg to show the new one.
    const uint64_t before = archive.ImgSize;
    RebuildImg(archive);
    run.Out.Write(a.Positional[0] + ": rebuilt, " + GroupThousands(before) + " bytes to "
        + GroupThousands(archive.ImgSize) + "\n");
    FlushOrThrow(run.Out);
    return 0;
}

} // namespace

std::vector<TCliCommand> ImgCommands()
{
    // The description is built once and used as the first argument of each command, which is why
    // the handlers all find the archive at Positional[0].
    const TCliArg archive = Pos("ARCHIVE", "the archive: a .img, or the .dir of a GTA III or Vice City archive");
    TCliArg entries = PosMany("ENTRY", "the entries (default: every entry)");
    // Extract relies on this: with no ENTRY it sees only the archive in Positional and takes every
    // entry. The lists of add and delete are built separately below and are not affected.
    entries.Required = false;
    return {
        { "img list", { archive, Flag("--json", "one JSON object per entry") }, "lists the entries of an IMG archive",
            "Prints a line per entry of ARCHIVE: name, type (its extension), size and offset in bytes, separated by "
            "tabs (--json: an object per entry). What is odd about the archive (entries past its end, overlapping, "
            "names met twice) is said on the error output.",
            List, false },
        { "img extract", { archive, entries, Opt("-o", "FOLDER", "where they go (default: here)") },
            "writes entries of an IMG archive to files",
            "Writes each ENTRY (every entry without one) to a file of its name in FOLDER, without the archive's "
            "padding "
            "after its sections. An entry whose name is no plain file name is not written.",
            Extract, false },
        { "img add",
            { archive, PosMany("FILE", "the files added"), Opt("--name", "NAME", "the entry's name (one FILE)") },
            "adds files to an IMG archive",
            "Adds each FILE as an entry of its file name (or NAME), in free sectors or at the end. A missing ARCHIVE "
            "is "
            "made (version 1 when it names a .dir, else version 2).",
            Add, false },
        { "img replace", { archive, Pos("ENTRY", "the entry"), Pos("FILE", "its new content") },
            "replaces an entry of an IMG archive by a file",
            "Replaces ENTRY by the bytes of FILE: in its own sectors when they fit, else in free ones or at the end.",
            Replace, false },
        { "img delete", { archive, PosMany("ENTRY", "the entries deleted") }, "deletes entries of an IMG archive",
            "Deletes each ENTRY from the directory; its sectors stay until the archive is rebuilt.", Delete, false },
        { "img rename", { archive, Pos("ENTRY", "the entry"), Pos("NAME", "its new name (1 to 23 characters)") },
            "renames an entry of an IMG archive", "Renames ENTRY to NAME.", Rename, false },
        { "img rebuild", { archive }, "compacts an IMG archive",
            "Writes a copy of ARCHIVE without the sectors no entry uses and renames it over the archive.", Rebuild,
            false },
    };
}

} // namespace strandel
