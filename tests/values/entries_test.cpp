// The entry lists of plugin sections: 2d effects added, copied, deleted and reordered, night vertex
// colours set and scaled, the textures of material effects set and cleared. Each change is checked in
// the bytes it writes and in what the decoder reads back, is one step that undo and redo take back and
// make again byte for byte, and leaves sizes that a reload of the written file agrees with. Bodies that
// cannot be walked are refused with the reason and no change.
#include "ChunkBuilder.h"
#include "Commands.h"
#include "Decode.h"
#include "Entries.h"
#include "History.h"
#include "ScriptedUi.h"
#include "SectionIds.h"
#include "TreeDump.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>

namespace strandel::test {
namespace {

// The stamp that the builders here use by default. Several refusals depend on its exact value:
// written little-endian it is the bytes FF FF 03 18, which one test passes as a night colour and
// another writes into an entry's position. If the value changes, that colour and the messages
// quoting 0x1803FFFF must change with it.
constexpr uint32_t V = 0x1803FFFF;

// Bodies are mostly spelled as 32-bit words, so a zero float such as a position of 0 can be
// written as the word 0.
Bytes U32s(std::initializer_list<uint32_t> words)
{
    ByteWriter w;
    for (uint32_t v : words) w.U32(v);
    return w.Take();
}

// Joins ready-made parts without adding a count or size. The damaged bodies below are built with
// it, because the other helpers derive those words from what they are given and so cannot state a
// wrong one.
Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// ---------------------------------------------------------------- bodies

// A 2d effect entry: position, type, data size, data.
Bytes Entry2d(float y, uint32_t type, const Bytes& data)
{
    // The head takes 20 bytes: three floats, the type and the data size. X and z are fixed at 1
    // and 3 while y comes from the caller, so two entries can be told apart by position alone.
    // With 80 bytes of data an entry is 100 bytes long.
    ByteWriter w;
    w.F32(1.0f).F32(y).F32(3.0f).U32(type).U32(uint32_t(data.size())).Raw(data);
    return w.Take();
}

// The count word comes from the number of entries passed, so it agrees with the list. The tail
// stands for bytes behind the last entry, which no count covers and which the edits have to carry
// along.
Bytes Effects2d(std::initializer_list<Bytes> entries, const Bytes& tail = {})
{
    Bytes b = U32s({ uint32_t(entries.size()) });
    for (const Bytes& e : entries) b.insert(b.end(), e.begin(), e.end());
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
}

// Three entries of different sizes: a light, a particle, a sun glare (no data).
const Bytes LightA = Entry2d(2.0f, 0, Bytes(80, 0x11));
// 44 bytes long: the head of 20 and a name field padded to 24. Light, particle and glare are 100,
// 44 and 20 bytes, so an edit that assumed one fixed entry size would cut at the wrong place.
const Bytes ParticleB = Entry2d(4.0f, 1, ByteWriter().Fixed("fire", 24).Take());
// A head alone, 20 bytes with a data size of 0: the smallest entry the list can hold, so walking
// it must advance by the head even when there is no data.
const Bytes GlareC = Entry2d(6.0f, 4, {});

// Night colours: a flag as real files hold it (a leftover pointer), then RGBA per vertex.
Bytes Night(std::initializer_list<Bytes> colors, uint32_t flag = 0x3E6C4E40)
{
    // The flag takes the first 4 bytes, so the colour of vertex i, counted from 0, starts at byte
    // 4 + 4 * i and its alpha is the last of the four. The refusal for vertex 1, at bytes 8 to 11,
    // rests on this.
    Bytes b = U32s({ flag });
    for (const Bytes& c : colors) b.insert(b.end(), c.begin(), c.end());
    return b;
}

// An embedded texture: Struct (filter word), String name, String mask, Extension.
Bytes Texture(std::string_view name, std::string_view mask, uint32_t filter = 0x11106, const Bytes& ext = {},
    uint32_t version = V)
{
    // The version goes to the builder rather than being fixed, so a texture can carry a stamp
    // different from its file's. That shows whether renaming keeps the old stamp or writes the
    // file's own.
    ChunkBuilder b(version);
    b.Begin(rwTexture).Data(rwStruct, U32s({ filter })).Data(rwString, RwString(name));
    b.Data(rwString, RwString(mask)).Data(rwExtension, ext).End();
    return b.Take();
}
// The word says whether a texture section follows. An absent texture is the word 0 and nothing
// more, so setting or clearing one changes the length of the body and moves everything behind it.
Bytes Has(const std::optional<Bytes>& texture)
{
    return texture ? Cat({ U32s({ 1 }), *texture }) : U32s({ 0 });
}
// The first word of a slot is its type, here 2, and the word for the texture comes after two
// further fields. This slot type has one place for a texture.
Bytes EnvSlot(const std::optional<Bytes>& texture)
{
    return Cat({ ByteWriter().U32(2).F32(1.0f).U32(0).Take(), Has(texture) });
}
// Slot type 1 has two places, each with its own word in front. Where the second word lies depends
// on whether the first texture is there, so the places have to be walked in order.
Bytes BumpSlot(const std::optional<Bytes>& a, const std::optional<Bytes>& b)
{
    return Cat({ ByteWriter().U32(1).F32(0.5f).Take(), Has(a), Has(b) });
}
// Slot type 4, with two more words before the one for its single texture. The values 5 and 6
// differ from each other and from the type, so a mix-up of fields would show in the compared
// bytes.
Bytes DualSlot(const std::optional<Bytes>& texture)
{
    return Cat({ U32s({ 4, 5, 6 }), Has(texture) });
}
// An unused slot is its type word 0 and nothing else. It has to stay defined above EnvWithTexture:
// constants at namespace scope are initialised in the order of their definition, and
// EnvWithTexture copies this one through the default argument of MatFx.
const Bytes NoSlot = U32s({ 0 });
// The effect word is followed by two slots, and the second is written even when unused. A body
// that stops after the first is refused by SetEffectTexture, so leaving out slot 2 here would turn
// valid cases into damaged ones.
Bytes MatFx(uint32_t effect, const Bytes& slot1, const Bytes& slot2 = NoSlot)
{
    return Cat({ U32s({ effect }), slot1, slot2 });
}

// Geometry > [Struct (3 vertices), Extension > [2d Effect, Night Vertex Colors]], then Material >
// [Struct, Extension > Material Effects], then a night colour section outside any geometry.
Bytes Document(const Bytes& effects, const Bytes& night, const Bytes& matfx, const Bytes& looseNight = {})
{
    // The vertex count of 3 in the geometry's Struct is what the night colours beneath it are
    // measured against. A test that passes another number of colours gets a refusal, not a shorter
    // list.
    ChunkBuilder b(V);
    b.Begin(rwGeometry).Data(rwStruct, U32s({ 0, 1, 3, 1 }));
    b.Begin(rwExtension).Data(rw2dEffect, effects).Data(rwNightColors, night).End().End();
    b.Begin(rwMaterial).Data(rwStruct, Bytes(28, 0)).Begin(rwExtension).Data(rwMatFx, matfx).End().End();
    // Written even when its body is empty. It comes after the geometry's own section, so index 0
    // of this type is the one inside the geometry and index 1 is this one.
    b.Data(rwNightColors, looseNight);
    return b.Take();
}

// The alphas 255, 128 and 0 differ, so a channel that should have been kept cannot be confused
// with one that was copied from a neighbour. The odd values 3, 1 and 255 give halves when scaled
// by 0.5, and 200 and 255 pass the limit when scaled by 1.5.
const Bytes ThreeColors = Night({ { 10, 20, 30, 255 }, { 200, 100, 3, 128 }, { 255, 1, 0, 0 } });
// One texture place, index 0, which is filled. Tests of the other sections use it as a valid
// neighbour that must come through their edits unchanged.
const Bytes EnvWithTexture = MatFx(2, EnvSlot(Texture("vehicleenvmap128", "")));

// ---------------------------------------------------------------- the document under test

struct Doc : Fixture {
    // Each test case opens its own document, so the history starts empty and the checks for a step
    // count of 0 or an unmodified document mean something.
    explicit Doc(const Bytes& bytes)
    {
        app.Options.SkipCoords = false;
        // An EXPECT, because GoogleTest's ASSERT macros return from the function and cannot be
        // used in a constructor. A failed open is reported, but the test body still runs on.
        EXPECT_TRUE(Open(bytes));
    }
    // The index counts sections of that type from 0 across the whole tree, whatever their parent.
    // The three shorthands below take the first one, which in the built document is the one under
    // the geometry or the material.
    TSecNode* Find(uint32_t type, int nth = 0) { return FindType(app, type, nth); }
    TSecNode* Effects() { return Find(rw2dEffect); }
    TSecNode* Colors() { return Find(rwNightColors); }
    TSecNode* Fx() { return Find(rwMatFx); }
    // Serialises the document as it stands at the call. Comparing two results compares whole
    // files, so a stray change in a header or another section shows up as well as one in the
    // edited body.
    Bytes Written() { return ToBytes(app.Doc.WriteStream()); }
    // Returns a copy, so bytes taken before a change can still be compared after the section's
    // data has been replaced.
    static Bytes Body(const TSecNode* n)
    {
        return Bytes(n->Rec.Data.Memory(), n->Rec.Data.Memory() + n->Rec.Data.Size());
    }
    static Bytes ToBytes(const TMemoryStream& s) { return Bytes(s.Memory(), s.Memory() + s.Size()); }

