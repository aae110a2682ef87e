// Any byte sequence opens without a crash; what cannot be read is reported as one error.
#include "ChunkBuilder.h"
#include "Errors.h"
#include "ScriptedUi.h"

#include <random>

using namespace strandel;
using namespace strandel::test;

namespace {
// Opens bytes; returns false when the load reported an error. Never more than one question.
bool OpenAny(const Bytes& bytes)
{
    Fixture f;
    f.ui.Answers.assign(4, mbOK);
    bool ok = true;
    try {
        f.Open(bytes);
    } catch (const EStrandelError&) {
        ok = false;
    }
    EXPECT_LE(f.ui.Asked.size(), 2u); // at most the nesting message and the list of load errors
    // What was read is written back byte for byte, and can be recalculated.
    TMemoryStream out = f.app.Doc.WriteStream();
    if (ok) {
        EXPECT_TRUE(Bytes(out.Memory(), out.Memory() + out.Size()) == bytes);
    }
    f.app.RecalcSizes();
    EXPECT_EQ(f.ui.Busy, 0);
    return ok;
}
} // namespace

TEST(BadInput, HugeSizesAndDeepNesting)
{
    ChunkBuilder huge;
    huge.Header(0x10, 0xFFFFFFFF, 0x1803FFFF).Raw(Bytes(64));
    EXPECT_FALSE(OpenAny(huge.Take()));

    ChunkBuilder nearly; // ends exactly at 4 GiB - 1: past the end of the file, so an empty section
    nearly.Header(0x10, 0xFFFFFFFF - 12, 0x1803FFFF).Raw(Bytes(64));
    EXPECT_TRUE(OpenAny(nearly.Take()));

    ChunkBuilder deep;
    for (int i = 0; i < 10000; ++i) deep.Begin(0x03);
    for (int i = 0; i < 10000; ++i) deep.End();
    EXPECT_TRUE(OpenAny(deep.Take()));
}

TEST(BadInput, RandomAndMutatedStreams)
{
    std::mt19937 rng(1234);
    for (int i = 0; i < 300; ++i) {
        Bytes b(rng() % 200);
        for (auto& x : b) x = uint8_t(rng());
        OpenAny(b);
    }
    // Mutations of a plausible model reach deeper into the loader.
    ChunkBuilder model;
    model.Begin(0x10).Data(0x01, Bytes(12, 1));
    model.Begin(0x0E).Data(0x01, Bytes(56, 2)).Begin(0x03).Data(0x0253F2FE, RwString("root")).End().End();
    model.Begin(0x14).Data(0x01, Bytes(16, 3)).Empty(0x03).End().End();
    const Bytes base = model.Take();
    for (int i = 0; i < 1000; ++i) {
        Bytes b = base;
        for (int k = 0; k < 1 + int(rng() % 4); ++k) b[rng() % b.size()] = uint8_t(rng() % 3 == 0 ? 0xFF : rng());
        if (rng() % 4 == 0) b.resize(rng() % b.size());
        OpenAny(b);
    }
}
