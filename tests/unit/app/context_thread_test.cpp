// SPDX-License-Identifier: MIT
// The record is built on the construction thread and handed to the main thread when that
// thread ends: what arrives is the record as built, and the built-in files it points at can be
// read from the main thread (under ThreadSanitizer this also checks the hand-over).
#include "app/context_thread.h"

#include <gtest/gtest.h>

namespace tavolo::app {
namespace {

TEST(ConstructionThread, HandsTheBuiltRecordToTheCaller) {
  auto from_thread = build_context_on_construction_thread();
  ASSERT_TRUE(from_thread.has_value()) << from_thread.error().message;
  auto here = content::build_app_context();
  ASSERT_TRUE(here.has_value()) << here.error().message;

  EXPECT_EQ(from_thread->product_name, here->product_name);
  EXPECT_EQ(from_thread->version_text, here->version_text);
  EXPECT_EQ(from_thread->identifier, here->identifier);
  EXPECT_EQ(from_thread->content_security_policy, here->content_security_policy);
  ASSERT_NE(from_thread->assets, nullptr);
  EXPECT_EQ(from_thread->assets->get("/index.html"), here->assets->get("/index.html"));
}

}  // namespace
}  // namespace tavolo::app
