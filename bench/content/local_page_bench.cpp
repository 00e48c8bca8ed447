// SPDX-License-Identifier: MIT
// Serving the built-in page and script through the local page server, beside a bare
// Brotli decode of the same stored streams. The server should cost at most 3x the decode;
// each Serve run reports that ratio as the counter "per_decode".
#include <benchmark/benchmark.h>
#include <brotli/decode.h>

#include <ctime>
#include <string>

#include "content/local_page_handler.h"

namespace {

using tavolo::content::AppContext;
using tavolo::content::LocalPageHandler;

const AppContext& context() {
  static const AppContext built = tavolo::content::build_app_context().value();
  return built;
}

// This thread's CPU time: the machine is shared, so wall time would mostly measure others.
double cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// One-shot decode into a buffer of the known size: the floor any server pays.
void decode_once(const tavolo::content::AssetFile& file, std::string& out) {
  size_t size = out.size();
  const auto result = BrotliDecoderDecompress(file.brotli.size(), file.brotli.data(), &size,
                                              reinterpret_cast<uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS) std::abort();
  benchmark::DoNotOptimize(out.data());
}

double seconds_per_decode(const tavolo::content::AssetFile& file) {
  std::string out(4096, '\0');
  constexpr int kRounds = 20000;
  const double start = cpu_seconds();
  for (int i = 0; i < kRounds; ++i) decode_once(file, out);
  return (cpu_seconds() - start) / kRounds;
}

void BM_BrotliDecode(benchmark::State& state, const char* key) {
  const auto* file = context().assets->find(key);
  std::string out(4096, '\0');
  for (auto _ : state) decode_once(*file, out);
}

void BM_Serve(benchmark::State& state, const char* key) {
  const LocalPageHandler handler(context(), "tavolo://localhost");
  const std::string address = std::string(tavolo::content::kLocalBase) + key;
  const double start = cpu_seconds();
  for (auto _ : state) benchmark::DoNotOptimize(handler.respond(address));
  const double per_request = (cpu_seconds() - start) / static_cast<double>(state.iterations());
  state.counters["per_decode"] = per_request / seconds_per_decode(*context().assets->find(key));
}

BENCHMARK_CAPTURE(BM_BrotliDecode, index_html, "/index.html");
BENCHMARK_CAPTURE(BM_Serve, index_html, "/index.html");
BENCHMARK_CAPTURE(BM_BrotliDecode, offline_js, "/offline.js");
BENCHMARK_CAPTURE(BM_Serve, offline_js, "/offline.js");

}  // namespace

BENCHMARK_MAIN();