    // The decoded rows of a section as "key=value" lines.
    std::string Rows(TSecNode* n)
    {
        // A key brings its own indentation and colon, which is why the expected texts read like "
        // Type:=Particle (1)". A heading such as "[Effect 2 of 2]" has an empty value and ends in
        // a bare "=". Searching for several lines at once also checks that the rows follow each
        // other directly.
        const TDecoded d = DecodeRows(app, n);
        std::string s;
        for (size_t i = 0; i < d.Rows.size(); ++i)
            s += std::string(d.Rows.Key(i)) + "=" + std::string(d.Rows.Value(i)) + "\n";
        return s;
    }

    // The step just made has that name; undo gives back the bytes before it, redo the bytes after it; and
    // the written file, loaded again, has the tree of the document: every section's size, offset and data
    // (a size left as it was would cut the new body short in the file).
    void ExpectStep(const std::string& name, const Bytes& before)
    {
        // Must be called straight after the change, while its step is the newest. The caller takes
        // the bytes before the change itself, since they cannot be had here without already
        // trusting undo. The document is left in its changed state.
        const Bytes after = Written();
        // Without this, a change that did nothing would pass the undo and redo comparisons
        // trivially.
        EXPECT_NE(after, before);
        // Asked before the first Undo, since the name belongs to the step that undo would take
        // back next.
        EXPECT_EQ(app.Doc.History.UndoName(), name);
        Undo(app);
        EXPECT_EQ(Written(), before);
        Redo(app);
        EXPECT_EQ(Written(), after);
        // A separate fixture, so the file is parsed from its bytes alone and shares no nodes or
        // sizes with the edited document.
        Fixture again;
        // On failure this leaves ExpectStep only; the calling test carries on with its next
        // statement.
        ASSERT_TRUE(again.Open(after, "again.dff"));
        EXPECT_FALSE(again.app.Doc.ParseError);
        EXPECT_EQ(TreeDump(again.app, dumpData), TreeDump(app, dumpData));
    }
};

// A refused change: false with the message, and the document as it was, without a step.
void ExpectRefused(Doc& d, const std::function<bool(std::string&)>& change, const std::string& message)
{
    // Needs a document that has not been changed yet, because the last check demands that Modified
    // is false. Several refusals can be run on one document in a row, as each leaves it as it
    // found it.
    const Bytes before = d.Written();
    const size_t steps = d.app.Doc.History.Count();
    std::string error;
    EXPECT_FALSE(change(error));
    // The whole text is compared, so the numbers in a message are tested too: entries, vertices
    // and texture places are passed counting from 0 and named to the user counting from 1.
    EXPECT_EQ(error, message);
    EXPECT_EQ(d.Written(), before);
    EXPECT_EQ(d.app.Doc.History.Count(), steps);
    EXPECT_FALSE(d.app.Doc.Modified);
}

// ---------------------------------------------------------------- 2d effects

// An entry of every type decodes as that type, with the whole of its data read and nothing cut; a light
// is a white street lamp with the game's corona and shadow textures.
TEST(Entries2dEffects, AddedEntryOfEveryTypeDecodesWhole)
{
    // Driven by the program's own table, so a type added there is tested without touching this
    // loop. A fresh document per type keeps the new entry at 2 of 2.
    for (const TEffect2dKind& k : Effect2dKinds()) {
        SCOPED_TRACE(k.Name);
        Doc d(Document(Effects2d({ LightA }), ThreeColors, EnvWithTexture));
        const Bytes before = d.Written();
        std::string error;
        ASSERT_TRUE(Add2dEffect(d.app, d.Effects(), k.Type, error)) << error;
        const Bytes body = Doc::Body(d.Effects());
        // The count word, the old entry, the new head of 20 and the data the table gives for the
        // type. For a particle that is 4 + 100 + 20 + 24 = 148. Fatal, because the next lines
        // index into the body.
        ASSERT_EQ(body.size(), LightA.size() + 4 + 20 + k.DataSize);
        EXPECT_EQ(U32LE(body.data()), 2u);
        // The entry that was there stays byte for byte where it was; the new one goes behind it.
        EXPECT_EQ(Bytes(body.begin() + 4, body.begin() + 4 + long(LightA.size())), LightA);
        const std::string rows = d.Rows(d.Effects());
        const std::string type = "   Type:=" + std::string(k.Name) + " (" + std::to_string(k.Type) + ")\n";
        EXPECT_NE(rows.find("[Effect 2 of 2]=\n   Position:=0.000; 0.000; 0.000\n" + type
                      + "   Data Size:=" + std::to_string(k.DataSize) + "\n"),
            std::string::npos)
            << rows;
        // The data size in the table and the size the decoder expects are two separate statements
        // about a type. If they disagreed, the leftovers would show as one of these two rows.
        EXPECT_EQ(rows.find("not decoded"), std::string::npos) << rows;
        EXPECT_EQ(rows.find(BodyEndKey), std::string::npos) << rows;
        // A light gets a filled template in place of plain zero data, so some of its values are
        // checked one by one.
        if (k.Type == 0) {
            for (const char* row : { "   Color RGBA:=255; 255; 255; 200\n", "   Corona Texture:=coronastar\n",
                     "   Shadow Texture:=shad_exp\n", "   Look Direction:=0; 0; 100\n" })
                EXPECT_NE(rows.find(row), std::string::npos) << row;
        }
        d.ExpectStep("Add 2d Effect", before);
    }
}

// A section just added (no data yet) takes its first entry; an unknown type is refused.
TEST(Entries2dEffects, AddToAnEmptySectionAndRefuseUnknownTypes)
{
    // The section exists with a body of 0 bytes, without even a count word. That differs from a
    // list with a count of 0, and from the 2-byte body that is refused further down.
    ChunkBuilder b(V);
    b.Begin(rwGeometry).Data(rwStruct, U32s({ 0, 1, 3, 1 })).Begin(rwExtension).Empty(rw2dEffect).End().End();
    Doc d(b.Take());
    // 2 is a gap in the known numbers, 11 is one past the last, and 256 would become 0, a light,
    // if it were cut to one byte on the way.
    for (uint32_t type : { 2u, 11u, 256u })
        ExpectRefused(
            d, [&](std::string& e) { return Add2dEffect(d.app, d.Effects(), type, e); },
            "Add 2d Effect: " + std::to_string(type) + " is no type of 2d effect.");
    // Taken after the refusals, which have to come first: once an entry is added, the document
    // counts as modified and ExpectRefused would fail.
    const Bytes before = d.Written();
    std::string error;
    ASSERT_TRUE(Add2dEffect(d.app, d.Effects(), 4, error)) << error;
    // The count 1, a position of three zero floats, type 4 and a data size of 0: 24 bytes in a
    // section that had none.
    EXPECT_EQ(Doc::Body(d.Effects()), U32s({ 1, 0, 0, 0, 4, 0 }));
    d.ExpectStep("Add 2d Effect", before);
}

// The parser serves the question of the Add command. Spaces around the text and the case of
// letters do not matter, but a name must be given in full.
TEST(Entries2dEffects, TypesAreReadByNumberOrName)
{
    EXPECT_EQ(ParseEffect2dType(" 6 "), 6u);
    EXPECT_EQ(ParseEffect2dType("enter/exit"), 6u);
    EXPECT_EQ(ParseEffect2dType("SUN GLARE"), 4u);
    // A well-formed number is not enough; it has to be a type that exists, and 2 is not one.
    EXPECT_EQ(ParseEffect2dType("2"), std::nullopt);
    // The beginning of a name is refused, so "sun" is not taken for "Sun Glare".
    EXPECT_EQ(ParseEffect2dType("sun"), std::nullopt);
    EXPECT_EQ(ParseEffect2dType("-1"), std::nullopt);
}

// Copying, deleting and moving rebuild the list from whole entries of any size, the count follows, and
// the bytes after the last entry stay last.
TEST(Entries2dEffects, DuplicateDeleteAndMoveRebuildTheList)
{
    // Two bytes, not a whole word, so the tail can neither be read as another entry nor be kept by
    // code that copies in steps of four.
    const Bytes tail = { 0xEE, 0xEF };
    struct Case {
        const char* step;
        std::function<bool(TApp&, TSecNode*, std::string&)> change;
        // Pointers to the entries defined at the top of the file, which outlive the table.
        // Repeating one states directly that a copy must equal its source.
        std::vector<const Bytes*> expected;
    };
    // Indexes count from 0, so the cases reach the first, middle and last entry. The copy lands
    // directly behind its source: duplicating index 0 gives light, light, particle, glare. Moving
    // index 1 down and index 2 up must give the same list, since both swap the last two.
    const Case cases[] = {
        { "Duplicate 2d Effect", [](TApp& a, TSecNode* n, std::string& e) { return Duplicate2dEffect(a, n, 0, e); },
            { &LightA, &LightA, &ParticleB, &GlareC } },
        { "Duplicate 2d Effect", [](TApp& a, TSecNode* n, std::string& e) { return Duplicate2dEffect(a, n, 2, e); },
            { &LightA, &ParticleB, &GlareC, &GlareC } },
        { "Delete 2d Effect", [](TApp& a, TSecNode* n, std::string& e) { return Delete2dEffect(a, n, 0, e); },
            { &ParticleB, &GlareC } },
        { "Delete 2d Effect", [](TApp& a, TSecNode* n, std::string& e) { return Delete2dEffect(a, n, 2, e); },
            { &LightA, &ParticleB } },
        { "Move 2d Effect Up", [](TApp& a, TSecNode* n, std::string& e) { return Move2dEffect(a, n, 1, true, e); },
            { &ParticleB, &LightA, &GlareC } },
        { "Move 2d Effect Down", [](TApp& a, TSecNode* n, std::string& e) { return Move2dEffect(a, n, 1, false, e); },
            { &LightA, &GlareC, &ParticleB } },
        { "Move 2d Effect Up", [](TApp& a, TSecNode* n, std::string& e) { return Move2dEffect(a, n, 2, true, e); },
            { &LightA, &GlareC, &ParticleB } },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.step << " giving " << k.expected.size() << " entries");
        Doc d(Document(Effects2d({ LightA, ParticleB, GlareC }, tail), ThreeColors, EnvWithTexture));
        const Bytes before = d.Written();
        std::string error;
        ASSERT_TRUE(k.change(d.app, d.Effects(), error)) << error;
        // The expected body is put together from the count, the listed entries and the tail.
        // Deleting the light from the original 170 bytes leaves 4 + 44 + 20 + 2 = 70.
        Bytes expected = U32s({ uint32_t(k.expected.size()) });
        for (const Bytes* e : k.expected) expected.insert(expected.end(), e->begin(), e->end());
        expected.insert(expected.end(), tail.begin(), tail.end());
        EXPECT_EQ(Doc::Body(d.Effects()), expected);
        d.ExpectStep(k.step, before);
    }
}

TEST(Entries2dEffects, RefusesWhatItCannotDo)
{
    struct Case {
        const char* name;
        // The body is given as bytes, not as a list of entries, so a case can hold a count or size
        // that does not match its contents.
        Bytes effects;
        std::function<bool(TApp&, TSecNode*, std::string&)> change;
        std::string message;
    };
    // An entry whose position's second word is the version stamp may not become the first: bytes 8 to
    // 11 of the body would make a reader take the body for sections.
    Bytes stampEntry = ParticleB;
    // Byte 4 of an entry is its y. The first entry begins at byte 4 of the body, so its y lies at
    // bytes 8 to 11, while as second entry behind the light it lies at 108. The stamp is therefore
    // harmless until the entry is moved up.
    PutU32LE(stampEntry.data() + 4, V);
    // The numbers in the messages follow from the bodies. A light and a particle end at 4 + 100 +
    // 44 = 148, so with a count of 5 the head of entry 3 would start at byte 148 of 148. The light
    // cut to 60 bytes keeps its head of 20 and 40 of the 80 bytes it announces. Add and Delete
    // refuse these bodies as well, since the list is walked whole before it is rebuilt.
    const Case cases[] = {
        { "an entry after the last", Effects2d({ LightA, ParticleB, GlareC }),
            [](TApp& a, TSecNode* n, std::string& e) { return Delete2dEffect(a, n, 3, e); },
            "Delete 2d Effect: there is no entry 4; the 2d effect section holds entries 1 to 3." },
        { "the first up", Effects2d({ LightA, ParticleB }),
            [](TApp& a, TSecNode* n, std::string& e) { return Move2dEffect(a, n, 0, true, e); },
            "Move 2d Effect Up: entry 1 is already the first." },
        { "the last down", Effects2d({ LightA, ParticleB }),
            [](TApp& a, TSecNode* n, std::string& e) { return Move2dEffect(a, n, 1, false, e); },
            "Move 2d Effect Down: entry 2 is already the last." },
        { "a copy in an empty list", Effects2d({}),
            [](TApp& a, TSecNode* n, std::string& e) { return Duplicate2dEffect(a, n, 0, e); },
            "Duplicate 2d Effect: the 2d effect section holds no entries." },
        { "a count beyond the entries", Cat({ U32s({ 5 }), LightA, ParticleB }),
            [](TApp& a, TSecNode* n, std::string& e) { return Add2dEffect(a, n, 1, e); },
            "Add 2d Effect: entry 3 of 5 of the 2d effect section runs past its end: its head would start at "
            "byte 148 of 148." },
        { "a data size beyond the end", Cat({ U32s({ 1 }), Bytes(LightA.begin(), LightA.begin() + 60) }),
            [](TApp& a, TSecNode* n, std::string& e) { return Delete2dEffect(a, n, 0, e); },
            "Delete 2d Effect: entry 1 of 1 of the 2d effect section runs past its end: it says it holds 80 "
            "bytes of data, 40 are left." },
        { "a body too short for its count", { 1, 0 },
            [](TApp& a, TSecNode* n, std::string& e) { return Add2dEffect(a, n, 1, e); },
            "Add 2d Effect: the 2d effect section holds 2 bytes, too few for its entry count." },
        { "a body that would read as sections", Effects2d({ LightA, stampEntry }),
            [](TApp& a, TSecNode* n, std::string& e) { return Move2dEffect(a, n, 1, true, e); },
            "Move 2d Effect Up: bytes 8 to 11 of the section would equal the file's version stamp 0x1803FFFF, "
            "and a reader would take its data for sections. Nothing was changed." },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Doc d(Document(k.effects, ThreeColors, EnvWithTexture));
        ExpectRefused(
            d, [&](std::string& e) { return k.change(d.app, d.Effects(), e); }, k.message);
    }
    // A section of another kind.
    Doc d(Document(Effects2d({ LightA }), ThreeColors, EnvWithTexture));
    // The night colours start with a word that could pass for a count, so the kind of section has
    // to be tested before its body is looked at.
    ExpectRefused(
        d, [&](std::string& e) { return Delete2dEffect(d.app, d.Colors(), 0, e); },
        "Delete 2d Effect: the section is not a 2d effect section.");
    // No value means the section cannot be counted as a list of effects, which is a different
    // answer from 0 entries.
    EXPECT_EQ(Count2dEffects(d.Colors()), std::nullopt);
}

// ---------------------------------------------------------------- night vertex colours

TEST(EntriesNightColors, SetAndScaleWriteTheColoursAndKeepAlphaWhenNoneIsGiven)
{
    // Each change starts again from the same three colours, so the expected bytes can be read
    // against ThreeColors without following earlier cases.
    struct Case {
        const char* step;
        std::function<bool(TApp&, TSecNode*, std::string&)> change;
        Bytes colors; // the three colours after the change
    };
    const Case cases[] = {
        { "Set Night Color",
            [](TApp& a, TSecNode* n, std::string& e) {
                // Index 1 is the second vertex. With an alpha given, all four of its bytes are
                // replaced and both neighbours stay.
                return SetNightColor(a, n, 1, { 1, 2, 3, 4 }, e);
            },
            { 10, 20, 30, 255, 1, 2, 3, 4, 255, 1, 0, 0 } },
        { "Set Night Color",
            [](TApp& a, TSecNode* n, std::string& e) {
                // The empty alpha means that none was given, so the vertex keeps its own, here 0.
                // Treating it as a default such as 255 would alter the expected last byte.
                return SetNightColor(a, n, 2, { 7, 8, 9, {} }, e);
            },
            { 10, 20, 30, 255, 200, 100, 3, 128, 7, 8, 9, 0 } },
        { "Set All Night Colors",
            [](TApp& a, TSecNode* n, std::string& e) {
                // One colour for all vertices, yet each keeps its own alpha: 255, 128 and 0 remain
                // in place.
                return SetAllNightColors(a, n, { 5, 6, 7, {} }, e);
            },
            { 5, 6, 7, 255, 5, 6, 7, 128, 5, 6, 7, 0 } },
        { "Set All Night Colors",
            [](TApp& a, TSecNode* n, std::string& e) {
                // An alpha that is given goes to every vertex, so the three different values all
                // become 9.
                return SetAllNightColors(a, n, { 5, 6, 7, 9 }, e);
            },
            { 5, 6, 7, 9, 5, 6, 7, 9, 5, 6, 7, 9 } },
        // Halves round away from zero; 255 * 0.5 = 127.5 gives 128, 3 * 0.5 = 1.5 gives 2.
        { "Scale Night Colors", [](TApp& a, TSecNode* n, std::string& e) { return ScaleNightColors(a, n, 0.5, e); },
            { 5, 10, 15, 255, 100, 50, 2, 128, 128, 1, 0, 0 } },
        // Beyond 255 the channel stays at 255.
        { "Scale Night Colors", [](TApp& a, TSecNode* n, std::string& e) { return ScaleNightColors(a, n, 1.5, e); },
            { 15, 30, 45, 255, 255, 150, 5, 128, 255, 2, 0, 0 } },
        { "Scale Night Colors", [](TApp& a, TSecNode* n, std::string& e) { return ScaleNightColors(a, n, 0, e); },
            { 0, 0, 0, 255, 0, 0, 0, 128, 0, 0, 0, 0 } },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.step);
        Doc d(Document(Effects2d({ LightA }), ThreeColors, EnvWithTexture));
        const Bytes before = d.Written();
        std::string error;
        ASSERT_TRUE(k.change(d.app, d.Colors(), error)) << error;
        // The flag word must come back exactly as it was. Writing a plain 1 for "has colours"
        // would be an unasked change to the file.
        EXPECT_EQ(Doc::Body(d.Colors()), Cat({ U32s({ 0x3E6C4E40 }), k.colors }));
        const auto& c = k.colors;
        // The decoder numbers colours from 1, so its "Color 2" is the vertex at index 1, which is
        // bytes 4 to 7 of the expected colours.
        EXPECT_NE(d.Rows(d.Colors())
                      .find("   Color 2:=" + std::to_string(c[4]) + "; " + std::to_string(c[5]) + "; "
                          + std::to_string(c[6]) + "; " + std::to_string(c[7]) + "\n"),
            std::string::npos);
        d.ExpectStep(k.step, before);
    }
}

