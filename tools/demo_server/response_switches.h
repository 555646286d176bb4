// Per-request behaviour switches of the demo server: how a response is bent
// to imitate a faulty, slow or unusual product server. This comment and the
// server's --help (kSwitchHelp) list every switch.
//
// A switch list is comma-separated: "status=404", "cut=100,chunked=1". It is
// given
//  - in a rule for a path: `--rule 'PATH=LIST'` at start, or
//    GET /__control/rule?path=PATH&switches=LIST while the server runs (an
//    empty LIST drops the rule, /__control/clear drops every rule);
//  - per request in the query string: GET /file?cut=100&nolength=1 (not the
//    rule-only switches). Query switches win over the rule's.
// A rule's PATH is an exact path ("/vrk/azq.txt"), a prefix ending in '*'
// ("/vrk/shuju/*"), or "*" for every path. One rule applies to a request: the
// exact one, else the longest matching prefix.
//
//   status=N        answer with status N (100-599) and an HTML error page
//   body=TEXT       send TEXT (percent-decoded; may hold commas) instead of
//                   the file; the path need not exist
//   from=PATH       send the site's file at PATH (percent-decoded) instead
//                   of the one asked for, as if it had been asked for: a
//                   changed copy of a product file, another list
//   cut=N           close the connection after N body bytes; the announced
//                   length stays the whole one
//   reset=N         reset the connection (TCP RST) after N body bytes
//   nolength=1      no Content-Length: the body ends when the connection closes
//   chunked=1       send the body in chunks; with cut or reset the last,
//                   empty chunk never comes
//   norange=1       ignore Range: answer 200 with the whole body
//   range416=1      answer a request that has a Range header with 416 and
//                   "Content-Range: bytes */SIZE"; other requests are served
//   headerdelay=MS  wait MS ms before sending the status line and headers
//   stall=MS        send nothing for MS ms, the connection kept open, between
//                   the headers and the body; stall=forever never goes on: the
//                   connection is held until the client closes it or the
//                   rules are cleared (/__control/clear), then closed
//   stallat=K       with stall: the pause comes after K body bytes (none if
//                   the body ends first)
//   rate=BPS        send the body at BPS bytes per second, in even slices
//                   about every 20 ms
//   nohead=1        refuse HEAD requests: 405 with "Allow: GET" (a server
//                   that answers GET only); GET is served as usual
//   getonly=1       the other switches hold for GET requests only; HEAD is
//                   answered as if there were none (a proxy that re-sends
//                   bodies but passes the headers of a HEAD through)
//   noetag=1        no ETag: the answer's only validator is Last-Modified
//                   (with body=, which has no date, it has none at all)
//   pad=N           append N filler bytes ('#') to the body
//   modified=T      the file counts as changed at T (seconds since 1970)
//                   instead of at its own modification time. Either way a
//                   request with If-Unmodified-Since earlier than that time
//                   gets 412 Precondition Failed, as nginx answers it
//
// Every answer with content names its version: a strong ETag and, for a
// file, its Last-Modified date. A Range request with an If-Range that names
// another version gets 200 and the whole body, as RFC 9110 says.
//
// Rule-only switches (they count the requests of each path):
//   first=N         the rule's other switches hold for the first N requests
//                   (GET or HEAD) of each path it matches; later requests are
//                   served as if there were no rule. Setting the rule again
//                   starts the count anew.
//   flaky=P         each response has a P % chance (0-100) of being reset
//                   after a random count of body bytes, from 0 to its length-1
//   seed=S          seed of the flaky draws (default 1): the same seed, path
//                   and request number give the same draw, whatever other
//                   paths are fetched meanwhile
//   changeafter=N   from request N+1 of each path on (GET or HEAD, counted
//                   whatever `first` says), the path serves another version
//                   of its content: every byte inverted, another ETag and a
//                   Last-Modified an hour later (a file replaced on the
//                   server between two tries)
//
// Flags take 1 or 0; counts and times are plain decimals; stall and
// headerdelay are at most 600000 ms.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace demo {

extern const char kSwitchHelp[];

constexpr uint64_t kStallForever = UINT64_MAX;

struct ResponseSwitches {
  std::optional<int> status;
  std::optional<uint64_t> cut;
  std::optional<uint64_t> reset;
  std::optional<uint64_t> stallMs;  // kStallForever: never goes on
  std::optional<uint64_t> stallAt;
  std::optional<uint64_t> headerDelayMs;
  std::optional<uint64_t> rate;  // bytes per second
  std::optional<bool> noLength;
  std::optional<bool> noRange;
  std::optional<bool> range416;
  std::optional<bool> chunked;
  std::optional<bool> noHead;
  std::optional<bool> getOnly;
  std::optional<bool> noEtag;
  std::optional<uint64_t> pad;
  std::optional<uint64_t> modified;  // seconds since 1970
  std::optional<std::string> body;
  std::optional<std::string> from;  // a path of the site
  // Rule-only.
  std::optional<uint64_t> first;
  std::optional<int> flakyPercent;
  std::optional<uint64_t> seed;
  std::optional<uint64_t> changeAfter;

  bool empty() const;
  // Switches set in `later` win over those set here.
  void overrideWith(const ResponseSwitches& later);
  // The response has to leave the library's normal path: a length that is
  // not kept, a missing length, chunks of our own framing, a reset, a pause
  // inside the body, a paced body or a wait that watches the client.
  bool needsRawConnection() const;
};

// Decodes %XX escapes; a '%' not followed by two hex digits is kept as it is.
// '+' stays '+'.
std::string percentDecode(const std::string& text);

// Parses a comma-separated list "status=404,cut=100,body=TEXT". The body text
// is percent-decoded; a comma that does not start another known switch
// belongs to the body, so "body=a,b" is the text "a,b". An empty list is
// valid. On failure returns false and explains why in `error`.
bool parseSwitchList(const std::string& list, ResponseSwitches& out, std::string& error);

// Picks the known switches out of a raw (still percent-encoded) query string
// "cut=100&nolength=1&v=3"; other parameters are ignored. Rule-only switches
// are refused.
bool parseQuerySwitches(const std::string& rawQuery, ResponseSwitches& out, std::string& error);

// A rule's path: "/exact", "/prefix*" or "*".
bool isValidRulePath(const std::string& path, std::string& error);

// The flaky draw of request number `requestNumber` (1 for the first) of
// `path`: whether it is reset, and after how many of its `bodyLength` bytes.
struct FlakyDraw {
  bool reset = false;
  uint64_t atByte = 0;
};
FlakyDraw drawFlaky(uint64_t seed, const std::string& path, uint64_t requestNumber, int percent,
                    uint64_t bodyLength);

}  // namespace demo
