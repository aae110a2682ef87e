/*
 * Reads, writes and lists the entries of IMG archives through single names that SplitArchivePath
 * divides into an archive and an entry. Each operation opens the archive afresh, so no directory
 * is kept between calls. The names List returns join both parts with a colon.
 */
#include "ArchiveStore.h"

#include "Errors.h"
#include "FileUtil.h"

#include <cctype>
#include <set>

namespace strandel {

bool TArchiveStore::Holds(const std::string& name) const
{
    return SplitArchivePath(name).has_value();
}

std::vector<uint8_t> TArchiveStore::Read(const std::string& name)
{
    const auto inside = SplitArchivePath(name);
    if (!inside) throw EFOpenError("cannot open '" + name + "': no such archive");
    try {
        const TImgArchive archive = OpenImg(inside->Archive);
        const auto i = FindEntry(archive, inside->Entry);
        if (!i) throw EFOpenError("cannot open '" + name + "': the archive holds no entry '" + inside->Entry + "'");
        return ReadEntryFile(archive, archive.Entries[*i]);
    } catch (const EArchiveError& e) {
        // Gives an archive failure the same type as a missing archive or entry.
        throw EFOpenError(e.what());
    }
}

void TArchiveStore::Write(const std::string& name, const uint8_t* data, size_t size)
{
    const auto inside = SplitArchivePath(name);
    if (!inside) throw EFCreateError("cannot write '" + name + "': no such archive");
    TImgArchive archive = OpenImg(inside->Archive);
    const std::span<const uint8_t> bytes(data, size);
    // An entry already present is replaced; otherwise the name is added.
    if (FindEntry(archive, inside->Entry))
        ReplaceEntry(archive, inside->Entry, bytes);
    else
        AddEntry(archive, inside->Entry, bytes);
}

bool TArchiveStore::IsContainer(const std::string& name) const
{
    return IsArchiveName(name) && FileExists(name);
}

std::vector<std::string> TArchiveStore::List(const std::string& container)
{
    TImgArchive archive;
    try {
        archive = OpenImg(container);
    } catch (const EArchiveError& e) {
        throw EFOpenError(e.what());
    }
    std::vector<std::string> names;
    std::set<std::string> met;
    for (const TImgEntry& e : archive.Entries) {
        std::string lower = e.Name;
        // The cast matters: tolower is undefined for negative char values, which bytes above 127
        // can be.
        for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
        // Names differing only in case count as duplicates: of "A.dff" then "a.DFF", just "A.dff"
        // is listed, in its own spelling.
        if (met.insert(std::move(lower)).second) names.push_back(archive.ImgPath + ":" + e.Name);
    }
    return names;
}

} // namespace strandel