// Colours already as asked make no step.
TEST(EntriesNightColors, NothingToChangeMakesNoStep)
{
    Doc d(Document(Effects2d({ LightA }), ThreeColors, EnvWithTexture));
    std::string error;
    // Success without a step: the call returns true because the colour is already the one asked
    // for, and a caller must not read true as "the document changed".
    EXPECT_TRUE(SetNightColor(d.app, d.Colors(), 0, { 10, 20, 30, {} }, error));
    // A factor of 1 gives each channel back unchanged, so the comparison has to be made on the
    // resulting bytes and not on whether a command was given.
    EXPECT_TRUE(ScaleNightColors(d.app, d.Colors(), 1.0, error));
    EXPECT_EQ(d.app.Doc.History.Count(), 0u);
    EXPECT_FALSE(d.app.Doc.Modified);
}

TEST(EntriesNightColors, RefusesWhatItCannotDo)
{
    struct Case {
        const char* name;
        Bytes night;
        std::function<bool(TApp&, TSecNode*, std::string&)> change;
        std::string message;
    };
    const Case cases[] = {
        { "a vertex after the last", ThreeColors,
            [](TApp& a, TSecNode* n, std::string& e) {
                // Index 3 is vertex 4 to the user, one past the three that the geometry has.
                return SetNightColor(a, n, 3, { 1, 1, 1, {} }, e);
            },
            "Set Night Color: there is no vertex 4; the night vertex colours are numbered 1 to 3." },
        { "a negative factor", ThreeColors,
            [](TApp& a, TSecNode* n, std::string& e) { return ScaleNightColors(a, n, -1, e); },
            "Scale Night Colors: the factor must be a number of 0 or more." },
        { "no factor", ThreeColors,
            [](TApp& a, TSecNode* n, std::string& e) { return ScaleNightColors(a, n, std::nan(""), e); },
            "Scale Night Colors: the factor must be a number of 0 or more." },
        { "a flag of 0", Night({ { 1, 2, 3, 4 }, { 1, 2, 3, 4 }, { 1, 2, 3, 4 } }, 0),
            [](TApp& a, TSecNode* n, std::string& e) {
                // Bytes for three colours follow the flag here, but a flag of 0 says there are
                // none, and the flag decides.
                return SetAllNightColors(a, n, { 1, 1, 1, {} }, e);
            },
            "Set All Night Colors: the night vertex colours section holds no colours: its flag is 0." },
        { "fewer colours than vertices", Night({ { 1, 2, 3, 4 }, { 1, 2, 3, 4 } }),
            [](TApp& a, TSecNode* n, std::string& e) {
                // Vertex 1 itself has a colour in this body. The change is refused all the same,
                // because two colours for three vertices means the section as a whole does not fit
                // its geometry.
                return SetNightColor(a, n, 0, { 1, 1, 1, {} }, e);
            },
            "Set Night Color: the night vertex colours section holds 2 colours, fewer than the 3 vertices of its "
            "geometry." },
        { "a vertex 1 colour equal to the stamp", ThreeColors,
            [](TApp& a, TSecNode* n, std::string& e) {
                // Index 1 lies at bytes 4 + 4 * 1 = 8 to 11, and FF FF 03 18 read as a
                // little-endian word is 0x1803FFFF. The same colour on another vertex would not
                // fall on those bytes.
                return SetNightColor(a, n, 1, { 0xFF, 0xFF, 0x03, 0x18 }, e);
            },
            "Set Night Color: bytes 8 to 11 of the section would equal the file's version stamp 0x1803FFFF, and a "
            "reader would take its data for sections. Nothing was changed." },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Doc d(Document(Effects2d({ LightA }), k.night, EnvWithTexture));
        ExpectRefused(
            d, [&](std::string& e) { return k.change(d.app, d.Colors(), e); }, k.message);
    }
}

