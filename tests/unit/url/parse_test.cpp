// SPDX-License-Identifier: MIT
// The URL parser against the URL Standard's own examples and the start-address cases
// of the application: whole-URL results, relative references, getters, origins, the
// encode sets, and the input clean-up invariants.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "url/url.h"

namespace tavolo::url {
namespace {

struct HrefCase {
  const char* input;
  const char* base;  // nullptr: no base
  const char* href;  // nullptr: parsing fails
};

std::string describe(const HrefCase& c) {
  return std::string("input \"") + c.input + "\"" +
         (c.base ? std::string(" base \"") + c.base + "\"" : std::string());
}

void expect_href(const HrefCase& c) {
  SCOPED_TRACE(describe(c));
  std::optional<Url> base;
  if (c.base != nullptr) {
    base = parse(c.base);
    ASSERT_TRUE(base.has_value()) << "the base itself does not parse";
  }
  const auto url = parse(c.input, base ? &*base : nullptr);
  if (c.href == nullptr) {
    EXPECT_FALSE(url.has_value()) << "parsed as " << url->href();
  } else {
    ASSERT_TRUE(url.has_value()) << "failed, expected " << c.href;
    EXPECT_EQ(url->href(), c.href);
  }
}

TEST(UrlParse, StartAddresses) {
  const HrefCase cases[] = {
      {"https://tavolo.com.br/inicio", nullptr, "https://tavolo.com.br/inicio"},
      {"tavolo://localhost/index.html", nullptr, "tavolo://localhost/index.html"},
      // A host and port without a scheme: the name is taken as the scheme.
      {"localhost:8080", nullptr, "localhost:8080"},
      // A scheme must start with a letter, so an IPv4 address and port is no URL.
      {"127.0.0.1:8080", nullptr, nullptr},
      {"tavolo.com.br", nullptr, nullptr},
      {"", nullptr, nullptr},
      {"   ", nullptr, nullptr},
      {" \t\n https://tavolo.com.br/inicio \r\n ", nullptr, "https://tavolo.com.br/inicio"},
      {"\x01\x1f https://tavolo.com.br/ \x00", nullptr, "https://tavolo.com.br/"},
      {"file:///tmp/a b", nullptr, "file:///tmp/a%20b"},
      {"HTTPS://TAVOLO.COM.BR/Inicio", nullptr, "https://tavolo.com.br/Inicio"},
      {"mailto:ana@tavolo.com.br", nullptr, "mailto:ana@tavolo.com.br"},
      {"javascript:alert(1)", nullptr, "javascript:alert(1)"},
  };
  for (const auto& c : cases) expect_href(c);
}

// The examples in the URL Standard's own text.
TEST(UrlParse, StandardExamples) {
  const HrefCase cases[] = {
      {"https:example.org", nullptr, "https://example.org/"},
      {"https://////example.com///", nullptr, "https://example.com///"},
      {"https://example.com/././foo", nullptr, "https://example.com/foo"},
      {"hello:world", "https://example.com/", "hello:world"},
      {"https:example.org", "https://example.com/", "https://example.com/example.org"},
      {"\\example\\..\\demo/.\\", "https://example.com/", "https://example.com/demo/"},
      {"example", "https://example.com/demo", "https://example.com/example"},
      {"file:///C|/demo", nullptr, "file:///C:/demo"},
      {"..", "file:///C:/demo", "file:///C:/"},
      {"file://loc%61lhost/", nullptr, "file:///"},
      {"https://user:password@example.org/", nullptr, "https://user:password@example.org/"},
      {"https://example.org/foo bar", nullptr, "https://example.org/foo%20bar"},
      {"https://EXAMPLE.com/../x", nullptr, "https://example.com/x"},
      {"https://ex ample.org/", nullptr, nullptr},
      {"example", nullptr, nullptr},
      {"https://example.com:demo", nullptr, nullptr},
      {"http://[www.example.com]/", nullptr, nullptr},
      {"https://example.org//", nullptr, "https://example.org//"},
      {"https://example.com/[]?[]#[]", nullptr, "https://example.com/[]?[]#[]"},
      {"https://example/%?%#%", nullptr, "https://example/%?%#%"},
      {"https://example/%25?%25#%25", nullptr, "https://example/%25?%25#%25"},
  };
  for (const auto& c : cases) expect_href(c);
}

// The reference resolution examples every URL parser is measured against.
TEST(UrlParse, RelativeReferences) {
  const char* base = "http://a/b/c/d;p?q";
  const HrefCase cases[] = {
      {"g:h", base, "g:h"},
      {"g", base, "http://a/b/c/g"},
      {"./g", base, "http://a/b/c/g"},
      {"g/", base, "http://a/b/c/g/"},
      {"/g", base, "http://a/g"},
      {"//g", base, "http://g/"},
      {"?y", base, "http://a/b/c/d;p?y"},
      {"g?y", base, "http://a/b/c/g?y"},
      {"#s", base, "http://a/b/c/d;p?q#s"},
      {"g#s", base, "http://a/b/c/g#s"},
      {"g?y#s", base, "http://a/b/c/g?y#s"},
      {";x", base, "http://a/b/c/;x"},
      {"", base, "http://a/b/c/d;p?q"},
      {".", base, "http://a/b/c/"},
      {"./", base, "http://a/b/c/"},
      {"..", base, "http://a/b/"},
      {"../g", base, "http://a/b/g"},
      {"../..", base, "http://a/"},
      {"../../../g", base, "http://a/g"},
      {"/./g", base, "http://a/g"},
      {"/../g", base, "http://a/g"},
      {"g.", base, "http://a/b/c/g."},
      {"..g", base, "http://a/b/c/..g"},
      {"./g/.", base, "http://a/b/c/g/"},
      {"g/../h", base, "http://a/b/c/h"},
      {"http:g", base, "http://a/b/c/g"},  // same special scheme: still relative
      {"https:g", base, "https://g/"},     // another special scheme: g is the host
      {"\\\\g\\h", base, "http://g/h"},    // backslashes act as slashes in special URLs
      // Non-special bases.
      {"../d", "sc://a/b/c", "sc://a/d"},
      {"d", "sc:/b/c", "sc:/b/d"},
      {"#x", "mailto:ana@tavolo.com.br", "mailto:ana@tavolo.com.br#x"},
      {"x", "mailto:ana@tavolo.com.br", nullptr},  // an opaque path takes only a fragment
      {"?q", "sc:opaque", nullptr},
      // file: bases keep their drive letter and host.
      {"/x", "file:///C:/a/b", "file:///C:/x"},
      {"/D:/x", "file:///C:/a/b", "file:///D:/x"},
      {"D|/x", "file:///C:/a/b", "file:///D:/x"},
      {"D:/x", "file:///C:/a/b", "d:/x"},  // without a slash first, "D" is a scheme
      {"x", "file://host/a/b", "file://host/a/x"},
      {"?q", "file:///a/b?old#f", "file:///a/b?q"},
      {"//other/x", "file:///C:/a", "file://other/x"},
  };
  for (const auto& c : cases) expect_href(c);
}

TEST(UrlParse, DotSegments) {
  const HrefCase cases[] = {
      {"http://a/b/c/%2e%2E/d", nullptr, "http://a/b/d"},
      {"http://a/b/c/.%2e/d", nullptr, "http://a/b/d"},
      {"http://a/b/c/%2E./d", nullptr, "http://a/b/d"},
      {"http://a/b/%2e/c", nullptr, "http://a/b/c"},
      {"http://a/b/c/..", nullptr, "http://a/b/"},
      {"http://a/b/c/.", nullptr, "http://a/b/c/"},
      {"http://a/b/c/%2e%2e?q", nullptr, "http://a/b/?q"},
      {"http://a/../../..", nullptr, "http://a/"},
      {"http://a/b/..%2f", nullptr, "http://a/b/..%2f"},  // not a dot segment
      {"http://a/b/...", nullptr, "http://a/b/..."},
      {"file:///C:/..", nullptr, "file:///C:/"},  // a drive letter is never removed
      {"file:///C|/../x", nullptr, "file:///C:/x"},
      {"sc:/a/../b", nullptr, "sc:/b"},
      // A path that starts with an empty segment keeps "/." so it cannot read as a host.
      {"non-settings:/.//p", nullptr, "non-settings:/.//p"},
      {"non-settings:/a/..//p", nullptr, "non-settings:/.//p"},
  };
  for (const auto& c : cases) expect_href(c);
}

TEST(UrlParse, SchemesAuthorityAndPorts) {
  const HrefCase cases[] = {
      {"http:\\\\a\\b", nullptr, "http://a/b"},
      {"sc:\\a\\b", nullptr, "sc:\\a\\b"},
      {"sc://a\\b/", nullptr, nullptr},  // a backslash is a forbidden host code point
      {"sc:", nullptr, "sc:"},
      {"sc://", nullptr, "sc://"},
      {"sc://x", nullptr, "sc://x"},
      {"sc://EXAMPLE.com/", nullptr, "sc://EXAMPLE.com/"},  // opaque hosts keep their case
      {"sc://ñ/", nullptr, "sc://%C3%B1/"},
      {"sc://a b/", nullptr, nullptr},
      {"a+b-c.d:x", nullptr, "a+b-c.d:x"},
      {"1a:x", nullptr, nullptr},
      {"http://", nullptr, nullptr},
      {"http:///", nullptr, nullptr},
      {"http://a:0080/", nullptr, "http://a/"},
      {"http://a:/", nullptr, "http://a/"},
      {"https://a:80/", nullptr, "https://a:80/"},
      {"http://a:65535/", nullptr, "http://a:65535/"},
      {"http://a:65536/", nullptr, nullptr},
      {"http://a:99999999999999999999/", nullptr, nullptr},
      {"http://a:1x/", nullptr, nullptr},
      {"https://:443/", nullptr, nullptr},
      {"sc://:1/", nullptr, nullptr},
      {"sc://a:/", nullptr, "sc://a/"},
      {"https://@a/", nullptr, "https://a/"},
      {"https://user@/", nullptr, nullptr},
      {"https://a@b@c/", nullptr, "https://a%40b@c/"},
      {"https://us;er:p@ss@a/", nullptr, "https://us%3Ber:p%40ss@a/"},
      {"https://:pw@a/", nullptr, "https://:pw@a/"},
      {"https://user:@a/", nullptr, "https://user@a/"},
  };
  for (const auto& c : cases) expect_href(c);
}

// Which characters each part of a URL percent-encodes.
TEST(UrlParse, PercentEncodeSets) {
  const HrefCase cases[] = {
      {"https://a/ \"<>`{}^|", nullptr, "https://a/%20%22%3C%3E%60%7B%7D%5E|"},
      {"https://a/?' \"<>`{}", nullptr, "https://a/?%27%20%22%3C%3E`{}"},
      {"sc://a/?' \"<>", nullptr, "sc://a/?'%20%22%3C%3E"},  // ' is encoded in special queries only
      {"https://a/#' \"<>`{}", nullptr, "https://a/#'%20%22%3C%3E%60{}"},
      {"https://a/é?é#é", nullptr, "https://a/%C3%A9?%C3%A9#%C3%A9"},
      {"https://a/\x7f?\x7f#\x7f", nullptr, "https://a/%7F?%7F#%7F"},
      {"sc:\x01é\x7f", nullptr, "sc:%01%C3%A9%7F"},
      {"sc:a b", nullptr, "sc:a b"},
      // A space just before the query or fragment of an opaque path is encoded, so the
      // path keeps its last character if they are removed later.
      {"data:text/plain,a b #x", nullptr, "data:text/plain,a b%20#x"},
      {"data:a  ?q", nullptr, "data:a %20?q"},
      {"https://a/\\x", nullptr, "https://a//x"},
      {"sc://a/\\x", nullptr, "sc://a/\\x"},
  };
  for (const auto& c : cases) expect_href(c);
}

// Ill-formed UTF-8 reads as U+FFFD, one per maximal ill-formed subpart.
TEST(UrlParse, IllFormedUtf8) {
  const HrefCase cases[] = {
      {"https://a/\xff", nullptr, "https://a/%EF%BF%BD"},
      {"https://a/\xc3", nullptr, "https://a/%EF%BF%BD"},
      {"https://a/\xe2\x82x", nullptr, "https://a/%EF%BF%BDx"},
      {"https://a/\xf0\x80", nullptr, "https://a/%EF%BF%BD%EF%BF%BD"},
      {"https://a/\xed\xa0\x80", nullptr, "https://a/%EF%BF%BD%EF%BF%BD%EF%BF%BD"},  // a surrogate
      {"https://a/\xc3\t\xa9", nullptr, "https://a/%EF%BF%BD%EF%BF%BD"},             // decoded before tabs go
      {"https://a/?\xc0\xaf", nullptr, "https://a/?%EF%BF%BD%EF%BF%BD"},             // overlong '/'
      {"https://\xff/", nullptr, nullptr},
      {"sc://\xff/", nullptr, "sc://%EF%BF%BD/"},
  };
  for (const auto& c : cases) expect_href(c);
}

TEST(UrlParse, Getters) {
  struct Case {
    const char* input;
    const char* protocol;
    const char* username;
    const char* password;
    const char* host;
    const char* hostname;
    const char* port;
    const char* pathname;
    const char* search;
    const char* hash;
  };
  const Case cases[] = {
      {"https://tavolo.com.br/inicio", "https:", "", "", "tavolo.com.br", "tavolo.com.br", "", "/inicio", "",
       ""},
      {"https://u:p@a:443/x?y#z", "https:", "u", "p", "a", "a", "", "/x", "?y", "#z"},
      {"https://a:8443/", "https:", "", "", "a:8443", "a", "8443", "/", "", ""},
      {"http://[::1]:8080/x", "http:", "", "", "[::1]:8080", "[::1]", "8080", "/x", "", ""},
      {"https://a/?#", "https:", "", "", "a", "a", "", "/", "", ""},  // empty query and fragment
      {"https://a", "https:", "", "", "a", "a", "", "/", "", ""},
      {"localhost:8080", "localhost:", "", "", "", "", "", "8080", "", ""},
      {"file:///tmp/a b", "file:", "", "", "", "", "", "/tmp/a%20b", "", ""},
      {"sc://x", "sc:", "", "", "x", "x", "", "", "", ""},
      {"tavolo://localhost/index.html?a=1#top", "tavolo:", "", "", "localhost", "localhost", "",
       "/index.html", "?a=1", "#top"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const auto url = parse(c.input);
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->protocol(), c.protocol);
    EXPECT_EQ(url->username(), c.username);
    EXPECT_EQ(url->password(), c.password);
    EXPECT_EQ(url->host(), c.host);
    EXPECT_EQ(url->hostname(), c.hostname);
    EXPECT_EQ(url->port(), c.port);
    EXPECT_EQ(url->pathname(), c.pathname);
    EXPECT_EQ(url->search(), c.search);
    EXPECT_EQ(url->hash(), c.hash);
  }
}

TEST(UrlParse, RecordComponents) {
  const auto with_default_port = parse("https://a:443/");
  ASSERT_TRUE(with_default_port.has_value());
  EXPECT_FALSE(with_default_port->port_number().has_value());
  EXPECT_TRUE(with_default_port->is_special());

  const auto opaque = parse("mailto:ana@tavolo.com.br");
  ASSERT_TRUE(opaque.has_value());
  EXPECT_TRUE(opaque->has_opaque_path());
  EXPECT_FALSE(opaque->has_host());
  EXPECT_FALSE(opaque->is_special());

  const auto empty_host = parse("file:///tmp");
  ASSERT_TRUE(empty_host.has_value());
  EXPECT_TRUE(empty_host->has_host());
  EXPECT_EQ(empty_host->serialized_host(), std::optional<std::string>(""));

  const auto with_port = parse("sc://h:7/");
  ASSERT_TRUE(with_port.has_value());
  EXPECT_EQ(with_port->port_number(), std::optional<uint16_t>(7));
}

TEST(UrlParse, Origin) {
  struct Case {
    const char* input;
    const char* origin;
  };
  const Case cases[] = {
      {"https://tavolo.com.br/inicio", "https://tavolo.com.br"},
      {"https://a:443/", "https://a"},
      {"http://a:8080/", "http://a:8080"},
      {"ws://a/", "ws://a"},
      {"wss://a:444/", "wss://a:444"},
      {"ftp://u:p@a/", "ftp://a"},
      {"http://[::1]:8080/", "http://[::1]:8080"},
      {"https://bücher.de/", "https://xn--bcher-kva.de"},
      {"file:///tmp/x", "null"},
      {"tavolo://localhost/index.html", "null"},
      {"data:text/plain,x", "null"},
      {"blob:https://whatwg.org/d0360e2f-caee-469f-9a2f-87d5b0456f6f", "https://whatwg.org"},
      {"blob:http://a:81/x", "http://a:81"},
      {"blob:ws://a/x", "null"},
      {"blob:d0360e2f-caee-469f-9a2f-87d5b0456f6f", "null"},
      {"blob:blob:https://a/", "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const auto url = parse(c.input);
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->origin(), c.origin);
  }
}

const char* const kInvariantInputs[] = {
    "https://tavolo.com.br/inicio?a=1#b",
    "tavolo://localhost/index.html",
    "https://u:p@bücher.de:8443/a/../b?q=é#f",
    "http://[1:0:0:2::3:0]/x",
    "file:///C|/x/./y",
    "localhost:8080",
};

// Tabs and newlines are removed before parsing, wherever they are.
TEST(UrlParse, TabOrNewlineAnywhereChangesNothing) {
  for (std::string input : kInvariantInputs) {
    const auto reference = parse(input);
    ASSERT_TRUE(reference.has_value()) << input;
    for (const char* inserted : {"\t", "\n", "\r", "\r\n\t"}) {
      for (size_t i = 0; i <= input.size(); ++i) {
        if (i < input.size() && (static_cast<unsigned char>(input[i]) & 0xC0) == 0x80)
          continue;  // inside a code point
        SCOPED_TRACE(input + " at " + std::to_string(i));
        const auto url = parse(std::string(input).insert(i, inserted));
        ASSERT_TRUE(url.has_value());
        EXPECT_EQ(url->href(), reference->href());
      }
    }
  }
}

// A serialised URL parses back to itself.
TEST(UrlParse, SerialisationRoundTrips) {
  const char* const extra[] = {"non-settings:/a/..//p",   "data:a  ?q",     "sc://%/",
                               "https://a/%zz",           "http://0x7f.1/", "file://localhost/C|/x",
                               "https://ab--c.bücher.de/"};
  std::vector<std::string> inputs(std::begin(kInvariantInputs), std::end(kInvariantInputs));
  inputs.insert(inputs.end(), std::begin(extra), std::end(extra));
  for (const auto& input : inputs) {
    SCOPED_TRACE(input);
    const auto first = parse(input);
    ASSERT_TRUE(first.has_value());
    const auto second = parse(first->href());
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->href(), first->href());
  }
}

}  // namespace
}  // namespace tavolo::url
