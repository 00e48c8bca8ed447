// SPDX-License-Identifier: MIT
// Hosts: domains through IDNA, IPv4 in all its written forms, IPv6 with its compressed
// serialisation, and opaque hosts. Each row is a whole URL so the host parser is
// reached the way the application reaches it.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "url/url.h"

namespace tavolo::url {
namespace {

struct HostCase {
  std::string input;
  std::optional<std::string> hostname;  // nullopt: parsing fails
};

constexpr std::nullopt_t kFails = std::nullopt;

void expect_hostname(const HostCase& c) {
  SCOPED_TRACE(c.input);
  const auto url = parse(c.input);
  if (!c.hostname) {
    EXPECT_FALSE(url.has_value()) << "parsed as " << url->href();
  } else {
    ASSERT_TRUE(url.has_value()) << "failed, expected host " << *c.hostname;
    EXPECT_EQ(url->hostname(), *c.hostname);
  }
}

TEST(UrlHost, Domains) {
  const HostCase cases[] = {
      {"https://bücher.de/", "xn--bcher-kva.de"},
      {"https://BÜCHER.de/", "xn--bcher-kva.de"},
      {"https://xn--bcher-kva.de/", "xn--bcher-kva.de"},  // Punycode kept
      {"https://XN--BCHER-KVA.de/", "xn--bcher-kva.de"},
      {"https://faß.example/", "xn--fa-hia.example"},  // non-transitional: ß stays ß
      {"https://ｅｘａｍｐｌｅ.com/", "example.com"},  // full-width letters map to ASCII
      {"https://ex\u00ADample.com/", "example.com"},   // a soft hyphen is ignored
      {"http://example%2Ecom/", "example.com"},
      {"http://%41.com/", "a.com"},
      {"http://EXAMPLE.COM./", "example.com."},
      {"http://a_b.example/", "a_b.example"},  // STD3 rules off
      // CheckHyphens and VerifyDnsLength are off: these labels pass, ASCII or not.
      {"https://-x-.com/", "-x-.com"},
      {"https://ab--c.bücher.de/", "ab--c.xn--bcher-kva.de"},
      {"https://-x.bücher.de/", "-x.xn--bcher-kva.de"},
      {"https://a..bücher.de/", "a..xn--bcher-kva.de"},
      {"https://" + std::string(70, 'a') + ".bücher.de/", std::string(70, 'a') + ".xn--bcher-kva.de"},
      // Failures.
      {"https://xn--a.com/", kFails},  // invalid Punycode
      {"https://xn--a.bücher.de/", kFails},
      {"https://\u05D0a.com/", kFails},   // bidi: a right-to-left label with a Latin letter
      {"https://a\u200Db.com/", kFails},  // a joiner outside its allowed context
      {"http://％４１.com/", kFails},     // maps to "%41", and % is forbidden
      {"http://%zz.com/", kFails},
      {"http://a%00b/", kFails},
      {"http://a<b/", kFails},
      {"http://example^example/", kFails},
      {"http://a%7Cb/", kFails},  // '|' after percent-decoding
      {"http://\u0080/", kFails},
      {"http://%C3%28/", kFails},  // ill-formed UTF-8 after decoding
      {"http://./", "."},
      {"http://%2E/", "."},
      {"http://\u3002/", "."},  // the ideographic full stop is a dot
  };
  for (const auto& c : cases) expect_hostname(c);
}

TEST(UrlHost, Ipv4) {
  const HostCase cases[] = {
      {"http://0x7f.1/", "127.0.0.1"},
      {"http://0300.0250.0.1/", "192.168.0.1"},
      {"http://127.0.0.1/", "127.0.0.1"},
      {"http://1.2.3.4./", "1.2.3.4"},
      {"http://4294967295/", "255.255.255.255"},
      {"http://0xffffffff/", "255.255.255.255"},
      {"http://0XFFFFFFFF/", "255.255.255.255"},
      {"http://0/", "0.0.0.0"},
      {"http://0x/", "0.0.0.0"},
      {"http://%30/", "0.0.0.0"},
      {"http://1.2.258/", "1.2.1.2"},
      {"http://1.65536/", "1.1.0.0"},
      {"http://0x000000000000000000000001/", "0.0.0.1"},
      {"http://１２７.0.0.1/", "127.0.0.1"},  // full-width digits become ASCII first
      {"http://foo.1a/", "foo.1a"},           // last label is no number: a domain
      {"http://1.2.3.4.5.foo/", "1.2.3.4.5.foo"},
      {"http://4294967296/", kFails},
      {"http://0x100000000/", kFails},
      {"http://999999999999999999999999/", kFails},
      {"http://256.0.0.1/", kFails},
      {"http://1.2.3.256/", kFails},
      {"http://1.2.65536/", kFails},
      {"http://1.2.3.09/", kFails},
      {"http://foo.09/", kFails},
      {"http://foo.0x/", kFails},
      {"http://foo.0x4/", kFails},
      {"http://1.2.3.4.5/", kFails},
      {"http://0..0x300/", kFails},
      {"http://1.2.3.4../", "1.2.3.4.."},  // the last label is empty: a domain
      // Opaque hosts are never read as numbers.
      {"sc://0x7f.1/", "0x7f.1"},
      {"sc://1.2.3.09/", "1.2.3.09"},
  };
  for (const auto& c : cases) expect_hostname(c);
}

TEST(UrlHost, Ipv6) {
  const HostCase cases[] = {
      {"http://[1:0:0:2::3:0]/", "[1::2:0:0:3:0]"},
      {"http://[0:0:0:0:0:0:0:1]/", "[::1]"},
      {"http://[0:0::1]/", "[::1]"},
      {"http://[1:0:0:0:0:0:0:0]/", "[1::]"},
      {"http://[0:0:0:0:0:0:0:0]/", "[::]"},
      {"http://[::]/", "[::]"},
      {"http://[2001:db8:0:0:1:0:0:1]/", "[2001:db8::1:0:0:1]"},  // the first longest run
      {"http://[2001:DB8:0:0:0:0:2:1]/", "[2001:db8::2:1]"},
      {"http://[1:0:2:3:4:5:6:7]/", "[1:0:2:3:4:5:6:7]"},  // a single zero stays
      {"http://[1:2:3:4:5:6:7:8]/", "[1:2:3:4:5:6:7:8]"},
      {"http://[0001:00:0abc::]/", "[1:0:abc::]"},
      {"http://[::ffff:192.0.2.1]/", "[::ffff:c000:201]"},
      {"http://[::1.2.3.4]/", "[::102:304]"},
      {"sc://[::1]/", "[::1]"},
      {"http://[::1]:80/", "[::1]"},
      {"http://[0:0::1%5D/", kFails},
      {"http://[0:0::%31]/", kFails},
      {"http://[::1/", kFails},
      {"http://[1::2::3]/", kFails},
      {"http://[1:2:3:4:5:6:7:8:9]/", kFails},
      {"http://[1:2:3:4:5:6:7]/", kFails},
      {"http://[1:]/", kFails},
      {"http://[:1]/", kFails},
      {"http://[12345::]/", kFails},
      {"http://[::1.2.3.]/", kFails},
      {"http://[::1.2.3.4x]/", kFails},
      {"http://[::1.2.3]/", kFails},
      {"http://[::01.2.3.4]/", kFails},
      {"http://[::1.2.3.256]/", kFails},
      {"http://[1:2:3:4:5:6:7:1.2.3.4]/", kFails},
      {"http://[::.1.2.3]/", kFails},
      {"http://[g::]/", kFails},
      {"http://[]/", kFails},
      {"http://[/", kFails},
      {"http://]/", kFails},
  };
  for (const auto& c : cases) expect_hostname(c);
}

TEST(UrlHost, FileHosts) {
  const HostCase cases[] = {
      {"file://localhost/etc", ""},  {"file://LOCALHOST/etc", ""},
      {"file://host/share", "host"}, {"file://C:/x", ""},  // a drive letter is the path, not a host
      {"file://C|/x", ""},           {"file://bücher/x", "xn--bcher-kva"},
      {"file://[::1]/x", "[::1]"},   {"file://a b/x", kFails},
  };
  for (const auto& c : cases) expect_hostname(c);
}

}  // namespace
}  // namespace tavolo::url