// Outside a geometry the body says how many colours there are.
TEST(EntriesNightColors, ASectionOutsideAGeometryHoldsWhatItsBodyHolds)
{
    // Two colours, the number that is refused inside the geometry of this document, so a count
    // taken from the wrong place would show.
    Doc d(Document(Effects2d({ LightA }), ThreeColors, EnvWithTexture, Night({ { 1, 1, 1, 1 }, { 2, 2, 2, 2 } })));
    TSecNode* loose = d.Find(rwNightColors, 1);
    // The body is 12 bytes: without the flag, 8 remain, which makes two colours of 4 bytes.
    EXPECT_EQ(CountNightColors(loose), 2u);
    const Bytes before = d.Written();
    std::string error;
    ASSERT_TRUE(ScaleNightColors(d.app, loose, 2, error)) << error;
    // The colour channels double from 1 to 2 and from 2 to 4, while the alphas 1 and 2 stay as
    // they were.
    EXPECT_EQ(Doc::Body(d.Find(rwNightColors, 1)), Night({ { 2, 2, 2, 1 }, { 4, 4, 4, 2 } }));
    d.ExpectStep("Scale Night Colors", before);
}

// The text form is the one the value list shows, "r; g; b; a", so a shown colour can be typed
// back. Commas and spaces work as separators too.
TEST(EntriesNightColors, ColoursAreReadAsTheValueListShowsThem)
{
    struct Case {
        const char* text;
        std::optional<std::array<int, 4>> color; // alpha -1: none given
    };
    // Out-of-range values are refused, not clamped, in contrast to scaling, where results above
    // 255 are held at 255. Three or four numbers are required, all decimal.
    const Case cases[] = {
        { "1; 2; 3; 4", std::array { 1, 2, 3, 4 } },
        { " 255,0 , 7 ", std::array { 255, 0, 7, -1 } },
        { "9 8 7", std::array { 9, 8, 7, -1 } },
        { "1; 2", std::nullopt },
        { "1; 2; 3; 4; 5", std::nullopt },
        { "256; 0; 0", std::nullopt },
        { "-1; 0; 0", std::nullopt },
        { "0x10; 0; 0", std::nullopt },
        { "red; green; blue", std::nullopt },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        std::string why;
        const auto c = ParseNightColor(k.text, why);
        // Fatal, because the expected colour is dereferenced below and exists only if both sides
        // agree that there is one.
        ASSERT_EQ(c.has_value(), k.color.has_value()) << why;
        if (!c) {
            EXPECT_NE(why.find("is no colour"), std::string::npos);
            continue;
        }
        const auto& e = *k.color;
        // The optional alpha is folded into -1, which no real channel can have, so that one
        // comparison covers the colour and whether an alpha was given.
        EXPECT_EQ((std::array<int, 4> { c->R, c->G, c->B, c->A ? int(*c->A) : -1 }), e);
    }
}

