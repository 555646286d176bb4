/*
 * Fetches a URL whole with libcurl, through one easy handle per call set up for an HTTP/1.0 GET
 * with no proxy and only http or https. The write callback appends the body to a byte vector, and
 * the status and completeness are read once the transfer ends.
 */
#include <curl/curl.h>

#include "runtime/http_read.h"

const char* const kHttpUserAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";

namespace {

// A failed curl_easy_init leaves h null, which the caller checks before using it.
struct CurlEasy {
  CURL* h = curl_easy_init();
  ~CurlEasy() {
    if (h) curl_easy_cleanup(h);
  }
};

struct CurlHeaders {
  curl_slist* list = nullptr;
  ~CurlHeaders() { curl_slist_free_all(list); }
};

// Returning size * count tells curl every byte was taken; a smaller number would abort the
// transfer.
size_t collect(char* data, size_t size, size_t count, void* user) {
  Bytes* body = static_cast<Bytes*>(user);
  body->insert(body->end(), data, data + size * count);
  return size * count;
}

}  // namespace

Bytes httpReadWhole(const Text& url, int* status, bool* complete) {
  if (status) *status = 0;
  if (complete) *complete = false;
  // A function-local static, so the global init runs once, on the first call. A failure is kept,
  // and every later call returns empty.
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (!initialised) return Bytes();
  CurlEasy curl;
  if (!curl.h) return Bytes();
  CurlHeaders headers;
  headers.list = curl_slist_append(nullptr, "Accept: */*");
  headers.list = curl_slist_append(headers.list, "Pragma: no-cache");
  Bytes body;
  curl_easy_setopt(curl.h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.h, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_0));
  curl_easy_setopt(curl.h, CURLOPT_USERAGENT, kHttpUserAgent);
  curl_easy_setopt(curl.h, CURLOPT_HTTPHEADER, headers.list);
  curl_easy_setopt(curl.h, CURLOPT_PROXY, "");  // a direct connection, whatever the environment says
  curl_easy_setopt(curl.h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl.h, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl.h, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(curl.h, CURLOPT_NOSIGNAL, 1L);
  // curl reports a body short of its length, a chunked body without its
  // last chunk and a broken connection alike as a failed transfer.
  const CURLcode result = curl_easy_perform(curl.h);
  long code = 0;
  if (curl_easy_getinfo(curl.h, CURLINFO_RESPONSE_CODE, &code) == CURLE_OK && status)
    *status = int(code);
  // A code of 0 means no response arrived, so complete stays false even when curl reports success.
  if (complete) *complete = result == CURLE_OK && code != 0;
  return body;
}
