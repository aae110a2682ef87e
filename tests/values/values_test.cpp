// Value texts checked against their fields, rows found by name, and edits written as steps.
#include "DecodeFixture.h"
#include "Values.h"

#include <gtest/gtest.h>

namespace strandel::test {
namespace {

TEST(Values, FieldNamesDropBlanksBracketsAndColon)
{
    EXPECT_EQ(FieldName("   Color RGBA:"), "Color RGBA");
    EXPECT_EQ(FieldName("[Frame 2 of 5]"), "Frame 2 of 5");
}

} // namespace
} // namespace strandel::test