// ---------------------------------------------------------------- textures of material effects

TEST(EntriesEffectTextures, PlacesAreReadFromBothSlots)
{
    // A body with both slots in use and a gap between two textures: a bump slot with its first
    // place filled and its second empty, then an environment map.
    Doc d(Document(Effects2d({}), ThreeColors,
        MatFx(3, BumpSlot(Texture("brick", "brickmask"), std::nullopt), EnvSlot(Texture("env", "", 0x1101)))));
    const auto places = EffectTextures(d.Fx());
    ASSERT_TRUE(places);
    // An empty place is listed as well. The index into this list is what SetEffectTexture and
    // ClearEffectTexture take, so skipping empty places would shift the indexes and leave no way
    // to fill them.
    ASSERT_EQ(places->size(), 3u);
    EXPECT_EQ((*places)[0].Label(), "Slot 1, Bump Map texture A");
    EXPECT_EQ((*places)[1].Label(), "Slot 1, Bump Map texture B");
    EXPECT_EQ((*places)[2].Label(), "Slot 2, Environment Map");
    EXPECT_TRUE((*places)[0].Present && (*places)[0].Readable);
    EXPECT_EQ((*places)[0].Name, "brick");
    EXPECT_EQ((*places)[0].Mask, "brickmask");
    EXPECT_FALSE((*places)[1].Present);
    // Differs from the default filter of the helper, so it must have been read from this texture's
    // own Struct.
    EXPECT_EQ((*places)[2].Filter, 0x1101u);
}

// Setting keeps a texture's filter word, extension and stamps and renames it; a place without a texture
// gets a new one after its word; clearing takes the texture out. The decoder reads the result.
TEST(EntriesEffectTextures, SetAndClearRewriteOnlyTheirTexture)
{
    const Bytes ext = ChunkBuilder(V).Data(0x127, U32s({ 7 })).Take(); // a plugin in the texture's extension
    struct Case {
        const char* step;
        // Both bodies are given whole, so the comparison covers the untouched slots and words as
        // well as the texture itself.
        Bytes before;
        std::function<bool(TApp&, TSecNode*, std::string&)> change;
        Bytes after;
        const char* row; // a row the decoder shows afterwards
    };
    // The first case carries an extension and the stamp 0x1003FFFF, which is not the file's, to
    // show that renaming replaces the two strings alone. A texture put into an empty place has
    // nothing to keep and takes NewEffectTextureFilter. In the third case the new texture goes in
    // front of the second slot, which must move back without a change; in the fourth, removing
    // texture A must leave B and its word in place.
    const Case cases[] = {
        { "Set Effect Texture", MatFx(2, EnvSlot(Texture("vehicleenvmap128", "", 0x11106, ext, 0x1003FFFF))),
            [](TApp& a, TSecNode* n, std::string& e) { return SetEffectTexture(a, n, 0, "chrome", "chromemask", e); },
            MatFx(2, EnvSlot(Texture("chrome", "chromemask", 0x11106, ext, 0x1003FFFF))),
            "   Texture Name:=chrome\n   Mask Name:=chromemask\n" },
        { "Set Effect Texture", MatFx(2, EnvSlot(std::nullopt)),
            [](TApp& a, TSecNode* n, std::string& e) { return SetEffectTexture(a, n, 0, "vehicleenvmap128", "", e); },
            MatFx(2, EnvSlot(Texture("vehicleenvmap128", "", NewEffectTextureFilter))),
            "   Filter Flags:=0x1106\n   Texture Name:=vehicleenvmap128\n   Mask Name:=\n" },
        { "Set Effect Texture", MatFx(1, BumpSlot(Texture("a", ""), std::nullopt), DualSlot(Texture("d", ""))),
            [](TApp& a, TSecNode* n, std::string& e) { return SetEffectTexture(a, n, 1, "bump", "", e); },
            MatFx(
                1, BumpSlot(Texture("a", ""), Texture("bump", "", NewEffectTextureFilter)), DualSlot(Texture("d", ""))),
            "   Has Texture B:=YES (1)\n" },
        { "Clear Effect Texture", MatFx(1, BumpSlot(Texture("a", ""), Texture("b", "")), DualSlot(Texture("d", ""))),
            [](TApp& a, TSecNode* n, std::string& e) { return ClearEffectTexture(a, n, 0, e); },
            MatFx(1, BumpSlot(std::nullopt, Texture("b", "")), DualSlot(Texture("d", ""))),
            "   Has Texture A:=NO (0)\n   Has Texture B:=YES (1)\n" },
        { "Clear Effect Texture", MatFx(4, DualSlot(Texture("d", "m"))),
            [](TApp& a, TSecNode* n, std::string& e) { return ClearEffectTexture(a, n, 0, e); },
            MatFx(4, DualSlot(std::nullopt)), "   Has Texture:=NO (0)\n[Effect 2]=\n" },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.step << " giving " << k.row);
        Doc d(Document(Effects2d({}), ThreeColors, k.before));
        const Bytes before = d.Written();
        std::string error;
        ASSERT_TRUE(k.change(d.app, d.Fx(), error)) << error;
        // Compared against a body made by the same builders as the input, so a wrong size in the
        // texture's own headers fails here, before the file is reloaded.
        EXPECT_EQ(Doc::Body(d.Fx()), k.after);
        const std::string rows = d.Rows(d.Fx());
        EXPECT_NE(rows.find(k.row), std::string::npos) << rows;
        d.ExpectStep(k.step, before);
    }
}

