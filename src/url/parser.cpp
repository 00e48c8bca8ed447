// SPDX-License-Identifier: MIT
// The URL Standard's "basic URL parser" (with an optional base, without a state
// override), one state per case of the switch, steps numbered as the standard numbers
// them. Works on the UTF-8 bytes of the prepared input: every byte >= 0x80 is part of a
// well-formed code point, and both the states' decisions and the encode sets treat all
// of them alike, so byte steps give the same result as code point steps.
#include <cstddef>

#include "url/code_points.h"
#include "url/host.h"
#include "url/input_text.h"
#include "url/scheme_defaults.h"
#include "url/url.h"

namespace tavolo::url {
namespace {

enum class State {
  SchemeStart,
  Scheme,
  NoScheme,
  SpecialRelativeOrAuthority,
  PathOrAuthority,
  Relative,
  RelativeSlash,
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  Authority,
  Host,
  Port,
  File,
  FileSlash,
  FileHost,
  PathStart,
  Path,
  OpaquePath,
  Query,
  Fragment,
};

constexpr int kEof = -1;

// Two code points: an ASCII alpha, then ':' or '|'.
bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
  return is_windows_drive_letter(s) && s[1] == ':';
}

bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char third = s[2];
  return third == '/' || third == '\\' || third == '?' || third == '#';
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

bool is_single_dot_segment(std::string_view s) { return s == "." || equals_ignoring_ascii_case(s, "%2e"); }

bool is_double_dot_segment(std::string_view s) {
  return s == ".." || equals_ignoring_ascii_case(s, ".%2e") || equals_ignoring_ascii_case(s, "%2e.") ||
         equals_ignoring_ascii_case(s, "%2e%2e");
}

}  // namespace

class Parser {
 public:
  Parser(std::string_view input, const Url* base) : input_(input), base_(base) {}
  std::optional<Url> run();

 private:
  int at(std::ptrdiff_t i) const {
    return (i >= 0 && static_cast<size_t>(i) < input_.size())
               ? static_cast<unsigned char>(input_[static_cast<size_t>(i)])
               : kEof;
  }
  // The text after the pointer.
  std::string_view remaining() const {
    const auto next = static_cast<size_t>(pointer_ + 1);
    return next <= input_.size() ? input_.substr(next) : std::string_view();
  }
  // The text from the pointer on.
  std::string_view from_pointer() const {
    const auto here = static_cast<size_t>(pointer_);
    return here <= input_.size() ? input_.substr(here) : std::string_view();
  }
  bool url_special() const { return special_; }
  void set_scheme(std::string scheme) {
    url_.scheme_ = std::move(scheme);
    special_ = is_special_scheme(url_.scheme_);
  }
  void copy_authority_from_base() {
    url_.username_ = base_->username_;
    url_.password_ = base_->password_;
    url_.host_ = base_->host_;
    url_.port_ = base_->port_;
  }
  // URL Standard, "shorten a URL's path".
  void shorten_path() {
    // 2. A file: URL whose only segment is a normalized drive letter keeps it.
    if (url_.scheme_ == "file" && url_.path_.size() == 1 && is_normalized_windows_drive_letter(url_.path_[0]))
      return;
    // 3. Remove url's path's last item, if any.
    if (!url_.path_.empty()) url_.path_.pop_back();
  }
  bool step(int c);

  std::string_view input_;
  const Url* base_;
  Url url_;
  bool special_ = false;
  State state_ = State::SchemeStart;
  std::string buffer_;
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
  std::ptrdiff_t pointer_ = 0;
};

std::optional<Url> Parser::run() {
  // Keep running the state machine; the EOF code point is visited once, as the
  // standard's pointer reaches it.
  for (;;) {
    if (!step(at(pointer_))) return std::nullopt;
    if (static_cast<size_t>(pointer_) >= input_.size() && pointer_ >= 0) break;
    ++pointer_;
  }
  return std::move(url_);
}

