// The documents inside IMG archives: "ARCHIVE:ENTRY" read from and written to the archive, for the window
// and the command-line tool (see TDocumentStore).
#pragma once

#include "App.h"
#include "Img.h"

namespace strandel {

class TArchiveStore : public TDocumentStore {
public:
    // An existing archive with the entry named after the colon (the entry need not exist: writing adds it).
    bool Holds(const std::string& name) const override;
    // The entry's file: its bytes without the archive's padding after its sections (ContainedLength).
    std::vector<uint8_t> Read(const std::string& name) override;
    // Replaces the entry, or adds it.
    void Write(const std::string& name, const uint8_t* data, size_t size) override;
    // A .img or .dir (any letter case) that exists.
    bool IsContainer(const std::string& name) const override;
    // "ARCHIVE:ENTRY" for every entry, in the order of the directory.
    std::vector<std::string> List(const std::string& container) override;
};

} // namespace strandel