TEST(EntriesEffectTextures, RefusesWhatItCannotDo)
{
    // A texture whose children do not hold two strings can be cleared, not renamed.
    const Bytes oneString
        = ChunkBuilder(V).Begin(rwTexture).Data(rwStruct, U32s({ 0x1106 })).Data(rwString, RwString("x")).End().Take();
    // Bytes 4 to 7 of a section header hold its size. 500 is more than the whole body has, so
    // neither the end of this texture nor the start of the next slot can be found.
    Bytes longTexture = Texture("env", "");
    PutU32LE(longTexture.data() + 4, 500);
    struct Case {
        const char* name;
        // Given as a raw body, since several cases need one that stops early or contradicts
        // itself.
        Bytes matfx;
        std::function<bool(TApp&, TSecNode*, std::string&)> change;
        std::string message;
    };
    // The body has to be walked to its end before any place in it is touched. With the missing
    // second slot, place 1 could be read without trouble, yet the change is refused. An unknown
    // slot type stops the walk because its length is not known. In the case where the word
    // promises a texture, the next word is the 0 of the second slot, which is no texture header.
    const Case cases[] = {
        { "no name", EnvWithTexture,
            [](TApp& a, TSecNode* n, std::string& e) { return SetEffectTexture(a, n, 0, "", "", e); },
            "Set Effect Texture: a texture needs a name; to remove the texture, clear it." },
        { "a name of 32 characters", EnvWithTexture,
            [](TApp& a, TSecNode* n, std::string& e) { return SetEffectTexture(a, n, 0, std::string(32, 'n'), "", e); },
            "Set Effect Texture: the name '" + std::string(32, 'n')
                + "' is 32 characters long; the game keeps at most 31." },
        { "a mask with a control character", EnvWithTexture,
            [](TApp& a, TSecNode* n, std::string& e) { return SetEffectTexture(a, n, 0, "env", "a\tb", e); },
            "Set Effect Texture: the mask holds a control character." },
        { "a place after the last", EnvWithTexture,
            [](TApp& a, TSecNode* n, std::string& e) { return SetEffectTexture(a, n, 1, "env", "", e); },
            "Set Effect Texture: there is no texture place 2; the material effects have places 1 to 1." },
        { "a place without a texture", MatFx(2, EnvSlot(std::nullopt)),
            [](TApp& a, TSecNode* n, std::string& e) { return ClearEffectTexture(a, n, 0, e); },
            "Clear Effect Texture: Slot 1, Environment Map has no texture." },
        { "a UV transform only", MatFx(5, U32s({ 5 })),
            [](TApp& a, TSecNode* n, std::string& e) { return SetEffectTexture(a, n, 0, "env", "", e); },
            "Set Effect Texture: the material effects hold no place for a texture." },
        { "an unknown slot type", MatFx(2, U32s({ 3, 0, 0, 0 })),
            [](TApp& a, TSecNode* n, std::string& e) { return SetEffectTexture(a, n, 0, "env", "", e); },
            "Set Effect Texture: the material effects cannot be read past effect slot 1: its type 3 is unknown." },
        { "a texture running past the end", MatFx(2, EnvSlot(longTexture)),
            [](TApp& a, TSecNode* n, std::string& e) { return ClearEffectTexture(a, n, 0, e); },
            "Clear Effect Texture: the texture of Slot 1, Environment Map runs past the end of the material "
            "effects." },
        { "a word saying there is a texture that is not there",
            Cat({ U32s({ 2, 2 }), ByteWriter().F32(1).Take(), U32s({ 0, 1, 0 }) }),
            [](TApp& a, TSecNode* n, std::string& e) { return ClearEffectTexture(a, n, 0, e); },
            "Clear Effect Texture: the texture of Slot 1, Environment Map is not there, though its word says it is." },
        { "no second slot", Cat({ U32s({ 2 }), EnvSlot(std::nullopt) }),
            [](TApp& a, TSecNode* n, std::string& e) { return SetEffectTexture(a, n, 0, "env", "", e); },
            "Set Effect Texture: the material effects end before the type of effect slot 2." },
        { "a texture without its mask", MatFx(2, EnvSlot(oneString)),
            [](TApp& a, TSecNode* n, std::string& e) { return SetEffectTexture(a, n, 0, "env", "", e); },
            "Set Effect Texture: the texture of Slot 1, Environment Map cannot be read as a Struct and two Strings; "
            "clear it and set it again." },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Doc d(Document(Effects2d({}), ThreeColors, k.matfx));
        ExpectRefused(
            d, [&](std::string& e) { return k.change(d.app, d.Fx(), e); }, k.message);
    }
    // The damaged texture above is cleared whole.
    Doc d(Document(Effects2d({}), ThreeColors, MatFx(2, EnvSlot(oneString))));
    // Clearing needs only the extent of the texture section, not its contents. That makes it the
    // way out for a texture that cannot be renamed, as the message of that refusal tells the user.
    std::string error;
    EXPECT_TRUE(ClearEffectTexture(d.app, d.Fx(), 0, error)) << error;
    EXPECT_EQ(Doc::Body(d.Fx()), MatFx(2, EnvSlot(std::nullopt)));
}

// The enable word of an atomic's material effects has no textures: the commands do not belong there.
TEST(EntriesEffectTextures, AnAtomicsEnableWordIsNoMaterialsEffects)
{
    // The section has the same type number as a material's effects, so Fx() finds it, but its body
    // is a single word. The type alone is therefore not enough to decide whether the texture
    // commands apply.
    ChunkBuilder b(V);
    b.Begin(rwAtomic).Data(rwStruct, U32s({ 0, 0, 5, 0 })).Begin(rwExtension).Data(rwMatFx, U32s({ 1 })).End().End();
    Doc d(b.Take());
    EXPECT_FALSE(IsMaterialEffectsSection(d.Fx()));
    ExpectRefused(
        d, [&](std::string& e) { return SetEffectTexture(d.app, d.Fx(), 0, "env", "", e); },
        "Set Effect Texture: the section is not the material effects of a material.");
}

// ---------------------------------------------------------------- the commands

