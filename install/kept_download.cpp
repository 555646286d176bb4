#include "install/kept_download.h"

#include <cstdio>
#include <ctime>

#include "runtime/fs/file_commands.h"
#include "runtime/fs/ini_file.h"
#include "runtime/net/http.h"
#include "runtime/net/http_read.h"

namespace install {

namespace {

namespace http = runtime::http;

const char kSection[] = "kept";

// Always from the server, never from a cache on the way.
constexpr uint32_t kProbeFlags = http::kReload | http::kNoCacheWrite | http::kPragmaNoCache;

struct KeptRecord {
  DownloadOrigin origin;
  int64_t length = -1;
};

bool readRecord(const Text& target, KeptRecord* record) {
  Bytes content;
  if (!runtime::readWholeFile(keptRecordPath(target), &content)) return false;
  record->origin.url = runtime::iniGetValue(content, kSection, "url");
  record->origin.fetchBegan = runtime::textToInt64(runtime::iniGetValue(content, kSection, "began"));
  record->length = runtime::textToInt64(runtime::iniGetValue(content, kSection, "length"));
  return !record->origin.url.empty() && record->origin.fetchBegan > 0 && record->length > 0;
}

// What the server says of its file at url against a copy fetched at since.
enum class ServerSays { Same, Other, NoAnswer };

ServerSays askServer(const Text& url, int64_t since, int64_t length) {
  http::SessionHandle session = http::openSession({http::kUserAgent});
  if (!session) return ServerSays::NoAnswer;
  http::RequestOptions options;
  options.flags = kProbeFlags;
  options.method = "HEAD";
  // A server that knows when the file changed answers 412 when that was
  // after the fetch began.
  options.extraHeaders = "\r\nIf-Unmodified-Since: " + httpDate(since);
  http::RequestHandle request = http::openUrl(*session, url, options);
  if (!request) return ServerSays::NoAnswer;
  const int status = http::status(*request);
  const bool same = status >= 200 && status <= 299 && http::contentLength(*request) == length;
  return same ? ServerSays::Same : ServerSays::Other;
}

}  // namespace

Text keptDownloadPath(const Text& target) { return target + ".kept~"; }

Text keptRecordPath(const Text& target) { return target + ".kept~info"; }

Text httpDate(int64_t secondsSince1970) {
  static const char* const kDays[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};  // 1 Jan 1970: Thursday
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const int64_t days = secondsSince1970 / 86400, second = secondsSince1970 % 86400;
  // Days to the civil date (proleptic Gregorian calendar), counted from 1 March of year 0.
  const int64_t z = days + 719468, era = z / 146097, dayOfEra = z - era * 146097;
  const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
  const int day = int(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
  const int month = int(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
  const int year = int(yearOfEra + era * 400 + (month <= 2));
  char text[40];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[days % 7], day, kMonths[month - 1],
                year, int(second / 3600), int(second / 60 % 60), int(second % 60));
  return text;
}

void forgetKeptDownload(const Text& target) {
  runtime::deleteOneFile(keptRecordPath(target));
  runtime::deleteOneFile(keptDownloadPath(target));
}

bool keepDownload(const Text& temporary, const Text& target, const DownloadOrigin& origin) {
  forgetKeptDownload(target);
  const int64_t length = runtime::fileSize(temporary);
  if (length <= 0) return false;
  Bytes record;
  record = runtime::iniSetValue(record, kSection, "url", origin.url);
  record = runtime::iniSetValue(record, kSection, "length", runtime::decimalText(length));
  record = runtime::iniSetValue(record, kSection, "began", runtime::decimalText(origin.fetchBegan));
  // The record first: a kept file without its record is never used.
  if (!runtime::writeWholeFile(keptRecordPath(target), record)) return false;
  if (runtime::replaceFile(temporary, keptDownloadPath(target))) return true;
  runtime::deleteOneFile(keptRecordPath(target));
  return false;
}

Text usableKeptDownload(const Text& target, const Text& url) {
  const Text kept = keptDownloadPath(target);
  if (!runtime::fileExists(kept) && !runtime::fileExists(keptRecordPath(target))) return Text();
  KeptRecord record;
  // A fetch that began "later" than now tells of a clock that was wrong
  // then or is now: the time it names proves nothing.
  const bool whole = readRecord(target, &record) && record.origin.url == url &&
                     record.origin.fetchBegan <= int64_t(std::time(nullptr)) && runtime::fileSize(kept) == record.length;
  const ServerSays says = whole ? askServer(url, record.origin.fetchBegan, record.length) : ServerSays::Other;
  if (says == ServerSays::Same) return kept;
  // Without an answer nothing is known: it waits for a try that gets one.
  if (says == ServerSays::Other) forgetKeptDownload(target);
  return Text();
}

}  // namespace install
