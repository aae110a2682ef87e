// The section display: labels, states, hex table, entry blocks and the value notations.
#include "InspectFixture.h"

using namespace strandel;
using namespace strandel::test;

TEST(Display, Placeholder) { SUCCEED(); }