// The popup shows each command on its kind of section only, and enables it when it has something to work
// on.
TEST(EntriesCommands, ShownOnTheirKindEnabledWhenThereIsSomethingToDo)
{
    // The three lists state which commands belong to which kind of section. A new section command
    // that shows on one of these kinds has to be added to its list, or the comparison with Visible
    // fails.
    const char* const effects[]
        = { "Add2dEffect1", "Duplicate2dEffect1", "Delete2dEffect1", "Move2dEffectUp1", "Move2dEffectDown1" };
    const char* const night[] = { "SetNightColor1", "SetAllNightColors1", "ScaleNightColors1" };
    const char* const textures[] = { "SetEffectTexture1", "ClearEffectTexture1" };
    struct Case {
        const char* name;
        Bytes effects, night, matfx;
        // Compared as an ordered list: the effects section first, then the colours, then the
        // textures, and within each the order of the command table.
        std::vector<std::string> can; // of the commands shown on the three sections
    };
    // Moving needs at least two entries, so it drops out when there is one. Setting a texture
    // needs a place, clearing needs a texture in it. An empty list can still be added to, but a
    // damaged one enables nothing, not even Add: a count of 3 without entries, one colour for
    // three vertices, and a slot type that is unknown.
    const Case cases[] = {
        { "two entries, colours, a texture", Effects2d({ LightA, GlareC }), ThreeColors, EnvWithTexture,
            { "Add2dEffect1", "Duplicate2dEffect1", "Delete2dEffect1", "Move2dEffectUp1", "Move2dEffectDown1",
                "SetNightColor1", "SetAllNightColors1", "ScaleNightColors1", "SetEffectTexture1",
                "ClearEffectTexture1" } },
        { "one entry, a place without texture", Effects2d({ LightA }), ThreeColors, MatFx(2, EnvSlot(std::nullopt)),
            { "Add2dEffect1", "Duplicate2dEffect1", "Delete2dEffect1", "SetNightColor1", "SetAllNightColors1",
                "ScaleNightColors1", "SetEffectTexture1" } },
        { "no entries, no colours, no place", Effects2d({}), Night({ {}, {}, {} }, 0), MatFx(5, U32s({ 5 })),
            { "Add2dEffect1" } },
        { "damaged bodies", U32s({ 3 }), Night({ { 1, 1, 1, 1 } }), U32s({ 2, 9 }), {} },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Doc d(Document(k.effects, k.night, k.matfx));
        std::vector<std::string> can;
        // Appends to the shared list, so the order of the three calls below is part of what is
        // compared.
        auto check = [&](TSecNode* node, std::span<const char* const> ids) {
            for (const TCommandDef& c : Commands()) {
                bool mine = false;
                for (std::string_view id : ids) mine = mine || id == c.Id;
                if (c.Scope != TCommandScope::Section || !c.Shown) continue;
                // Tested in both directions: a command in the list must be visible on this
                // section, and a section command that is not in it must be hidden.
                EXPECT_EQ(c.Visible(d.app, node), mine) << c.Id;
                if (mine && c.CanRun(d.app, node)) can.emplace_back(c.Id);
            }
        };
        check(d.Effects(), effects);
        check(d.Colors(), night);
        check(d.Fx(), textures);
        EXPECT_EQ(can, k.can);
    }
}

// Run from the table as the window and the command line run them: the questions asked, a cancelled or
// empty answer changing nothing, a bad answer said in a message.
TEST(EntriesCommands, AskTheirQuestionsThroughTheUi)
{
    Doc d(Document(Effects2d({ LightA, ParticleB }), ThreeColors,
        MatFx(3, BumpSlot(Texture("a", ""), std::nullopt), EnvSlot(Texture("env", "")))));
    // Runs one command with prepared answers and returns whether the history moved on. That tells
    // a made change from a refused or abandoned one, because Run itself is expected to return true
    // in every case here.
    auto run = [&](const char* id, TSecNode* node, std::initializer_list<std::optional<std::string>> answers) {
        d.ui.Inputs.assign(answers.begin(), answers.end());
        // Cleared per run, so index 0 below is the first question of this run and the messages are
        // from this run alone.
        d.ui.InputsAsked.clear();
        d.ui.Messages.clear();
        const size_t steps = d.app.Doc.History.Position();
        EXPECT_TRUE(FindCommand(id)->Run(d.app, node)) << id;
        // Answers left over mean that a question expected by the test was not asked.
        EXPECT_TRUE(d.ui.Inputs.empty()) << id << " left answers unasked";
        return d.app.Doc.History.Position() != steps;
    };

    EXPECT_TRUE(run("Add2dEffect1", d.Effects(), { "particle" }));
    EXPECT_EQ(d.app.Doc.History.UndoName(), "Add 2d Effect");
    // Type 2 is missing from the list, as no such type can be added.
    EXPECT_EQ(d.ui.InputsAsked[0].Prompt,
        "Type of the new entry (its number or name):\r\n0  Light\r\n1  Particle\r\n3  Ped Attractor\r\n4  Sun Glare"
        "\r\n5  Interior\r\n6  Enter/Exit\r\n7  Road Sign\r\n8  Slot Machine Wheel\r\n9  Cover Point\r\n10  Escalator");
    EXPECT_EQ(Count2dEffects(d.Effects()), 3u);
    EXPECT_FALSE(run("Delete2dEffect1", d.Effects(), { std::nullopt })); // cancelled
    EXPECT_EQ(d.ui.InputsAsked[0].Prompt, "Entry to delete (1 to 3):");
    // One past the last entry. The range is checked on the typed text, so the message quotes the
    // answer and the valid numbers.
    EXPECT_FALSE(run("Delete2dEffect1", d.Effects(), { "4" }));
    EXPECT_EQ(d.ui.Messages, std::vector<std::string> { "Delete 2d Effect: '4' is no entry number from 1 to 3." });
    EXPECT_TRUE(run("Move2dEffectDown1", d.Effects(), { "1" }));
    // The light and the particle have changed places. Behind them is the entry added at the start
    // of the test: a zero position, type 1, a size of 24 and 24 zero bytes.
    EXPECT_EQ(Doc::Body(d.Effects()), Cat({ U32s({ 3 }), ParticleB, LightA, U32s({ 0, 0, 0, 1, 24 }), Bytes(24, 0) }));

    // The colour box starts with the vertex's colour: accepted as it is, it changes nothing.
    EXPECT_FALSE(run("SetNightColor1", d.Colors(), { "2", std::nullopt }));
    // The second question, asked once the vertex is known. The alpha is part of the preset, so it
    // can be seen and kept.
    EXPECT_EQ(d.ui.InputsAsked[1].Preset, "200; 100; 3; 128");
    EXPECT_TRUE(run("SetNightColor1", d.Colors(), { "2", "1; 2; 3" }));
    // A comma is accepted as the decimal mark, so "0,5" is a half and not two numbers.
    EXPECT_TRUE(run("ScaleNightColors1", d.Colors(), { "0,5" }));
    // Two steps on top of each other: vertex 2 was set to 1; 2; 3 with its alpha 128 kept, then
    // halved to 0.5, 1 and 1.5, which round to 1, 1 and 2.
    EXPECT_EQ(Doc::Body(d.Colors()), Night({ { 5, 10, 15, 255 }, { 1, 1, 2, 128 }, { 128, 1, 0, 0 } }));
    EXPECT_FALSE(run("ScaleNightColors1", d.Colors(), { "half" }));
    EXPECT_EQ(d.ui.Messages, std::vector<std::string> { "Scale Night Colors: 'half' is no number." });
    EXPECT_TRUE(run("SetAllNightColors1", d.Colors(), { "0;0;0;0" }));

    // Three places: the list names them; the name and mask boxes start with what is there.
    EXPECT_TRUE(run("SetEffectTexture1", d.Fx(), { "2", "bumpb", "maskb" }));
    // The empty place is offered too, marked "none", because setting can fill it. The numbers are
    // the places counted from 1.
    EXPECT_EQ(d.ui.InputsAsked[0].Prompt,
        "Texture to set (1 to 3):\r\n1  Slot 1, Bump Map texture A: 'a'\r\n2  Slot 1, Bump Map texture B: none"
        "\r\n3  Slot 2, Environment Map: 'env'");
    EXPECT_FALSE(run("SetEffectTexture1", d.Fx(), { "3", std::nullopt, std::nullopt }));
    // The name box opens with the name of the chosen place, the third, and not with that of the
    // first in the list.
    EXPECT_EQ(d.ui.InputsAsked[1].Preset, "env");
    EXPECT_FALSE(run("SetEffectTexture1", d.Fx(), { "1", "\xD0\x96" })); // a letter beyond Latin-1 (Cyrillic Zhe)
    EXPECT_EQ(d.ui.Messages,
        std::vector<std::string> { "Set Effect Texture: texture names hold single-byte (Latin-1) characters only." });
    // Clearing lists only the textures that are there.
    EXPECT_TRUE(run("ClearEffectTexture1", d.Fx(), { "3" }));
    EXPECT_EQ(d.ui.InputsAsked[0].Prompt,
        "Texture to clear (1 to 3):\r\n1  Slot 1, Bump Map texture A: 'a'\r\n2  Slot 1, Bump Map texture B: 'bumpb'"
        "\r\n3  Slot 2, Environment Map: 'env'");
    // Texture A has come through all of this untouched, B has the default filter because it was
    // new, and the environment map is gone with its word set to 0.
    EXPECT_EQ(Doc::Body(d.Fx()),
        MatFx(3, BumpSlot(Texture("a", ""), Texture("bumpb", "maskb", NewEffectTextureFilter)), EnvSlot(std::nullopt)));
}

