// repair and transplant from the command line: files and folders, dry runs, where results go, and the
// usage errors.
#include "CliRun.h"
#include "FileUtil.h"
#include "ScriptedUi.h"

#include <gmock/gmock.h>

#include <filesystem>

using namespace strandel;
using namespace strandel::test;
using testing::HasSubstr;

// Drives repair and transplant through Cli on copies of corpus models and reads the results back
// from disk or through check and diff. Status 0 means the work was done or nothing needed doing, 1
// that some part could not be done, and 2 that the command line was refused. The steps within a
// test build on each other: a later command works on the file an earlier one wrote.
TEST(CliRepair, RepairsAFolderInPlaceAndSaysEachChange)
{
    TempDir tmp;
    std::filesystem::create_directories(tmp / "models");
    const Bytes large = ReadBytes(CorpusDir() + "/rwio2_large-input.dff");
    const Bytes lamp = ReadBytes(CorpusDir() + "/gtasa_lamppost1.dff");
    WriteBytes(tmp / "models/large.dff", large);
    WriteBytes(tmp / "models/lamp.dff", lamp);

    // A dry run says what would change and writes nothing.
    CliResult r = Cli({ "repair", tmp / "models", "--fix", "bin-mesh,bounds", "--dry-run" });
    // Pending changes do not make a dry run fail: one of the two files would change, and the
    // status is still 0.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("large.dff: bin-mesh: Clump > Geometry List > Geometry (index 8): Bin Mesh PLG added"));
    EXPECT_THAT(r.out, HasSubstr("lamp.dff: unchanged\n"));
    EXPECT_THAT(r.out, HasSubstr("1 would be repaired, 1 unchanged, 0 failed\n"));
    EXPECT_EQ(ReadBytes(tmp / "models/large.dff"), large);

    // Only bin-mesh is asked for here. The section it adds makes large.dff longer, and check must
    // then have no bin-mesh finding left to report.
    r = Cli({ "repair", tmp / "models", "--fix", "bin-mesh", "--in-place" });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("large.dff: repaired\n"));
    EXPECT_EQ(ReadBytes(tmp / "models/lamp.dff"), lamp); // an unchanged file is not written
    EXPECT_GT(ReadBytes(tmp / "models/large.dff").size(), large.size());
    EXPECT_EQ(Cli({ "check", tmp / "models/large.dff" }).out.find("geometry.bin-mesh"), std::string::npos);
    // A repair run on its own result finds nothing to do, so repeating it is harmless.
    r = Cli({ "repair", tmp / "models/large.dff", "--fix", "bin-mesh", "--in-place" });
    EXPECT_EQ(r.status, 0);
    EXPECT_THAT(r.out, HasSubstr("large.dff: unchanged\n"));

    // One file to another; the strip repair with its types.
    r = Cli({ "repair", tmp / "models/lamp.dff", "--fix", "strip", "--strip", "2dfx,night-colours", "-o", tmp / "bare.dff" });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("lamp.dff: strip: Clump > Geometry List > Geometry > Extension > 2d Effect (index"));
    EXPECT_THAT(r.out, HasSubstr("lamp.dff: repaired to "));
    // For diff, status 1 means the two files differ, which shows that sections really were taken
    // out.
    EXPECT_EQ(Cli({ "diff", tmp / "models/lamp.dff", tmp / "bare.dff" }).status, 1);

    // What a repair cannot do makes the status 1.
    WriteBytes(tmp / "monkey.dff", ReadBytes(CorpusDir() + "/rwio2_monkey.dff"));
    // The status already tells of the failed repair in a dry run, before any file is at stake.
    r = Cli({ "repair", tmp / "monkey.dff", "--fix", "bin-mesh", "--dry-run" });
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.out, HasSubstr("bin-mesh: not repaired: Clump > Geometry List > Geometry (index 8): it has no material list"));
}

TEST(CliRepair, UsageErrors)
{
    TempDir tmp;
    WriteBytes(tmp / "m.dff", ReadBytes(CorpusDir() + "/gtasa_lamppost1.dff"));
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    // The first case names no destination at all. The next three pass --dry-run, which needs none,
    // so the error they get is about the repair or its types and not about a missing -o.
    const Case cases[] = {
        { { "--fix", "bin-mesh" }, "-o OUT or --in-place" },
        { { "--fix", "wheels", "--dry-run" }, "'wheels' is no repair" },
        { { "--fix", "strip", "--dry-run" }, "needs --strip" },
        { { "--fix", "strip", "--strip", "nothing", "--dry-run" }, "'nothing' is no section type" },
        { { "--fix", "names", "-o", tmp / "x.dff", "--in-place" }, "exclude each other" },
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = { "repair", tmp / "m.dff" };
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliResult r = Cli(args);
        EXPECT_EQ(r.status, 2) << c.says;
        EXPECT_THAT(r.err, HasSubstr(c.says));
    }
    // A whole folder cannot go to the single file named by -o.
    EXPECT_EQ(Cli({ "repair", tmp.Path(), "--fix", "names", "-o", tmp / "x.dff" }).status, 2);
}

// Strips two kinds of section from the lamppost and copies them back from the original. The first
// file named is the source, the second the one that receives the sections.
TEST(CliRepair, TransplantCarriesSectionsBack)
{
    TempDir tmp;
    const std::string lamp = CorpusDir() + "/gtasa_lamppost1.dff";
    // Everything below reads bare.dff, so the test stops here if it was not made.
    ASSERT_EQ(Cli({ "repair", lamp, "--fix", "strip", "--strip", "2dfx,night-colours", "-o", tmp / "bare.dff" }).status, 0);
    CliResult r = Cli({ "transplant", lamp, tmp / "bare.dff", "--types", "2dfx,night-colours", "-o", tmp / "back.dff" });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("copied 2d Effect from Clump > Geometry List > Geometry > Extension (index"));
    EXPECT_EQ(Cli({ "diff", lamp, tmp / "back.dff" }).status, 0);
    // Equal bytes ask more than a diff without findings: the sections must return to their old
    // places with their old contents.
    EXPECT_EQ(ReadBytes(tmp / "back.dff"), ReadBytes(lamp));

    // Night colours for another vertex count stay behind: status 1, the file written with what fitted.
    r = Cli({ "transplant", CorpusDir() + "/gtasa_fire_hydrant.dff", lamp, "--types", "night-colours", "-o", tmp / "x.dff" });
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.out, HasSubstr("not copied: "));
    // An unknown type is a usage error, status 2, unlike a known type that does not fit its
    // target.
    EXPECT_EQ(Cli({ "transplant", lamp, tmp / "bare.dff", "--types", "wheels", "-o", tmp / "y.dff" }).status, 2);
}
