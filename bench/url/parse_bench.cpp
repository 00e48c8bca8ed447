// SPDX-License-Identifier: MIT
// Parsing speed over a corpus of realistic addresses: platform pages, query strings,
// IDNA hosts, IPv4/IPv6, local pages, and relative references against a base.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string_view>

#include "url/url.h"

namespace {

using tavolo::url::parse;
using tavolo::url::Url;

// Longer than a line, so it is spelled in two literals outside the list.
constexpr std::string_view kOauthRedirect =
    "https://accounts.example.com/o/oauth2/auth?client_id=123.apps&redirect_uri=https://tavolo.com.br/"
    "cb&scope=openid%20email";

constexpr std::string_view kAbsolute[] = {
    "https://tavolo.com.br/inicio",
    "https://tavolo.com.br/",
    "https://tavolo.com.br/restaurantes/sao-paulo?bairro=pinheiros&pagina=2",
    "https://tavolo.com.br/reservas/8f3a2c1e-77d4-4b8e-9c1a-3e5f0b2d4a6c#detalhes",
    "https://api.tavolo.com.br/v2/mesas?data=2024-05-17&hora=20%3A30&pessoas=4",
    "https://cdn.tavolo.com.br/img/cardapio/prato-do-dia.webp?w=640&h=480&q=80",
    "https://tavolo.com.br/busca?q=comida+japonesa&ordem=avaliacao&raio=5km",
    "https://usuario:senha@tavolo.com.br:8443/painel",
    "https://TAVOLO.COM.BR/Inicio/../Conta/./Perfil",
    "https://tavolo.com.br/login?redirect=https%3A%2F%2Ftavolo.com.br%2Fconta&utm_source=email",
    kOauthRedirect,
    "http://localhost:8080/inicio",
    "http://127.0.0.1:3000/api/status",
    "http://192.168.0.10/",
    "http://0x7f.1/",
    "http://[::1]:8080/health",
    "http://[2001:db8:0:0:1:0:0:1]/x",
    "https://[fe80::1ff:fe23:4567:890a]:443/",
    "https://bücher.de/katalog?seite=3",
    "https://münchen.de/",
    "https://café.com.br/cardápio",
    "https://xn--bcher-kva.de/",
    "https://日本語.jp/メニュー",
    "https://пример.рф/",
    "wss://tempo-real.tavolo.com.br/socket?token=abc123",
    "ws://localhost:9000/",
    "ftp://files.example.com/pub/readme.txt",
    "file:///home/ana/Downloads/relatorio.pdf",
    "file:///C:/Users/Ana/relatorio.pdf",
    "tavolo://localhost/index.html",
    "tavolo://localhost/offline.js",
    "ipc://localhost/plugin%3Awindow%7Ctitle",
    "mailto:contato@tavolo.com.br?subject=Reserva",
    "tel:+55-11-99999-9999",
    "data:text/plain;charset=utf-8,Ol%C3%A1%20mundo",
    "javascript:void(0)",
    "blob:https://tavolo.com.br/7c1e2d3f-4a5b-6c7d-8e9f-0a1b2c3d4e5f",
    "about:blank",
    "  https://tavolo.com.br/inicio  ",
    "https://tavolo.com.br/a b/c\td?x=1 2#frag ment",
};

constexpr std::string_view kBase = "https://tavolo.com.br/restaurantes/sao-paulo/lista?pagina=1";
constexpr std::string_view kRelative[] = {
    "detalhes/42",
    "../rio-de-janeiro",
    "/inicio",
    "?pagina=2",
    "#mapa",
    "//cdn.tavolo.com.br/app.js",
    "./img/logo.svg",
    "../../conta/reservas?status=ativa",
    "",
    "https:outra",
};

size_t corpus_bytes() {
  size_t bytes = 0;
  for (auto input : kAbsolute) bytes += input.size();
  for (auto input : kRelative) bytes += input.size();
  return bytes;
}

void BM_ParseCorpus(benchmark::State& state) {
  const auto base = parse(kBase);
  if (!base) std::abort();
  const size_t bytes = corpus_bytes();
  constexpr size_t count = std::size(kAbsolute) + std::size(kRelative);
  for (auto _ : state) {
    for (auto input : kAbsolute) benchmark::DoNotOptimize(parse(input));
    for (auto input : kRelative) benchmark::DoNotOptimize(parse(input, &*base));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
  state.counters["ns_per_url"] =
      benchmark::Counter(static_cast<double>(count),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ParseCorpus);

void BM_ParseAndSerialise(benchmark::State& state) {
  size_t bytes = 0;
  for (auto input : kAbsolute) bytes += input.size();
  for (auto _ : state) {
    for (auto input : kAbsolute) {
      const auto url = parse(input);
      if (url) benchmark::DoNotOptimize(url->href());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * std::size(kAbsolute)));
}
BENCHMARK(BM_ParseAndSerialise);

void BM_ParseStartAddress(benchmark::State& state) {
  constexpr std::string_view input = "https://tavolo.com.br/inicio";
  for (auto _ : state) benchmark::DoNotOptimize(parse(input));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}
BENCHMARK(BM_ParseStartAddress);

// Linear time: a long path and a long query cost in proportion to their length.
void BM_ParseLongInput(benchmark::State& state) {
  std::string input = "https://tavolo.com.br/";
  const auto n = static_cast<size_t>(state.range(0));
  for (size_t i = 0; i < n; ++i) input += (i % 7 == 0) ? "../" : "ab/";
  // Appended in two steps: GCC 12 reports a false -Wrestrict inside std::string for
  // "literal" + a temporary string at -O3 (GCC bug 105651).
  input.append("?").append(n, 'q');
  for (auto _ : state) benchmark::DoNotOptimize(parse(input));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
  state.SetComplexityN(static_cast<int64_t>(input.size()));
}
BENCHMARK(BM_ParseLongInput)->RangeMultiplier(8)->Range(64, 1 << 15)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