// ---------------------------------------------------------------- real files

Bytes Corpus(const std::string& name)
{
    return ReadBytes(CorpusDir() + "/" + name);
}

// A street lamp of the game: its light copied and a particle added, its night colours darkened; the
// written file reads back with the entries and colours, and undoing every step gives the file back.
TEST(EntriesRealFiles, LampPostEffectsAndNightColours)
{
    // Here the bodies were not made by the builders above, so their layout is checked against a
    // file that the test did not write itself.
    const Bytes file = Corpus("gtasa_lamppost1.dff");
    ASSERT_FALSE(file.empty());
    Doc d(file);
    ASSERT_EQ(Count2dEffects(d.Effects()), 1u);
    ASSERT_EQ(CountNightColors(d.Colors()), 81u);
    // Both copies have to be taken before the first change, as they are the reference for the
    // checks on the reloaded file.
    const Bytes light = Doc::Body(d.Effects());
    const Bytes colors = Doc::Body(d.Colors());
    std::string error;
    // Three changes in a row, each a step of its own. The copy goes behind the light and the
    // particle to the end, which makes it entry 3.
    ASSERT_TRUE(Duplicate2dEffect(d.app, d.Effects(), 0, error)) << error;
    ASSERT_TRUE(Add2dEffect(d.app, d.Effects(), 1, error)) << error;
    ASSERT_TRUE(ScaleNightColors(d.app, d.Colors(), 0.5, error)) << error;

    Doc again(d.Written());
    EXPECT_FALSE(again.app.Doc.ParseError);
    EXPECT_EQ(TreeDump(again.app, dumpData), TreeDump(d.app, dumpData));
    const std::string rows = again.Rows(again.Effects());
    EXPECT_NE(rows.find("Effect Count:=3\n"), std::string::npos);
    const Bytes effects = Doc::Body(again.Effects());
    ASSERT_EQ(light.size(), 104u);
    // The count, two lights of 100 bytes, and a particle with a head of 20 and 24 bytes of data:
    // 248 in all.
    ASSERT_EQ(effects.size(), 4 + 2 * 100 + 20 + 24u);
    // The original light at bytes 4 to 103 and its copy at 104 to 203 are both compared with the
    // entry as the file had it.
    EXPECT_EQ(Bytes(effects.begin() + 4, effects.begin() + 104), Bytes(light.begin() + 4, light.end()));
    EXPECT_EQ(Bytes(effects.begin() + 104, effects.begin() + 204), Bytes(light.begin() + 4, light.end()));
    EXPECT_NE(
        rows.find("[Effect 3 of 3]=\n   Position:=0.000; 0.000; 0.000\n   Type:=Particle (1)\n"), std::string::npos);
    const Bytes darker = Doc::Body(again.Colors());
    // Starts behind the 4-byte flag. As the flag is as long as one colour, alphas fall on offsets
    // 7, 11, 15 and so on, where i % 4 is 3, and those must be unchanged. std::lround rounds
    // halves away from zero, the same rule the scaling follows.
    for (size_t i = 4; i < darker.size(); ++i)
        EXPECT_EQ(darker[i], i % 4 == 3 ? colors[i] : uint8_t(std::lround(colors[i] * 0.5))) << i;

    // One undo for each of the three changes. The result is compared with the file as read from
    // disk, so opening and writing it must not alter a byte either.
    for (int k = 0; k < 3; ++k) Undo(d.app);
    EXPECT_EQ(d.Written(), file);
}

// Every material's effects in the infernus walk, with the environment map texture of the game's own
// files; renaming one and clearing another write files that read back, and undo gives the file back.
TEST(EntriesRealFiles, InfernusEnvironmentMaps)
{
    const Bytes file = Corpus("gtasa_infernus_rwparser.dff");
    ASSERT_FALSE(file.empty());
    Doc d(file);
    std::vector<TSecNode*> materials;
    // Walks the tree onward from the first section of this type. Sections of other kinds are
    // passed over, as are effects that do not belong to a material.
    for (TSecNode* n = d.Fx(); n; n = d.app.Doc.Tree.GetNext(n)) {
        if (!IsMaterialEffectsSection(n)) continue;
        std::string why;
        const auto places = EffectTextures(n, &why);
        ASSERT_TRUE(places) << why;
        ASSERT_EQ(places->size(), 1u);
        EXPECT_TRUE((*places)[0].Present && (*places)[0].Readable);
        EXPECT_EQ((*places)[0].Filter, 0x11106u);
        EXPECT_NE((*places)[0].Name.find("env"), std::string::npos) << (*places)[0].Name;
        materials.push_back(n);
    }
    // The two changes below go to different materials, so at least two are needed before indexes 0
    // and 1 may be used.
    ASSERT_GE(materials.size(), 2u);
    std::string error;
    // The nodes collected above are used after a change has been made, so editing one section must
    // leave the other nodes of the tree in place.
    ASSERT_TRUE(SetEffectTexture(d.app, materials[0], 0, "vehicleenvmap256", "", error)) << error;
    ASSERT_TRUE(ClearEffectTexture(d.app, materials[1], 0, error)) << error;
    Doc again(d.Written());
    EXPECT_FALSE(again.app.Doc.ParseError);
    EXPECT_EQ(TreeDump(again.app, dumpData), TreeDump(d.app, dumpData));
    std::vector<TSecNode*> reread;
    // Collected in the same tree order as before, so index 0 is again the renamed material and
    // index 1 the cleared one.
    for (TSecNode* n = again.Fx(); n; n = again.app.Doc.Tree.GetNext(n))
        if (IsMaterialEffectsSection(n)) reread.push_back(n);
    // A section whose texture was cleared still counts as a material's effects, so the number must
    // not drop.
    ASSERT_EQ(reread.size(), materials.size());
    EXPECT_NE(again.Rows(reread[0]).find("   Texture Name:=vehicleenvmap256\n   Mask Name:=\n"), std::string::npos);
    EXPECT_NE(
        again.Rows(reread[1]).find("   Has Texture:=NO (0)\n[Effect 2]=\n   Type:=None (0)\n"), std::string::npos);
    Undo(d.app);
    Undo(d.app);
    EXPECT_EQ(d.Written(), file);
}

} // namespace
} // namespace strandel::test
