// img and ARCHIVE:ENTRY from the command line: an archive made, listed, read and written through, and its
// entries extracted, renamed, deleted and compacted.
#include "CliRun.h"
#include "FileUtil.h"
#include "Img.h"
#include "ScriptedUi.h"

#include <gmock/gmock.h>

using namespace strandel;
using namespace strandel::test;
using testing::HasSubstr;

TEST(CliImg, AnArchiveMadeListedAndWorkedInside)
{
    TempDir tmp;
    const std::string lamp = CorpusDir() + "/gtasa_lamppost1.dff", hydrant = CorpusDir() + "/gtasa_fire_hydrant.dff";
    const std::string img = tmp / "models.img";
    CliResult r = Cli({ "img", "add", img, lamp, hydrant });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "gtasa_lamppost1.dff: added\ngtasa_fire_hydrant.dff: added\n");
    r = Cli({ "img", "list", img });
    EXPECT_EQ(r.status, 0);
    EXPECT_THAT(r.out, testing::StartsWith("gtasa_lamppost1.dff\tdff\t"));
    EXPECT_THAT(
        Cli({ "img", "list", img, "--json" }).out, HasSubstr("{\"name\":\"gtasa_fire_hydrant.dff\",\"type\":\"dff\""));

    // An entry is read and written as a file is: ARCHIVE:ENTRY.
    const std::string inside = img + ":gtasa_lamppost1.dff";
    EXPECT_EQ(Cli({ "tree", inside }).out, Cli({ "tree", lamp }).out);
    r = Cli({ "repair", inside, "--fix", "strip", "--strip", "2dfx", "--in-place" });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Cli({ "find", inside, "0x253F2F8" }).out, "");
    EXPECT_EQ(Cli({ "diff", lamp, inside }).status, 1);
    r = Cli({ "save", lamp, img + ":copy.dff" });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Cli({ "diff", lamp, img + ":copy.dff" }).status, 0);

    // Extracted, a file is what went in
    std::filesystem::create_directories(tmp / "out");
    r = Cli({ "img", "extract", img, "gtasa_fire_hydrant.dff", "-o", tmp / "out" });
    EXPECT_EQ(r.status, 0) << r.err;
    // (without the zeros the file ends with, which the archive cannot tell from its padding).
    Bytes want = ReadBytes(hydrant);
    want.resize(ContainedLength(want));
    EXPECT_EQ(ReadBytes(tmp / "out/gtasa_fire_hydrant.dff"), want);

    EXPECT_EQ(Cli({ "img", "rename", img, "copy.dff", "lamp2.dff" }).status, 0);
    EXPECT_EQ(Cli({ "img", "delete", img, "gtasa_fire_hydrant.dff" }).status, 0);
    const uint64_t before = OpenImg(img).ImgSize;
    r = Cli({ "img", "rebuild", img });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_LT(OpenImg(img).ImgSize, before);
    EXPECT_EQ(Cli({ "diff", lamp, img + ":lamp2.dff" }).status, 0);

    // Refusals name what is wrong.
    r = Cli({ "img", "rename", img, "lamp2.dff", "a/b.dff" });
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("holds a character the games do not read"));
    r = Cli({ "tree", img + ":missing.dff" });
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("the archive holds no entry 'missing.dff'"));
    WriteBytes(tmp / "iv.img", Bytes { 0x52, 0x2A, 0x4E, 0xA9, 3, 0, 0, 0 });
    r = Cli({ "img", "list", tmp / "iv.img" });
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("version 3 archive"));
}
