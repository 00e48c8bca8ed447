// SPDX-License-Identifier: MIT
// The bus name and object path every copy derives from the application identifier.
#include "single_instance/service_names.h"

#include <gtest/gtest.h>

namespace tavolo::single_instance {
namespace {

TEST(ServiceNames, DerivedFromIdentifier) {
  struct Case {
    const char* identifier;
    const char* bus_name;
    const char* object_path;
  };
  const Case cases[] = {
      {"a.b-c", "a.b-c.SingleInstance", "/a/b_c/SingleInstance"},
      {"br.com.tavolo.app", "br.com.tavolo.app.SingleInstance", "/br/com/tavolo/app/SingleInstance"},
      {"x-y-z.a-b", "x-y-z.a-b.SingleInstance", "/x_y_z/a_b/SingleInstance"},
      {"single", "single.SingleInstance", "/single/SingleInstance"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.identifier);
    const auto names = service_names(c.identifier);
    ASSERT_TRUE(names) << names.error().message;
    EXPECT_EQ(names->bus_name, c.bus_name);
    EXPECT_EQ(names->object_path, c.object_path);
  }
}

TEST(ServiceNames, IdentifiersThatMakeNoValidNameAreRefused) {
  // Empty and doubled labels, a label starting with a digit, a unique-name prefix, and a
  // character D-Bus names do not allow.
  for (const char* identifier : {"", "a..b", "a.1b", ":1.2", "a.b c", "a.b/c"}) {
    SCOPED_TRACE(identifier);
    const auto names = service_names(identifier);
    ASSERT_FALSE(names);
    EXPECT_NE(names.error().message.find(identifier), std::string::npos) << names.error().message;
  }
}

TEST(ServiceNames, ObjectPathStepsInOrder) {
  struct Case {
    const char* bus_name;
    const char* path;
  };
  const Case cases[] = {
      {"a.b-c.SingleInstance", "/a/b_c/SingleInstance"},
      {"", "/"},         // empty: a lone "/" is put in front
      {".a-b", "/a_b"},  // already starts with "/" after step 1
      {"a-.-b", "/a_/_b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bus_name);
    EXPECT_EQ(object_path_for(c.bus_name), c.path);
  }
}

}  // namespace
}  // namespace tavolo::single_instance