// One run of the state machine for code point (here: byte) `c`. False is failure.
bool Parser::step(int c) {
  switch (state_) {
    case State::SchemeStart:
      // 1. If c is an ASCII alpha, append c, lowercased, to buffer, and set state to scheme state.
      if (is_ascii_alpha(c)) {
        buffer_ += ascii_lower(static_cast<char>(c));
        state_ = State::Scheme;
      } else {
        // 2. Otherwise, set state to no scheme state and decrease pointer by 1.
        state_ = State::NoScheme;
        --pointer_;
      }
      return true;

    case State::Scheme:
      // 1. If c is an ASCII alphanumeric, U+002B (+), U+002D (-), or U+002E (.), append it lowercased.
      if (is_ascii_alphanumeric(c) || c == '+' || c == '-' || c == '.') {
        buffer_ += ascii_lower(static_cast<char>(c));
      } else if (c == ':') {
        // 2. Otherwise, if c is U+003A (:): the buffer is the scheme.
        set_scheme(std::move(buffer_));
        buffer_.clear();
        if (url_.scheme_ == "file") {
          state_ = State::File;
        } else if (url_special() && base_ != nullptr && base_->scheme_ == url_.scheme_) {
          state_ = State::SpecialRelativeOrAuthority;
        } else if (url_special()) {
          state_ = State::SpecialAuthoritySlashes;
        } else if (remaining().starts_with('/')) {
          state_ = State::PathOrAuthority;
          ++pointer_;
        } else {
          // An opaque path: url's path becomes the empty string.
          url_.opaque_path_ = true;
          url_.path_.assign(1, std::string());
          state_ = State::OpaquePath;
        }
      } else {
        // 3. Otherwise: buffer to the empty string, no scheme state, start over.
        buffer_.clear();
        state_ = State::NoScheme;
        pointer_ = -1;
      }
      return true;

    case State::NoScheme:
      // 1. If base is null, or base has an opaque path and c is not U+0023 (#): failure.
      if (base_ == nullptr || (base_->opaque_path_ && c != '#')) return false;
      if (base_->opaque_path_ && c == '#') {
        // 2. Take base's scheme, path and query; the fragment starts empty.
        set_scheme(base_->scheme_);
        url_.path_ = base_->path_;
        url_.opaque_path_ = true;
        url_.query_ = base_->query_;
        url_.fragment_ = std::string();
        state_ = State::Fragment;
      } else if (base_->scheme_ != "file") {
        // 3. Otherwise, if base's scheme is not "file": relative state, decrease pointer by 1.
        state_ = State::Relative;
        --pointer_;
      } else {
        // 4. Otherwise, file state, decrease pointer by 1.
        state_ = State::File;
        --pointer_;
      }
      return true;

    case State::SpecialRelativeOrAuthority:
      if (c == '/' && remaining().starts_with('/')) {
        state_ = State::SpecialAuthorityIgnoreSlashes;
        ++pointer_;
      } else {
        state_ = State::Relative;
        --pointer_;
      }
      return true;

    case State::PathOrAuthority:
      if (c == '/') {
        state_ = State::Authority;
      } else {
        state_ = State::Path;
        --pointer_;
      }
      return true;

    case State::Relative:
      // 1-2. url's scheme is base's scheme.
      set_scheme(base_->scheme_);
      if (c == '/' || (url_special() && c == '\\')) {
        // 3. A backslash in a special URL acts as a slash.
        state_ = State::RelativeSlash;
      } else {
        // 4. Take base's authority, path and query.
        copy_authority_from_base();
        url_.path_ = base_->path_;
        url_.query_ = base_->query_;
        if (c == '?') {
          url_.query_ = std::string();
          state_ = State::Query;
        } else if (c == '#') {
          url_.fragment_ = std::string();
          state_ = State::Fragment;
        } else if (c != kEof) {
          url_.query_.reset();
          shorten_path();
          state_ = State::Path;
          --pointer_;
        }
      }
      return true;

    case State::RelativeSlash:
      if (url_special() && (c == '/' || c == '\\')) {
        state_ = State::SpecialAuthorityIgnoreSlashes;
      } else if (c == '/') {
        state_ = State::Authority;
      } else {
        copy_authority_from_base();
        state_ = State::Path;
        --pointer_;
      }
      return true;

    case State::SpecialAuthoritySlashes:
      if (c == '/' && remaining().starts_with('/')) {
        state_ = State::SpecialAuthorityIgnoreSlashes;
        ++pointer_;
      } else {
        state_ = State::SpecialAuthorityIgnoreSlashes;
        --pointer_;
      }
      return true;

    case State::SpecialAuthorityIgnoreSlashes:
      // 1. If c is neither '/' nor '\': authority state, decrease pointer by 1. 2. Otherwise ignore c.
      if (c != '/' && c != '\\') {
        state_ = State::Authority;
        --pointer_;
      }
      return true;

    case State::Authority:
      if (c == '@') {
        // 1.2. A second '@' means the first belonged to the credentials.
        if (at_sign_seen_) buffer_.insert(0, "%40");
        at_sign_seen_ = true;
        // 1.4. Split the buffer at its first ':' into username and password, percent-encoded.
        for (char ch : buffer_) {
          if (ch == ':' && !password_token_seen_) {
            password_token_seen_ = true;
            continue;
          }
          percent_encode_append(password_token_seen_ ? url_.password_ : url_.username_, ch,
                                EncodeSet::Userinfo);
        }
        buffer_.clear();
      } else if (c == kEof || c == '/' || c == '?' || c == '#' || (url_special() && c == '\\')) {
        // 2.1. Credentials without a host fail.
        if (at_sign_seen_ && buffer_.empty()) return false;
        // 2.2. Go back to the start of the host and read it again in the host state.
        pointer_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
        buffer_.clear();
        state_ = State::Host;
      } else {
        buffer_ += static_cast<char>(c);
      }
      return true;

    case State::Host:
      if (c == ':' && !inside_brackets_) {
        // 2.1. If buffer is the empty string, host-missing validation error, return failure.
        if (buffer_.empty()) return false;
        // 2.3-2.4. Host parse buffer with isOpaque set to url is not special.
        auto host = parse_host(buffer_, !url_special());
        if (!host) return false;
        url_.host_ = std::move(host);
        buffer_.clear();
        state_ = State::Port;
      } else if (c == kEof || c == '/' || c == '?' || c == '#' || (url_special() && c == '\\')) {
        --pointer_;
        // 3.1. A special URL needs a host.
        if (url_special() && buffer_.empty()) return false;
        // 3.3-3.4. Host parse buffer (an empty one gives the empty host of a non-special URL).
        auto host =
            buffer_.empty() ? std::optional<std::string>(std::string()) : parse_host(buffer_, !url_special());
        if (!host) return false;
        url_.host_ = std::move(host);
        buffer_.clear();
        state_ = State::PathStart;
      } else {
        if (c == '[') inside_brackets_ = true;
        if (c == ']') inside_brackets_ = false;
        buffer_ += static_cast<char>(c);
      }
      return true;

    case State::Port:
      if (is_ascii_digit(c)) {
        buffer_ += static_cast<char>(c);
      } else if (c == kEof || c == '/' || c == '?' || c == '#' || (url_special() && c == '\\')) {
        if (!buffer_.empty()) {
          // 2.1.1. The decimal number buffer represents, leading zeros ignored.
          uint32_t port = 0;
          for (char digit : buffer_) {
            port = port * 10 + static_cast<uint32_t>(digit - '0');
            // 2.1.2. If port is greater than 2^16 - 1, port-out-of-range, return failure.
            if (port > 65535) return false;
          }
          // 2.1.3. The scheme's default port is stored as no port.
          const auto default_port = default_port_for(url_.scheme_);
          if (default_port && *default_port == port) {
            url_.port_.reset();
          } else {
            url_.port_ = static_cast<uint16_t>(port);
          }
          buffer_.clear();
        }
        state_ = State::PathStart;
        --pointer_;
      } else {
        // 3. Otherwise, port-invalid validation error, return failure.
        return false;
      }
      return true;

    case State::File:
      // 1-2. url's scheme is "file" and its host the empty string.
      set_scheme("file");
      url_.host_ = std::string();
      if (c == '/' || c == '\\') {
        state_ = State::FileSlash;
      } else if (base_ != nullptr && base_->scheme_ == "file") {
        // 4.1. Take base's host, path and query.
        url_.host_ = base_->host_;
        url_.path_ = base_->path_;
        url_.query_ = base_->query_;
        if (c == '?') {
          url_.query_ = std::string();
          state_ = State::Query;
        } else if (c == '#') {
          url_.fragment_ = std::string();
          state_ = State::Fragment;
        } else if (c != kEof) {
          url_.query_.reset();
          // 4.4.2-3. A drive letter starts a path of its own.
          if (!starts_with_windows_drive_letter(from_pointer())) {
            shorten_path();
          } else {
            url_.path_.clear();
          }
          state_ = State::Path;
          --pointer_;
        }
      } else {
        state_ = State::Path;
        --pointer_;
      }
      return true;

    case State::FileSlash:
      if (c == '/' || c == '\\') {
        state_ = State::FileHost;
      } else {
        if (base_ != nullptr && base_->scheme_ == "file") {
          // 2.1.1. Set url's host to base's host.
          url_.host_ = base_->host_;
          // 2.1.2. Keep base's drive letter unless the input brings its own.
          if (!starts_with_windows_drive_letter(from_pointer()) && !base_->path_.empty() &&
              is_normalized_windows_drive_letter(base_->path_[0])) {
            url_.path_.push_back(base_->path_[0]);
          }
        }
        state_ = State::Path;
        --pointer_;
      }
      return true;

    case State::FileHost:
      if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
        --pointer_;
        if (is_windows_drive_letter(buffer_)) {
          // 1.1. A drive letter is not a host: the path state takes the buffer as it is.
          state_ = State::Path;
        } else if (buffer_.empty()) {
          // 1.2. Set url's host to the empty string.
          url_.host_ = std::string();
          state_ = State::PathStart;
        } else {
          // 1.3. Host parse buffer; "localhost" becomes the empty host.
          auto host = parse_host(buffer_, false);
          if (!host) return false;
          if (*host == "localhost") host->clear();
          url_.host_ = std::move(host);
          buffer_.clear();
          state_ = State::PathStart;
        }
      } else {
        buffer_ += static_cast<char>(c);
      }
      return true;

    case State::PathStart:
      if (url_special()) {
        // 1. Path state; a slash or backslash here is the path's first separator.
        state_ = State::Path;
        if (c != '/' && c != '\\') --pointer_;
      } else if (c == '?') {
        url_.query_ = std::string();
        state_ = State::Query;
      } else if (c == '#') {
        url_.fragment_ = std::string();
        state_ = State::Fragment;
      } else if (c != kEof) {
        state_ = State::Path;
        if (c != '/') --pointer_;
      }
      return true;

    case State::Path: {
      const bool slash = c == '/' || (url_special() && c == '\\');
      if (c == kEof || slash || c == '?' || c == '#') {
        if (is_double_dot_segment(buffer_)) {
          // 1.2. ".." removes the last segment; at the end it leaves an empty one.
          shorten_path();
          if (!slash) url_.path_.emplace_back();
        } else if (is_single_dot_segment(buffer_) && !slash) {
          // 1.3. "." at the end leaves an empty segment.
          url_.path_.emplace_back();
        } else if (!is_single_dot_segment(buffer_)) {
          // 1.4.1. The first segment of a file: path normalises a drive letter's '|' to ':'.
          if (url_.scheme_ == "file" && url_.path_.empty() && is_windows_drive_letter(buffer_))
            buffer_[1] = ':';
          // 1.4.2. Append buffer to url's path.
          url_.path_.push_back(std::move(buffer_));
        }
        buffer_.clear();
        if (c == '?') {
          url_.query_ = std::string();
          state_ = State::Query;
        } else if (c == '#') {
          url_.fragment_ = std::string();
          state_ = State::Fragment;
        }
      } else {
        // 2.3. UTF-8 percent-encode c using the path percent-encode set and append it to buffer.
        percent_encode_append(buffer_, static_cast<char>(c), EncodeSet::Path);
      }
      return true;
    }

    case State::OpaquePath:
      if (c == '?') {
        url_.query_ = std::string();
        state_ = State::Query;
      } else if (c == '#') {
        url_.fragment_ = std::string();
        state_ = State::Fragment;
      } else if (c == ' ') {
        // A space just before the query or fragment is encoded, so that the path
        // keeps its end when they are later removed.
        const std::string_view rest = remaining();
        url_.path_[0] += (rest.starts_with('?') || rest.starts_with('#')) ? "%20" : " ";
      } else if (c != kEof) {
        percent_encode_append(url_.path_[0], static_cast<char>(c), EncodeSet::C0Control);
      }
      return true;

    case State::Query:
      // The query is encoded as it is read: the encode sets work per code point, so
      // this equals collecting a buffer and encoding it at '#' or the end.
      if (c == '#') {
        url_.fragment_ = std::string();
        state_ = State::Fragment;
      } else if (c != kEof) {
        // Every way into this state sets the query first.
        // NOLINTNEXTLINE(bugprone-unchecked-optional-access)
        percent_encode_append(*url_.query_, static_cast<char>(c),
                              url_special() ? EncodeSet::SpecialQuery : EncodeSet::Query);
      }
      return true;

    case State::Fragment:
      // Every way into this state sets the fragment first.
      // NOLINTNEXTLINE(bugprone-unchecked-optional-access)
      if (c != kEof) percent_encode_append(*url_.fragment_, static_cast<char>(c), EncodeSet::Fragment);
      return true;
  }
  return false;
}

std::optional<Url> parse(std::string_view input, const Url* base) {
  std::string storage;
  return Parser(prepare_input(input, storage), base).run();
}

}  // namespace tavolo::url
