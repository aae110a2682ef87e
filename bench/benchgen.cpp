// strandel-benchgen: writes the big benchmark inputs (big.txd, big.dff, sheet.txd, tiny.txd, sparse.txd) into a folder.
#include "BigStreams.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>

using namespace strandel::bench;

namespace {

// The most textures one contact sheet takes (16 x 256 cells).
constexpr uint32_t TinySheetTextures = 4096;

const char* const Usage = "usage: strandel-benchgen FOLDER [--textures N] [--vertices N]\n"
                          "writes FOLDER/big.txd (N textures, 3 sections each; default 200000) and\n"
                          "FOLDER/big.dff (one geometry of N vertices; default 873812, about 40 MiB) and\n"
                          "FOLDER/sheet.txd (200 textures with real pixels, about 40 MB) and\n"
                          "FOLDER/tiny.txd (4096 textures of 4 x 4 pixels: the biggest contact sheet) and\n"
                          "FOLDER/sparse.txd (4 GiB - 1 bytes, nearly all a hole: a few KB on disk)\n";

// Accepts a whole decimal number from 1 to 4294967295 and throws for the rest, so main's catch
// block turns a bad count into exit code 1, not the 2 of a usage error.
uint32_t Count(const char* s)
{
    char* end = nullptr;
    unsigned long v = std::strtoul(s, &end, 10);
    // An empty string fails on *s, and trailing text fails on *end: "12x" stops the parse at the
    // x. The range test comes before the cast, which would otherwise cut 4294967296 down to 0.
    if (!*s || *end || v == 0 || v > 0xFFFFFFFFul) throw std::invalid_argument(std::string("bad count '") + s + "'");
    return uint32_t(v);
}

void Print(const TBigFile& f)
{
    std::printf("%s\t%llu bytes\t%llu sections\n", f.Path.c_str(), static_cast<unsigned long long>(f.Bytes),
        static_cast<unsigned long long>(f.Sections));
}

} // namespace

int main(int argc, char** argv)
{
    try {
        std::string folder;
        uint32_t textures = DefaultTextures, vertices = DefaultVertices;
        for (int i = 1; i < argc; ++i) {
            std::string a = argv[i];
            // An option given last has no value to take, so it falls through to the usage error.
            // If an option is repeated, the last count wins.
            if ((a == "--textures" || a == "--vertices") && i + 1 < argc) {
                (a == "--textures" ? textures : vertices) = Count(argv[++i]);
            } else if (a == "-h" || a == "--help") {
                std::fputs(Usage, stdout);
                return 0;
            } else if (folder.empty() && !a.starts_with("-")) {
                // Only one folder is taken; a second plain argument ends in the usage error.
                folder = a;
            } else {
                std::fputs(Usage, stderr);
                return 2;
            }
        }
        if (folder.empty()) {
            std::fputs(Usage, stderr);
            return 2;
        }
        // back() needs the non-empty folder checked above. "out" becomes "out/", while "/" stays
        // as it is.
        if (folder.back() != '/') folder += '/';
        // Each line is printed once its file's writer has returned; an exception skips the files
        // after it.
        Print(WriteBigTxd(folder + "big.txd", textures));
        Print(WriteBigDff(folder + "big.dff", vertices));
        Print(WriteSheetTxd(folder + "sheet.txd"));
        // Same writer as big.txd, but with a fixed count that --textures does not change.
        Print(WriteBigTxd(folder + "tiny.txd", TinySheetTextures));
        Print(WriteSparseTxd(folder + "sparse.txd"));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "strandel-benchgen: %s\n", e.what());
        return 1;
    }
}
