#include "download/download_task.h"

#include <vector>

#include "download/download_platform.h"
#include "state/install_state.h"
#include "runtime/crypto/file_check.h"
#include "runtime/text/codepage.h"
#include "runtime/fs/files.h"
#include "runtime/net/http.h"

namespace download {

using runtime::gbk;

namespace {

namespace http = runtime::http;

// Reload, no cache write, pragma no-cache: the body always comes from the
// server and never goes into the local cache.
constexpr uint32_t kTransferFlags = http::kReload | http::kNoCacheWrite | http::kPragmaNoCache;
static_assert(kTransferFlags == 0x84000100, "transfer flags");

TickSource g_tickSource = nullptr;

uint32_t nowTick() { return g_tickSource ? g_tickSource() : systemTickCount(); }

// A fresh agent text per call: the uptime read as a signed 32-bit number.
Text agentText() { return "Agent" + runtime::decimalText(int32_t(nowTick())); }

// The range asks for everything from resumeStart on; no space after the
// colon and no end offset. With a version to go on from, the range holds
// only for it (If-Range): a server whose file changed sends it whole.
Text rangeHeader(int64_t resumeStart, const Text& version) {
  Text header = "\r\nRange:bytes=" + runtime::decimalText(resumeStart) + "-";
  if (!version.empty()) header += "\r\nIf-Range: " + version;
  return header;
}

// Only a success status carries the file. 206 is a success only when we asked
// for a range; without one it cannot be the whole file. A 204 or 205 says
// there is no content.
bool carriesBody(int status, bool rangeAsked) {
  if (status == 206) return rangeAsked;
  if (status == 204 || status == 205) return false;
  return status >= 200 && status <= 299;
}

// The 32-bit wrap-around difference; a chunk read in the start millisecond
// reports 10 so that no caller divides by 0.
uint32_t elapsedSince(uint32_t startTick) {
  uint32_t elapsed = nowTick() - startTick;
  return elapsed == 0 ? 10 : elapsed;
}

// Fills buffer with the body's next chunk: kDownloadChunkSize bytes, fewer
// only where the body ends; count 0 at its end. False when a read failed
// (count then says what arrived before it).
bool readChunk(http::Request& request, uint8_t* buffer, size_t& count) {
  count = 0;
  while (count < kDownloadChunkSize) {
    size_t got = 0;
    if (!http::read(request, buffer + count, kDownloadChunkSize - count, got)) return false;
    if (got == 0) break;
    count += got;
  }
  return true;
}

// The lengths the body is judged by: the one it announced (-1: none) and
// the length probe's (0: none).
struct Lengths {
  int64_t announced;
  int64_t probed;
};

struct Transfer {
  const Text& url;
  const Text& localPath;
  DownloadProgressCallback progress;
  int64_t resumeStart;
  bool resume;
  DownloadTask& task;
  runtime::crypto::FileCheck* check;  // or null: any body is taken
  Text agent;  // of the transfer and its length probe

