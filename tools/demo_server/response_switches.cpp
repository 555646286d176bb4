/*
 * Turns switch text into ResponseSwitches, the set of optional settings that tell the server how
 * to misbehave for a response. One table maps each switch name to a scope and a parsing function.
 * Rule lists (comma-separated, where body text may itself hold commas) and query strings both pass
 * every item through applySwitch and then checkCombination. overrideWith layers one set over
 * another, and needsRawConnection says when the HTTP library cannot send the response itself.
 * drawFlaky derives a reproducible reset decision and byte position from seed, path and request
 * number.
 */
#include "tools/demo_server/response_switches.h"

#include <cstring>
#include <vector>

namespace demo {

const char kSwitchHelp[] =
    "SWITCHES is a comma-separated list; rules hold it for a PATH (exact, a\n"
    "prefix ending in *, or * for every path; the exact rule, else the longest\n"
    "prefix applies), the query string per request (?cut=100&nolength=1).\n"
    "  status=N        answer with status N and an HTML error page\n"
    "  body=TEXT       send TEXT (percent-decoded) instead of the file\n"
    "  from=PATH       send the site's file at PATH instead of the one asked for\n"
    "  cut=N           close the connection after N body bytes\n"
    "  reset=N         reset the connection after N body bytes\n"
    "  nolength=1      no Content-Length: the body ends with the connection\n"
    "  chunked=1       chunked body; with cut or reset the last chunk never comes\n"
    "  norange=1       ignore Range: 200 with the whole body\n"
    "  range416=1      answer a Range request with 416 (Content-Range: bytes */SIZE)\n"
    "  headerdelay=MS  wait MS ms before the status line and headers\n"
    "  stall=MS        send nothing for MS ms between headers and body, the\n"
    "                  connection open; stall=forever: until the client leaves\n"
    "  stallat=K       with stall: pause after K body bytes instead\n"
    "  rate=BPS        send the body at BPS bytes per second (slices every 20 ms)\n"
    "  nohead=1        refuse HEAD (405, Allow: GET); GET is served as usual\n"
    "  getonly=1       the other switches hold for GET only; HEAD is answered plainly\n"
    "  noetag=1        no ETag (Last-Modified is the only validator, if any)\n"
    "  pad=N           append N filler bytes ('#') to the body\n"
    "  modified=T      the file changed at T (seconds since 1970) instead of its\n"
    "                  own time: If-Unmodified-Since before T gets 412\n"
    "rule only (they count each path's requests, anew when the rule is set):\n"
    "  first=N         the other switches hold for the first N requests of each\n"
    "                  path; later ones are served as if there were no rule\n"
    "  flaky=P         P % chance that a response is reset after a random count\n"
    "                  of body bytes\n"
    "  seed=S          seed of the flaky draws (default 1); reproducible per path\n"
    "  changeafter=N   from request N+1 of each path on, another version of the\n"
    "                  content (bytes inverted, new ETag and Last-Modified)\n"
    "Answers name their version (ETag, Last-Modified); an If-Range naming another\n"
    "version gets the whole body (200).\n"
    "Flags take 1 or 0; stall and headerdelay are at most 600000 ms.\n";

namespace {

// RuleOnly switches count a path's requests, so a query string, which applies to one request, may
// not use them.
enum class Scope { Anywhere, RuleOnly };

// Applies one switch whose value is already decoded; false if the value is
// not one the switch takes.
using Apply = bool (*)(const std::string& value, ResponseSwitches& out);

struct SwitchSpec {
  const char* name;
  Scope scope;
  Apply apply;
};

constexpr uint64_t kMaxBytes = UINT64_C(1) << 62;
// 600000 ms, ten minutes: the cap the help text gives for stall and headerdelay.
constexpr uint64_t kMaxWaitMs = 10 * 60 * 1000;
// Padding is held in memory.
constexpr uint64_t kMaxPad = 256u << 20;

// Plain decimal, no sign, no spaces; capped so that nothing overflows.
bool parseCount(const std::string& text, uint64_t limit, uint64_t& out) {
  // At most 19 digits are accepted, and 9999999999999999999 is below 2^64 (about 1.8e19), so the
  // accumulation below cannot wrap before the limit check.
  if (text.empty() || text.size() > 19) return false;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (value > limit) return false;
  out = value;
  return true;
}

// Accepts only values in [low, high], both ends included. On failure `out` keeps its previous
// value.
bool setCount(const std::string& text, uint64_t low, uint64_t high, std::optional<uint64_t>& out) {
  uint64_t value = 0;
  if (!parseCount(text, high, value) || value < low) return false;
  out = value;
  return true;
}

// Only the exact texts "1" and "0" are accepted. "0" stores an explicit false, which still counts
// as set for empty() and overrideWith.
bool setFlag(const std::string& text, std::optional<bool>& out) {
  if (text != "1" && text != "0") return false;
  out = text == "1";
  return true;
}

// findSwitch scans this array in order, so the first entry with a given name is the one used.
const SwitchSpec kSwitches[] = {
    {"status", Scope::Anywhere,
     [](const std::string& v, ResponseSwitches& o) {
       std::optional<uint64_t> n;
       // Status codes are limited to 100..599.
       if (!setCount(v, 100, 599, n)) return false;
       o.status = static_cast<int>(*n);
       return true;
     }},
    {"cut", Scope::Anywhere,
     [](const std::string& v, ResponseSwitches& o) { return setCount(v, 0, kMaxBytes, o.cut); }},
    {"reset", Scope::Anywhere,
     [](const std::string& v, ResponseSwitches& o) { return setCount(v, 0, kMaxBytes, o.reset); }},
    {"stall", Scope::Anywhere,
     [](const std::string& v, ResponseSwitches& o) {
       // "forever" maps to the kStallForever sentinel; numeric stalls stay within 600000 ms.
       if (v == "forever") {
         o.stallMs = kStallForever;
         return true;
       }
       return setCount(v, 0, kMaxWaitMs, o.stallMs);
     }},
    {"stallat", Scope::Anywhere,
     [](const std::string& v, ResponseSwitches& o) { return setCount(v, 0, kMaxBytes, o.stallAt); }},
    {"headerdelay", Scope::Anywhere,
     [](const std::string& v, ResponseSwitches& o) {
       return setCount(v, 0, kMaxWaitMs, o.headerDelayMs);
     }},
    {"rate", Scope::Anywhere,
     [](const std::string& v, ResponseSwitches& o) { return setCount(v, 1, kMaxBytes, o.rate); }},
    {"nolength", Scope::Anywhere,
     [](const std::string& v, ResponseSwitches& o) { return setFlag(v, o.noLength); }},
    {"norange", Scope::Anywhere,
     [](const std::string& v, ResponseSwitches& o) { return setFlag(v, o.noRange); }},
    {"range416", Scope::Anywhere,
     [](const std::string& v, ResponseSwitches& o) { return setFlag(v, o.range416); }},
    {"chunked", Scope::Anywhere,
     [](const std::string& v, ResponseSwitches& o) { return setFlag(v, o.chunked); }},
    {"nohead", Scope::Anywhere,
     [](const std::string& v, ResponseSwitches& o) { return setFlag(v, o.noHead); }},
    {"getonly", Scope::Anywhere,
     [](const std::string& v, ResponseSwitches& o) { return setFlag(v, o.getOnly); }},
    {"noetag", Scope::Anywhere,
     [](const std::string& v, ResponseSwitches& o) { return setFlag(v, o.noEtag); }},
    {"pad", Scope::Anywhere,
     [](const std::string& v, ResponseSwitches& o) { return setCount(v, 0, kMaxPad, o.pad); }},
    {"modified", Scope::Anywhere,
     [](const std::string& v, ResponseSwitches& o) { return setCount(v, 0, UINT64_C(1) << 40, o.modified); }},
    {"body", Scope::Anywhere,
     [](const std::string& v, ResponseSwitches& o) {
       // Any text is taken, including an empty one.
       o.body = v;
       return true;
     }},
    {"from", Scope::Anywhere,
     [](const std::string& v, ResponseSwitches& o) {
       // The value must be an absolute site path, such as "/x.bin".
       if (v.empty() || v[0] != '/') return false;
       o.from = v;
       return true;
     }},
    {"first", Scope::RuleOnly,
     [](const std::string& v, ResponseSwitches& o) { return setCount(v, 1, kMaxBytes, o.first); }},
    {"flaky", Scope::RuleOnly,
     [](const std::string& v, ResponseSwitches& o) {
       std::optional<uint64_t> n;
       // Accepts a whole percentage from 0 to 100.
       if (!setCount(v, 0, 100, n)) return false;
       o.flakyPercent = static_cast<int>(*n);
       return true;
     }},
    {"seed", Scope::RuleOnly,
     [](const std::string& v, ResponseSwitches& o) { return setCount(v, 0, UINT64_MAX / 10, o.seed); }},
    {"changeafter", Scope::RuleOnly,
     [](const std::string& v, ResponseSwitches& o) { return setCount(v, 0, kMaxBytes, o.changeAfter); }},
};

const SwitchSpec* findSwitch(const std::string& name) {
  for (const SwitchSpec& spec : kSwitches) {
    if (name == spec.name) return &spec;
  }
  return nullptr;
}

bool isSwitchName(const std::string& name) { return findSwitch(name) != nullptr; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Checks run in a fixed order: unknown name, then scope, then value. The first failure sets
// `error`, and the order decides which message the caller sees.
bool applySwitch(const std::string& name, const std::string& value, bool inRule,
                 ResponseSwitches& out, std::string& error) {
  const SwitchSpec* spec = findSwitch(name);
  if (!spec) {
    error = "unknown switch '" + name + "'";
    return false;
  }
  if (spec->scope == Scope::RuleOnly && !inRule) {
    error = "switch '" + name + "' counts a path's requests: it works only in a rule";
    return false;
  }
  if (!spec->apply(value, out)) {
    error = "bad value '" + value + "' for switch '" + name + "'";
    return false;
  }
  return true;
}

// Switches that mean nothing without another one.
bool checkCombination(const ResponseSwitches& s, std::string& error) {
  // `others` drops first and changeafter, so first must come with a switch that changes the
  // response itself. For example, "first=3,changeafter=2" is rejected.
  ResponseSwitches others = s;
  others.first.reset();
  others.changeAfter.reset();
  const char* problem = nullptr;
  if (s.stallAt && !s.stallMs) problem = "stallat needs stall (how long the pause lasts)";
  if (s.seed && !s.flakyPercent) problem = "seed needs flaky";
  // Each check overwrites `problem`, so when several apply, the last one checked is reported.
  if (s.first && others.empty()) problem = "first needs a switch to hold for the first requests";
  if (problem) error = problem;
  return problem == nullptr;
}

// Always yields at least one piece: "" gives {""}, and "a,,b" gives "a", "", "b".
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return parts;
}

std::string nameOf(const std::string& item) {
  size_t eq = item.find('=');
  return eq == std::string::npos ? item : item.substr(0, eq);
}

}  // namespace

// Tests whether each field is present, not whether it is true, so a switch set to 0 makes the set
// non-empty.
bool ResponseSwitches::empty() const {
  return !status && !cut && !reset && !stallMs && !stallAt && !headerDelayMs && !rate &&
         !noLength && !noRange && !range416 && !chunked && !noHead && !getOnly && !noEtag && !pad &&
         !modified && !body && !from && !first && !flakyPercent && !seed && !changeAfter;
}

// Present fields of `later` replace this set's values; absent ones leave them. A rule with cut=100
// merged with a query's nolength=1 keeps cut=100 and adds nolength.
void ResponseSwitches::overrideWith(const ResponseSwitches& later) {
  // A generic lambda, so one helper serves every optional field type.
  auto take = [](auto& mine, const auto& theirs) {
    if (theirs) mine = theirs;
  };
  take(status, later.status);
  take(cut, later.cut);
  take(reset, later.reset);
  take(stallMs, later.stallMs);
  take(stallAt, later.stallAt);
  take(headerDelayMs, later.headerDelayMs);
  take(rate, later.rate);
  take(noLength, later.noLength);
  take(noRange, later.noRange);
  take(range416, later.range416);
  take(chunked, later.chunked);
  take(noHead, later.noHead);
  take(getOnly, later.getOnly);
  take(noEtag, later.noEtag);
  take(pad, later.pad);
  take(modified, later.modified);
  take(body, later.body);
  take(from, later.from);
  take(first, later.first);
  take(flakyPercent, later.flakyPercent);
  take(seed, later.seed);
  take(changeAfter, later.changeAfter);
}

bool ResponseSwitches::needsRawConnection() const {
  // A finite stall without stallat does not need the raw connection, and neither do nolength=0 or
  // chunked=0.
  return cut || reset || noLength.value_or(false) || chunked.value_or(false) || stallAt ||
         stallMs == kStallForever || rate;
}

// A '%' needs two hex digits after it; anything else is copied as is. For example, "a%2Cb" becomes
// "a,b", "%G1" stays "%G1", and '+' is not turned into a space.
std::string percentDecode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
        hexValue(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

bool parseSwitchList(const std::string& list, ResponseSwitches& out, std::string& error) {
  // An empty list sets nothing and succeeds; the control endpoint uses empty switches to drop a
  // rule.
  if (list.empty()) return true;
  std::vector<std::string> items = split(list, ',');
  // Glue the pieces of a body text that held commas back together.
  std::vector<std::string> merged;
  for (const std::string& item : items) {
    // A piece joins the body when it has no '=' or its name is not a known switch.
    // "body=a,b=c,cut=5" becomes "body=a,b=c" and "cut=5". A comma followed by a known switch name
    // and '=' therefore always ends the body.
    bool continuesBody = !merged.empty() && nameOf(merged.back()) == "body" &&
                         (item.find('=') == std::string::npos || !isSwitchName(nameOf(item)));
    if (continuesBody) {
      merged.back() += "," + item;
    } else {
      merged.push_back(item);
    }
  }
  for (const std::string& item : merged) {
    size_t eq = item.find('=');
    // A bare word such as "nolength" is rejected; flags need "=1" or "=0".
    if (eq == std::string::npos) {
      error = "switch '" + item + "' has no value";
      return false;
    }
    std::string name = item.substr(0, eq);
    std::string value = item.substr(eq + 1);
    // Only body and from are percent-decoded in rule lists, so "%2C" can also carry a comma in
    // either.
    if (name == "body" || name == "from") value = percentDecode(value);
    if (!applySwitch(name, value, /*inRule=*/true, out, error)) return false;
  }
  return checkCombination(out, error);
}

bool parseQuerySwitches(const std::string& rawQuery, ResponseSwitches& out, std::string& error) {
  if (rawQuery.empty()) return true;
  for (const std::string& item : split(rawQuery, '&')) {
    size_t eq = item.find('=');
    std::string name = percentDecode(item.substr(0, eq));
    // Names that are not switches are skipped, so other query parameters pass through. The name is
    // decoded before the lookup.
    if (!isSwitchName(name)) continue;
    if (eq == std::string::npos) {
      error = "switch '" + name + "' has no value";
      return false;
    }
    if (!applySwitch(name, percentDecode(item.substr(eq + 1)), /*inRule=*/false, out, error)) {
      return false;
    }
  }
  return checkCombination(out, error);
}

bool isValidRulePath(const std::string& path, std::string& error) {
  size_t star = path.find('*');
  if (path != "*" && (path.empty() || path[0] != '/')) {
    error = "a rule's path must begin with / or be *, got '" + path + "'";
    return false;
  }
  if (star != std::string::npos && star != path.size() - 1) {
    error = "a rule's path may hold * only at its end, got '" + path + "'";
    return false;
  }
  return true;
}

namespace {

// Mixes all 64 bits so that close inputs, such as consecutive request numbers, give unrelated
// outputs.
uint64_t splitMix(uint64_t x) {
  x += UINT64_C(0x9E3779B97F4A7C15);
  x = (x ^ (x >> 30)) * UINT64_C(0xBF58476D1CE4E5B9);
  x = (x ^ (x >> 27)) * UINT64_C(0x94D049BB133111EB);
  return x ^ (x >> 31);
}

// Hashes the path's bytes into 64 bits so the path can take part in the mix.
uint64_t fnv1a(const std::string& text) {
  uint64_t hash = UINT64_C(0xCBF29CE484222325);
  for (unsigned char c : text) hash = (hash ^ c) * UINT64_C(0x100000001B3);
  return hash;
}

}  // namespace

FlakyDraw drawFlaky(uint64_t seed, const std::string& path, uint64_t requestNumber, int percent,
                    uint64_t bodyLength) {
  // Keyed by path and request number, not by a shared stream, so requests
  // of other paths in between do not change a path's draws.
  uint64_t x = splitMix(seed ^ splitMix(fnv1a(path) ^ splitMix(requestNumber)));
  FlakyDraw draw;
  // x % 100 lies in 0..99, so percent 0 never resets and 100 always does. With 30, the values
  // 0..29 reset.
  draw.reset = static_cast<int>(x % 100) < percent;
  // The position is drawn from splitMix(x) rather than from x itself, and falls in [0,
  // bodyLength). An empty body gives 0.
  draw.atByte = bodyLength == 0 ? 0 : splitMix(x) % bodyLength;
  return draw;
}

}  // namespace demo
