// The section type catalogue, the ini reader under it, and the number format of captions.
#include "Catalogue.h"
#include "Errors.h"
#include "IniFile.h"
#include "ScriptedUi.h"

using namespace strandel;
using namespace strandel::test;

namespace {
// Gives each test its own temporary folder and catalogue. Load writes over the same file and reads
// it into the same cat, so a second call shows what a reload keeps and what it replaces.
struct CatalogueFile {
    TempDir dir;
    // Built from dir, so dir must stay declared before it: members are initialised in the order of
    // their declaration.
    std::string path = dir / "RW_Secs.ini";
    TSecCatalogue cat;
    void Load(const std::string& text)
    {
        WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
        cat.LoadSectionTypes(path);
    }
    // Copies the entries in stored order without sorting, so comparing the result checks the
    // catalogue's order as well as its content.
    std::vector<std::pair<uint32_t, std::string>> Entries() const
    {
        std::vector<std::pair<uint32_t, std::string>> v;
        for (const auto& t : cat.SecTypes) v.emplace_back(t.ID, t.Name);
        return v;
    }
};
using Entries = std::vector<std::pair<uint32_t, std::string>>;
} // namespace

TEST(Catalogue, SortsByIdKeepingFileOrderOfEqualIds)
{
    CatalogueFile c;
    // Set picks the section to read. Keys are hexadecimal, so 10 and 010 are different keys with
    // the same ID, 16, and both stay as entries. Lines whose first non-blank character is # are
    // dropped, and a key with an empty value is kept with an empty name.
    c.Load("[Main]\r\nSet=Types\r\n[Types]\r\n2=Two\r\n1 = One \r\n10=Sixteen\r\n010=Again\r\n#1=comment\r\n #2=x\r\n"
           "1F=\r\n");
    EXPECT_EQ(c.Entries(), (Entries { { 1, "One" }, { 2, "Two" }, { 16, "Sixteen" }, { 16, "Again" }, { 31, "" } }));
    // With two entries of ID 16, the lookup must give the one that stands first in the file. This
    // is why the sort has to keep the order of equal IDs.
    EXPECT_EQ(c.cat.SecTypeName(16), "Sixteen");
    EXPECT_EQ(c.cat.SecTypeName(3), "UNKNOWN");
}

TEST(Catalogue, UnknownNameAndSetDefaults)
{
    CatalogueFile c;
    // There is no Set key here, so the entries come from [SectionTypes].
    c.Load("[Main]\nUnknown=???\n[SectionTypes]\n10=Clump\n");
    EXPECT_EQ(c.cat.SecTypeName(0x99), "???");
    c.Load("[SectionTypes]\n10=Clump\n"); // no Unknown key: the previous name stays
    EXPECT_EQ(c.cat.SecTypeName(0x99), "???");
    EXPECT_EQ(c.cat.SecTypeName(0x10), "Clump");
    // A missing file is not an error: it leaves an empty list, while the name for unknown types
    // outlives it.
    c.cat.LoadSectionTypes(c.dir / "missing.ini");
    EXPECT_TRUE(c.cat.SecTypes.empty());
    EXPECT_EQ(c.cat.SecTypeName(0x10), "???");
}

