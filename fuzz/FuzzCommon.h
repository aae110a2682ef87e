// What the fuzz targets share: the Ui that never waits for anyone (TSilentUi), the catalogue read once,
// and the way a broken invariant is reported (a message, then a trap, so libFuzzer keeps the input as a crash).
#pragma once

#include "App.h"
#include "Catalogue.h"
#include "Errors.h"
#include "Ui.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace strandel::fuzz {

using strandel::TSilentUi;

// The catalogue beside the executable (the build folder holds RW_Secs.ini), read on first use. Only the
// captions depend on it; without the file every type is UNKNOWN and the targets work all the same.
inline const TSecCatalogue& SharedCatalogue()
{
    static const TSecCatalogue catalogue = [] {
        TSilentUi ui;
        TApp app(ui);
        try {
            app.LoadSectionTypes();
        } catch (const EStrandelError&) {
        }
        return app.Catalogue;
    }();
    return catalogue;
}

// A document as the targets open it: named like a model file, the shared catalogue, nothing on disk.
inline void PrepareApp(TApp& app)
{
    app.Doc.FileName = "fuzz.dff";
    app.HomeFolder = "/nonexistent/";
    app.Catalogue = SharedCatalogue();
}

// An environment switch read once: set and not "0".
inline bool EnvFlag(const char* name)
{
    const char* v = std::getenv(name);
    return v && *v && std::string(v) != "0";
}

// Index of the first byte where a and b differ (the shorter size when one is a prefix of the other).
inline size_t FirstDifference(const uint8_t* a, size_t na, const uint8_t* b, size_t nb)
{
    size_t n = na < nb ? na : nb;
    size_t i = 0;
    while (i < n && a[i] == b[i]) ++i;
    return i;
}

[[noreturn]] inline void Fail(const std::string& what)
{
    std::fprintf(stderr, "\n==== invariant broken: %s\n", what.c_str());
    std::fflush(stderr);
    __builtin_trap();
}

} // namespace strandel::fuzz
