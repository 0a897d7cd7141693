/*
 * Checks that form encoding writes a space as "+", path encoding as %20, and that form fields keep
 * their order.
 */
#include "engine/http/UrlEncode.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

TEST(UrlEncode, FormAndPathSegment) {
  EXPECT_EQ(FormEncode("a b+c/d~e.f-g_h"), "a+b%2Bc%2Fd~e.f-g_h");
  EXPECT_EQ(PathSegmentEncode("Map One/../x"), "Map%20One%2F..%2Fx");
  EXPECT_EQ(FormBody({{"b", "2"}, {"a", "1"}}), "b=2&a=1");
  EXPECT_EQ(FormBody({}), "");
}

}  // namespace
}  // namespace engine
