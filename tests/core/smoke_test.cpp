/*
 * Succeeds as soon as App.h compiles and the test program links.
 */
#include "App.h"
#include <gtest/gtest.h>
TEST(Smoke, Builds) { SUCCEED(); }
