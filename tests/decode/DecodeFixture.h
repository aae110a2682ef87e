// Shows sections built from bytes and reads back what the display record holds.
#pragma once

#include "ChunkBuilder.h"
#include "Decode.h"
#include "ScriptedUi.h"

#include <string>
#include <utility>
#include <vector>

namespace strandel::test {

using Rows = std::vector<std::pair<std::string, std::string>>;

struct Inspect : Fixture {
    Inspect() { InstallInspector(app); }

    // Opens the bytes and shows the section at the pre-order index.
    void Show(const Bytes& bytes, size_t index)
    {
        EXPECT_TRUE(Open(bytes));
        ShowIndex(index);
    }
    void ShowIndex(size_t index)
    {
        TSecNode* n = app.Doc.Tree.Item(index);
        ASSERT_NE(n, nullptr) << "no section at index " << index;
        app.Doc.Tree.Select(n);
        ShowSection(app, n);
    }
    Rows AllRows() const
    {
        Rows r;
        for (size_t i = 0; i < app.Display.vlData.size(); ++i)
            r.emplace_back(std::string(app.Display.vlData.Key(i)), std::string(app.Display.vlData.Value(i)));
        return r;
    }
    // The value of the first row with this key ("" when there is none).
    std::string Value(const std::string& key) const
    {
        for (size_t i = 0; i < app.Display.vlData.size(); ++i)
            if (app.Display.vlData.Key(i) == key) return std::string(app.Display.vlData.Value(i));
        return "(no row " + key + ")";
    }
    const std::string& Info() const { return app.Display.lblSecInfo; }
    const std::string& DataView() const { return app.Display.memoData; }
};

// A one-section body under a parent of the given type: parent { Struct(body) } -- the Struct is index 1.
inline Bytes StructUnder(uint32_t parentType, const Bytes& body, uint32_t version = 0x1803FFFF)
{
    ChunkBuilder b(version);
    b.Begin(parentType).Data(0x01, body).End();
    return b.Take();
}

// A table case: a file, the pre-order index of the section shown, SkipCoords, and every row it must show
// (with an empty info text).
struct RowsCase {
    const char* Name;
    Bytes File;
    size_t Index;
    bool SkipCoords;
    Rows Expected;
};

inline void ExpectRows(const std::vector<RowsCase>& cases)
{
    for (const RowsCase& k : cases) {
        SCOPED_TRACE(k.Name);
        Inspect t;
        t.app.Options.SkipCoords = k.SkipCoords;
        t.Show(k.File, k.Index);
        EXPECT_EQ(t.AllRows(), k.Expected);
        EXPECT_EQ(t.Info(), "");
    }
}

} // namespace strandel::test
