// SPDX-License-Identifier: MIT
// Fuzzes the local page server with the built-in record: any request address must get a
// well-formed answer, and a 200 always carries one of the built-in files.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "content/local_page_handler.h"

namespace {

using namespace tavolo::content;

void require(bool condition) {
  if (!condition) std::abort();
}

std::string builtin_asset(const AppContext& context, const char* path) {
  auto body = context.assets->get(path);
  if (!body) std::abort();
  return std::string(*body);
}

struct Builtin {
  AppContext context = build_app_context().value();
  std::string page = builtin_asset(context, "/index.html");
  std::string script = builtin_asset(context, "/offline.js");
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Builtin builtin;
  static const LocalPageHandler handler(builtin.context, "tavolo://localhost");
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // Half of the inputs become paths under our own base, so the lookup is reached often.
  const bool under_base = size > 0 && (data[0] & 1);
  const std::string address =
      under_base ? std::string(kLocalBase).append(input.substr(1)) : std::string(input);

  const PageResponse response = handler.respond(address);
  require(response.status == 200);  // the offline page is always there to fall back to
  require(response.headers.size() >= 2);
  require(response.headers[0].first == "Access-Control-Allow-Origin");
  require(response.headers[1].first == "Content-Type" && response.headers[1].second == response.content_type);
  const bool is_page = response.body == builtin.page;
  require(is_page || response.body == builtin.script);
  require(response.headers.size() == (is_page ? 3u : 2u));
  if (is_page) require(response.headers[2].first == "Content-Security-Policy");
  return 0;
}