  DownloadResult run();
  bool continuesFile(http::Request& request) const;
  bool startCheck(bool append);
  DownloadResult verdict();
  DownloadResult readLoop(http::Request& request, runtime::File& file, int64_t received, Lengths lengths);
};

DownloadResult Transfer::run() {
  // Handles are declared in opening order, so they close in reverse: the
  // file, then the request, then the session, on every path out.
  task.lastHttpStatus = 0;
  task.lastValidator.clear();
  agent = agentText();
  http::SessionHandle session = http::openSession({agent});
  if (!session) return DownloadResult::NetworkError;

  const bool continued = resume && resumeStart > 0;
  http::RequestOptions options;
  options.flags = kTransferFlags;
  options.answerWithinMs = task.answerWithinMs;
  if (continued) options.extraHeaders = rangeHeader(resumeStart, task.resumeValidator);
  http::RequestHandle request = http::openUrl(*session, url, options);
  if (!request) return DownloadResult::UrlOpenError;
  // An answer that is not the file is refused before the local file is
  // touched, so an existing file keeps its contents.
  const int status = http::status(*request);
  task.lastHttpStatus = status;
  if (!carriesBody(status, continued)) return DownloadResult::UrlOpenError;
  if (continued && status == 206 && !continuesFile(*request)) return DownloadResult::UrlOpenError;
  task.lastValidator = http::validator(*request);

  // A body without a length can be judged only by the probe's: without
  // one, a body cut short could never be told from a whole one.
  const Lengths lengths = {http::contentLength(*request), queryContentLength(url, agent)};
  if (lengths.announced < 0 && lengths.probed <= 0) return DownloadResult::UrlOpenError;

  // A server that ignores the range sends the whole file from byte 0:
  // appending it would corrupt the file, so it starts over instead.
  const bool append = continued && status == 206;
  // Shared for reading and writing by others; a file another program holds
  // for a moment is waited for.
  runtime::File file = runtime::openFile(runtime::gbkToUtf16(localPath),
                                         append ? runtime::OpenMode::Append : runtime::OpenMode::StartOver);
  if (!file.isOpen()) return DownloadResult::LocalFileError;
  if (!startCheck(append)) return DownloadResult::LocalFileError;
  return readLoop(*request, file, append ? resumeStart : 0, lengths);
}

// A 206 is appended only when it starts where the file stops, and, where
// the download goes on from a known version, is of that version: any other
// piece would corrupt the file.
bool Transfer::continuesFile(http::Request& request) const {
  if (!http::rangeStartsAt(http::contentRange(request), resumeStart)) return false;
  return task.resumeValidator.empty() || http::validator(request) == task.resumeValidator;
}

// The check follows the file: it goes on after the bytes that are kept, or
// starts over with it.
bool Transfer::startCheck(bool append) {
  if (!check) return true;
  if (append) return check->continueFrom(uint64_t(resumeStart), runtime::gbkToUtf16(localPath));
  check->startOver();
  return true;
}

// The body ended: it is the file only when the check says so.
DownloadResult Transfer::verdict() {
  if (!check) return DownloadResult::Completed;
  return check->finish() == runtime::crypto::FileCheckResult::Match ? DownloadResult::Completed
                                                                     : DownloadResult::Unverified;
}

DownloadResult Transfer::readLoop(http::Request& request, runtime::File& file, int64_t received,
                                  Lengths lengths) {
  // The probe's length; a server that refuses the probe or names no length
  // in it may still announce one with the body: that stands in, counted
  // from where this transfer starts in the file, so the ring still moves.
  const int64_t total = lengths.probed > 0 ? lengths.probed : received + lengths.announced;
  char totalText[24], receivedText[24], runText[24];
  runtime::formatDecimal(total, totalText);
  std::vector<uint8_t> buffer(kDownloadChunkSize, 0);
  int64_t bodyBytes = 0;

  const uint32_t startTick = nowTick();
  task.running = 1;
  while (task.running != 0) {
    size_t count = 0;
    const bool read = readChunk(request, buffer.data(), count);
    // What arrived is kept, also before a failed read.
    if (count > 0 && !file.writeAll(buffer.data(), count)) return DownloadResult::LocalWriteError;
    if (check && count > 0) {
      check->add(buffer.data(), count);
      // Longer than the expected file already: the rest is not worth fetching.
      if (check->overrun()) return DownloadResult::Unverified;
    }
    if (!read) return DownloadResult::ReadError;
    if (count == 0) {
      // The body ended: whole only at its announced length or, without
      // one, at the probe's. Anything else is a cut transfer.
      const bool whole = lengths.announced >= 0 ? bodyBytes == lengths.announced : received == lengths.probed;
      if (!whole) return DownloadResult::ReadError;
      break;
    }
    bodyBytes += int64_t(count);
    received += int64_t(count);

    const uint32_t elapsed = elapsedSince(startTick);
    runtime::formatDecimal(received, receivedText);
    runtime::formatDecimal(received - resumeStart, runText);
    if (progress)
      callProgressRoutine(progress, intptr_t(totalText), intptr_t(receivedText),
                          intptr_t(elapsed), intptr_t(runText));
  }
  return task.running != 0 ? verdict() : DownloadResult::Paused;
}

}  // namespace

Text downloadResultMessage(DownloadResult result) {
  switch (result) {
    case DownloadResult::Completed: return gbk("下载成功");
    case DownloadResult::Paused: return gbk("下载已暂停");
    case DownloadResult::NetworkError: return gbk("网络连接错误");
    case DownloadResult::UrlOpenError: return gbk("不能打开该URL");
    case DownloadResult::LocalFileError: return gbk("不能打开本地文件");
    case DownloadResult::ReadError: return gbk("读文件出错");
    case DownloadResult::LocalWriteError: return gbk("写入本地文件出错");
    case DownloadResult::EmptyAnswer: return gbk("服务器返回了空文件");
    case DownloadResult::Unverified: return gbk("文件校验失败");
  }
  return Text();
}

void DownloadTask::destroy() {}

namespace {

void destroyTask(void* object) {
  DownloadTask* task = static_cast<DownloadTask*>(object);
  task->destroy();
  delete task;
}

}  // namespace

DownloadTask& createProgramTask() {
  DownloadTask* task = new DownloadTask();
  installState().downloadTask.reset(task, destroyTask);
  return *task;
}

DownloadTask* programTask() { return static_cast<DownloadTask*>(installState().downloadTask.get()); }

DownloadTask* DownloadTask::copy() const { return new DownloadTask(*this); }

DownloadResult DownloadTask::download(const Text& url, const Text& localPath,
                                      DownloadProgressCallback progress, int64_t resumeStart,
                                      bool resume, Text& message, runtime::crypto::FileCheck* check) {
  Transfer transfer{url, localPath, progress, resumeStart, resume, *this, check, Text()};
  const DownloadResult result = transfer.run();
  message = downloadResultMessage(result);
  return result;
}

void DownloadTask::stop() { running = 0; }

int64_t queryContentLength(const Text& url, const Text& agent) {
  http::SessionHandle session = http::openSession({agent});
  if (!session) return 0;
  // Headers only: a GET's unread body would still cross the wire (WinInet
  // reads it out when the request is closed), so every file went twice.
  http::RequestOptions options;
  options.flags = kTransferFlags;
  // No length (or a nonsense one) counts as 0: the display then shows 0%.
  const int64_t length = http::headContentLength(*session, url, options);
  return length < 0 ? 0 : length;
}

int64_t queryContentLength(const Text& url) { return queryContentLength(url, agentText()); }

void setTickSourceForTesting(TickSource source) { g_tickSource = source; }

}  // namespace download