TEST(Catalogue, BadKeyKeepsTheCatalogueItHadAndNamesTheKey)
{
    // The flag tells which exception is due: true for text that is not plain hex digits, false for
    // digits whose value is too large. The limit is 7FFFFFFF, so 80000000 is the first value
    // refused.
    const std::pair<const char*, bool> bad[] = { { "1#", true }, { "0x10", true }, { "$10", true }, { "1 2", true },
        { "80000000", false }, { "FFFFFFFFF", false } };
    for (auto [key, convert] : bad) {
        CatalogueFile c;
        c.Load("[Main]\nUnknown=U1\n[SectionTypes]\n10=Clump\n");
        // A new Unknown name and a good entry stand before the bad key. A loader that stored
        // things as it read them would leave U2 or Struct behind, which the checks after the catch
        // blocks would find.
        std::string text = std::string("[Main]\nUnknown=U2\n[SectionTypes]\n1=Struct\n") + key + "=Bad\n";
        try {
            c.Load(text);
            ADD_FAILURE() << key << " was accepted";
        } catch (const EConvertError& e) {
            EXPECT_TRUE(convert) << key;
            EXPECT_NE(std::string(e.what()).find(std::string("'") + key + "'"), std::string::npos) << e.what();
        } catch (const ERangeError& e) {
            EXPECT_FALSE(convert) << key;
            EXPECT_NE(std::string(e.what()).find(key), std::string::npos) << e.what();
        }
        EXPECT_EQ(c.Entries(), (Entries { { 0x10, "Clump" } })) << key;
        EXPECT_EQ(c.cat.UnknownName, "U1");
    }
}

TEST(Catalogue, ShippedCatalogueNamesTheCommonSections)
{
    Fixture f;
    const std::pair<uint32_t, const char*> names[] = { { 0x01, "Struct" }, { 0x10, "Clump" }, { 0x16, "Texture Dictionary" },
        { 0x116, "Skin PLG" }, { 0x11E, "HAnim PLG" }, { 0x50E, "Bin Mesh PLG" }, { 0x0253F2FE, "Frame (Node Name)" } };
    for (auto [id, name] : names) EXPECT_EQ(f.app.SecTypeName(id), name);
    // Strictly less, so the shipped file must give every ID only once; merely being sorted is not
    // enough.
    for (size_t i = 1; i < f.app.Catalogue.SecTypes.size(); ++i)
        EXPECT_LT(f.app.Catalogue.SecTypes[i - 1].ID, f.app.Catalogue.SecTypes[i].ID);
}

TEST(FormatNum, DecimalAndHex)
{
    // The flag asks for decimal. Hex is padded to two digits and no further: 5 gives 0x05, but 286
    // gives 0x11E with three.
    const std::tuple<uint32_t, bool, const char*> cases[] = { { 0, false, "0x00" }, { 5, false, "0x05" },
        { 16, false, "0x10" }, { 286, false, "0x11E" }, { 0x0253F2FE, false, "0x253F2FE" },
        { 4294967295u, false, "0xFFFFFFFF" }, { 0, true, "0" }, { 4294967295u, true, "4294967295" } };
    for (auto [v, dec, text] : cases) EXPECT_EQ(FormatNum(v, dec), text);
}

TEST(Captions, FollowTheOptionsAndTheCatalogue)
{
    Fixture f;
    TSecRecord rec;
    rec.SecType = 0x10;
    rec.Size = 1234;
    rec.Offset = 12;
    // By default the size is decimal and the offset and type are hex. The three options are then
    // all turned round, so 1234 becomes 0x4D2 and 0x0C becomes 12.
    EXPECT_EQ(f.app.SecCaption(rec), "Clump  (1234 bytes @ 0x0C) - [0x10]");
    f.app.Options.DecSize = false;
    f.app.Options.DecOffset = true;
    f.app.Options.DecSecType = true;
    EXPECT_EQ(f.app.SecCaption(rec), "Clump  (0x4D2 bytes @ 12) - [16]");
    rec.SecType = 0x7777;
    EXPECT_EQ(f.app.SecCaption(rec), "UNKNOWN  (0x4D2 bytes @ 12) - [30583]");
}

