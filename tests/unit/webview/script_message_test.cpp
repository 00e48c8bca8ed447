// SPDX-License-Identifier: MIT
// Script messages as the engine hands them over, made in JavaScriptCore: the call key is read
// from a message of the right shape alone, and the text only when asked.
#include "webview/engine/script_message.h"

#include <gtest/gtest.h>

#include <memory>

#include "base/glib_owners.h"

namespace tavolo::webview::engine {
namespace {

class Messages : public ::testing::Test {
 protected:
  GObjectPtr<JSCValue> value(const char* expression) {
    GObjectPtr<JSCValue> made(jsc_context_evaluate(context_.get(), expression, -1));
    EXPECT_EQ(jsc_context_get_exception(context_.get()), nullptr) << expression;
    return made;
  }
  GObjectPtr<JSCContext> context_{jsc_context_new()};
};

TEST_F(Messages, TheKeyIsReadFromAMessageOfTheRightShapeAlone) {
  struct Case {
    const char* message;
    std::optional<std::string> key;
  };
  const Case cases[] = {
      {"[[107, 101, 121], 'd\\n1\\nc\\n']", "key"},
      {"[[0, 255], '']", std::string("\0\xff", 2)},
      {"[Array(64).fill(120), 'd\\n1\\nc\\n']", std::string(64, 'x')},
      {"[Array(65).fill(120), 'd\\n1\\nc\\n']", std::nullopt},  // longer than any key
      {"[[], 'd\\n1\\nc\\n']", std::nullopt},
      {"'key\\nd\\n1\\nc\\n'", std::nullopt},  // the text form pages once posted
      {"'x'.repeat(1 << 20)", std::nullopt},
      {"[[107]]", std::nullopt},
      {"[[107], 'text', 'more']", std::nullopt},
      {"[[256], 'text']", std::nullopt},
      {"[[-1], 'text']", std::nullopt},
      {"[[107.5], 'text']", std::nullopt},
      {"[['107'], 'text']", std::nullopt},
      {"[[NaN], 'text']", std::nullopt},
      {"[{length: 1, 0: 107}, 'text']", std::nullopt},
      {"[[107, , 101], 'text']", std::nullopt},
      {"({0: [107], 1: 'text', length: 2})", std::nullopt},
      {"new Uint8Array([107])", std::nullopt},
      {"null", std::nullopt},
      {"42", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(message_call_key(value(c.message).get()), c.key);
  }
}

TEST_F(Messages, TheTextIsConvertedOnlyWhenAsked) {
  auto message = value("[[107], 'd\\n1\\nplugin%3Aapp%7Cname\\n']");
  const auto read = message_text_reader(message.get());
  message.reset();  // the reader holds what it needs
  EXPECT_EQ(read(), "d\n1\nplugin%3Aapp%7Cname\n");
  EXPECT_EQ(message_text_reader(value("[[107], 12]").get())(), "");
}

}  // namespace
}  // namespace tavolo::webview::engine
