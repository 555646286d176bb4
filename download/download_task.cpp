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
// colon and no end offset.
Text rangeHeader(int64_t resumeStart) { return "\r\nRange:bytes=" + runtime::decimalText(resumeStart) + "-"; }

// Only a success status carries the file. 206 is a success only when we asked
// for a range; without one it cannot be the whole file.
bool carriesBody(int status, bool rangeAsked) {
  if (status == 206) return rangeAsked;
  return status >= 200 && status <= 299;
}

// The 32-bit wrap-around difference; a chunk read in the start millisecond
// reports 10 so that no caller divides by 0.
uint32_t elapsedSince(uint32_t startTick) {
  uint32_t elapsed = nowTick() - startTick;
  return elapsed == 0 ? 10 : elapsed;
}

struct Transfer {
  const Text& url;
  const Text& localPath;
  DownloadProgressCallback progress;
  int64_t resumeStart;
  bool resume;
  int32_t& running;
  int32_t& lastStatus;
  runtime::crypto::FileCheck* check;  // or null: any body is taken
  Text agent;  // of the transfer and its length probe

  DownloadResult run();
  bool startCheck(bool append);
  DownloadResult verdict();
  DownloadResult readLoop(http::Request& request, runtime::File& file, int64_t received);
  int64_t totalLength(int64_t announced, int64_t received);
};

DownloadResult Transfer::run() {
  // Handles are declared in opening order, so they close in reverse: the
  // file, then the request, then the session, on every path out.
  lastStatus = 0;
  agent = agentText();
  http::SessionHandle session = http::openSession({agent});
  if (!session) return DownloadResult::NetworkError;

  const bool continued = resume && resumeStart > 0;
  http::RequestOptions options;
  options.flags = kTransferFlags;
  if (continued) options.extraHeaders = rangeHeader(resumeStart);
  http::RequestHandle request = http::openUrl(*session, url, options);
  if (!request) return DownloadResult::UrlOpenError;
  // An error page is not the file: refuse it before the local file is
  // touched, so an existing file keeps its contents.
  const int status = http::status(*request);
  lastStatus = status;
  if (!carriesBody(status, continued)) return DownloadResult::UrlOpenError;
  // A 206 is appended only when it starts where the file stops; any other
  // piece would corrupt the file.
  if (continued && status == 206 && !http::rangeStartsAt(http::contentRange(*request), resumeStart))
    return DownloadResult::UrlOpenError;

  // A server that ignores the range sends the whole file from byte 0:
  // appending it would corrupt the file, so it starts over instead.
  const bool append = continued && status == 206;
  // Shared for reading and writing by others; a file another program holds
  // for a moment is waited for.
  runtime::File file = runtime::openFile(runtime::gbkToUtf16(localPath),
                                         append ? runtime::OpenMode::Append : runtime::OpenMode::StartOver);
  if (!file.isOpen()) return DownloadResult::LocalFileError;
  if (!startCheck(append)) return DownloadResult::LocalFileError;
  return readLoop(*request, file, append ? resumeStart : 0);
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

// The probe's length. A server that refuses the probe or names no length
// in it may still announce one with the body: that stands in, counted from
// where this transfer starts in the file, so the ring still moves.
int64_t Transfer::totalLength(int64_t announced, int64_t received) {
  const int64_t probed = queryContentLength(url, agent);
  if (probed > 0 || announced < 0) return probed;
  return received + announced;
}

DownloadResult Transfer::readLoop(http::Request& request, runtime::File& file, int64_t received) {
  const int64_t announced = http::contentLength(request);
  const int64_t total = totalLength(announced, received);
  char totalText[24], receivedText[24], runText[24];
  runtime::formatDecimal(total, totalText);
  std::vector<uint8_t> buffer(kDownloadChunkSize, 0);
  int64_t bodyBytes = 0;

  const uint32_t startTick = nowTick();
  running = 1;
  while (running != 0) {
    size_t count = 0;
    if (!http::read(request, buffer.data(), buffer.size(), count))
      return DownloadResult::ReadError;
    if (count == 0) {
      // The connection closed before the announced length: a cut transfer,
      // not a complete file.
      if (announced >= 0 && bodyBytes < announced)
        return DownloadResult::ReadError;
      break;
    }
    if (!file.writeAll(buffer.data(), count)) return DownloadResult::LocalWriteError;
    if (check) {
      check->add(buffer.data(), count);
      // Longer than the expected file already: the rest is not worth fetching.
      if (check->overrun()) return DownloadResult::Unverified;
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
  return running != 0 ? verdict() : DownloadResult::Paused;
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
  Transfer transfer{url, localPath, progress, resumeStart, resume, running, lastHttpStatus, check, Text()};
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