TEST(IniFile, ReadsLikeTheSettingsFilesDo)
{
    TIniFile ini;
    ini.Parse("; comment\r\n[Options]\r\nDecSize=0\r\ndecsize=1\r\nMax = 300 \r\nBad=12x\r\nHex=0x10\r\n"
              "Path=\"/a b/c\"\r\nnoequals\r\n[options]\r\nLate=1\r\n");
    EXPECT_FALSE(ini.ReadBool("OPTIONS", "DecSize", true)); // first key wins
    EXPECT_EQ(ini.ReadInteger("Options", "Max", 0), 300);
    // A number followed by other text is no number: the result is the default 7, not the leading
    // 12.
    EXPECT_EQ(ini.ReadInteger("Options", "Bad", 7), 7);
    EXPECT_EQ(ini.ReadInteger("Options", "Hex", 7), 16);
    EXPECT_TRUE(ini.ReadBool("Options", "Bad", true));
    EXPECT_EQ(ini.ReadString("Options", "Path", ""), "/a b/c");
    EXPECT_EQ(ini.ReadInteger("Options", "Late", 0), 1); // same section, other case
    // Both [Options] blocks are listed as one section. Repeated keys stay in the list with their
    // own spelling, although reading either gives the first value; the line without an equals sign
    // is left out.
    EXPECT_EQ(ini.ReadSection("Options"), (std::vector<std::string> { "DecSize", "decsize", "Max", "Bad", "Hex", "Path", "Late" }));
}

TEST(IniFile, WritesInOrderAndReplacesInPlace)
{
    TempDir dir;
    TIniFile ini(dir / "s.ini");
    ini.WriteBool("Options", "A", true);
    ini.WriteInteger("Options", "B", 5);
    ini.WriteString("Recent", "file0", "/x");
    // Finds [Options] and A whatever the case, so the value changes where it stands and the first
    // spelling stays in the file.
    ini.WriteString("options", "a", "0");
    ini.EraseSection("Recent");
    ini.WriteString("Recent", "file0", "/y");
    EXPECT_EQ(ini.Text(), "[Options]\r\nA=0\r\nB=5\r\n\r\n[Recent]\r\nfile0=/y\r\n");
    ini.UpdateFile();
    TIniFile back(dir / "s.ini");
    EXPECT_EQ(back.ReadString("Recent", "file0", ""), "/y");
}

TEST(IniFile, IntegersAreRangeCheckedNeverOverflowed)
{
    // The default 7 marks a refused text. Hex may use all 32 bits, so $FFFFFFFF is -1, while
    // decimal must fit the signed range. The longest numbers would overflow even 64 bits:
    // 18446744073709551616 is 2^64 and would wrap to 0 if nothing checked it.
    const std::pair<const char*, long long> cases[] = {
        { "--9223372036854775808", 7 }, { "-9223372036854775808", 7 }, { "18446744073709551616", 7 },
        { "2147483647", 2147483647 }, { "-2147483648", -2147483648LL }, { "2147483648", 7 }, { "-2147483649", 7 },
        { "$FFFFFFFF", -1 }, { "-$1", -1 }, { "0x7FFFFFFF", 0x7FFFFFFF }, { "0x100000000", 7 }, { "+-5", 7 },
        { "-+5", 7 }, { "-", 7 }, { "0x", 7 }, { "$", 7 }, { "+12", 12 }, { "0x-1", 7 },
    };
    for (auto [text, expected] : cases) {
        TIniFile ini;
        ini.Parse(std::string("[O]\nK=") + text + "\n");
        EXPECT_EQ(ini.ReadInteger("O", "K", 7), expected) << text;
    }
}

TEST(Catalogue, BigCatalogueKeepsFirstValueOfRepeatedKeys)
{
    std::string text = "[SectionTypes]\n";
    // The IDs run down from 50000 to 1, so the file is in reverse order and the sort has real
    // work. substr(2) takes off the 0x that catalogue keys may not have.
    for (int i = 0; i < 50000; ++i) text += FormatNum(uint32_t(50000 - i), false).substr(2) + "=T" + std::to_string(i) + "\n";
    text += "10=Second\n"; // a repeated key reads the value of its first line, as every key does
    CatalogueFile c;
    c.Load(text);
    // The repeated key makes an entry of its own, hence 50000 + 1.
    ASSERT_EQ(c.cat.SecTypes.size(), 50001u);
    EXPECT_EQ(c.cat.SecTypeName(1), "T49999");
    EXPECT_EQ(c.cat.SecTypeName(0x10), "T" + std::to_string(50000 - 16));
    // IDs 1 to 15 fill indexes 0 to 14, so the two entries of ID 16 are at 15 and 16, both named
    // T49984.
    EXPECT_EQ(c.cat.SecTypes[16].Name, c.cat.SecTypes[15].Name);
}

TEST(Catalogue, LenientLoadSkipsBadKeysWithAWarningEach)
{
    CatalogueFile c;
    std::string text = "[SectionTypes]\n10=Clump\nzz=Bad\n80000000=Big\n1=Struct\n";
    WriteBytes(c.path, Bytes(text.begin(), text.end()));
    std::vector<std::string> warnings;
    // Given a list for warnings, the load skips a bad key instead of throwing and reads on: Struct
    // stands after both bad keys and is still taken in.
    c.cat.LoadSectionTypes(c.path, warnings);
    EXPECT_EQ(c.Entries(), (Entries { { 1, "Struct" }, { 0x10, "Clump" } }));
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("'zz'"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[1].find("80000000"), std::string::npos) << warnings[1];
}

TEST(Numbers, OneParserForEveryTypedNumber)
{
    // Hex is read as a 32-bit pattern, so 0x80000000 is INT32_MIN, but the same value in decimal,
    // 2147483648, is refused. Leading zeros do not count against the eight hex digits, and blanks
    // are not trimmed.
    const std::pair<const char*, std::optional<int32_t>> cases[] = {
        { "278", 278 }, { "0x116", 278 }, { "$116", 278 }, { "0X116", 278 }, { "x116", 278 }, { "X116", 278 },
        { "0x7FFFFFFF", 0x7FFFFFFF }, { "0x80000000", INT32_MIN }, { "$FFFFFFFF", -1 }, { "$00000000FF", 255 },
        { "-1", -1 }, { "+5", 5 }, { "-$10", -16 }, { "2147483647", 2147483647 }, { "-2147483648", INT32_MIN },
        { "2147483648", std::nullopt }, { "$100000000", std::nullopt }, { "", std::nullopt }, { "0x", std::nullopt },
        { "$", std::nullopt }, { "116h", std::nullopt }, { "1 16", std::nullopt }, { " 1", std::nullopt },
        { "--1", std::nullopt }, { "0x-1", std::nullopt }, { "12a", std::nullopt },
    };
    for (auto [text, expected] : cases) EXPECT_EQ(ParseInt32(text), expected) << '"' << text << '"';
    // Digits alone, as the catalogue keys and the version input are written.
    EXPECT_EQ(ParseHexDigits("1003ffff"), 0x1003FFFFu);
    // Unlike ParseInt32, which turns the top bit into a negative number, this stops at 7FFFFFFF
    // and takes neither prefix nor sign.
    EXPECT_EQ(ParseHexDigits("80000000"), std::nullopt);
    EXPECT_EQ(ParseHexDigits("0x10"), std::nullopt);
    EXPECT_EQ(ParseHexDigits("-1"), std::nullopt);
}

TEST(Numbers, TypedSectionTypeOfTheChooser)
{
    // Surrounding blanks are allowed here, but a type may not be negative. So 0x80000000 and
    // 0xFFFFFFFF, which ParseInt32 accepts as negative numbers, give no value.
    const std::pair<const char*, std::optional<uint32_t>> cases[] = {
        { "0x116", 278 }, { "$116", 278 }, { "0X116", 278 }, { "x116", 278 }, { "278", 278 }, { " 278\t", 278 },
        { "0x7FFFFFFF", 0x7FFFFFFF }, { "0x80000000", std::nullopt }, { "0xFFFFFFFF", std::nullopt },
        { "-1", std::nullopt }, { "2147483648", std::nullopt }, { "4294967295", std::nullopt }, { "", std::nullopt },
        { "0x", std::nullopt }, { "116h", std::nullopt }, { "1 16", std::nullopt }, { "+0", 0 },
    };
    for (auto [text, expected] : cases) EXPECT_EQ(ReadTypedSecType(text), expected) << '"' << text << '"';
}
