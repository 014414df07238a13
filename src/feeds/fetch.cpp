#include "feeds/fetch.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#ifndef GAZETTE_FEEDS_VERSION
#define GAZETTE_FEEDS_VERSION "0"
#endif

namespace gazette::feeds {

namespace {

struct Transfer {
  std::size_t max_bytes = 0;
  std::string body;
  bool too_large = false;
  std::string etag;
  std::string last_modified;
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  if (transfer->body.size() + n > transfer->max_bytes) {
    transfer->too_large = true;
    return 0;  // ends the transfer
  }
  transfer->body.append(data, n);
  return n;
}

std::string HeaderValue(std::string_view line, std::string_view name) {
  if (line.size() <= name.size() || line[name.size()] != ':') return {};
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(line[i])) != name[i]) return {};
  }
  std::string_view value = line.substr(name.size() + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && static_cast<unsigned char>(value.back()) <= ' ') value.remove_suffix(1);
  std::string clean;
  for (char c : value.substr(0, 512)) {
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) clean += c;
  }
  return clean;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  if (line.rfind("HTTP/", 0) == 0) {
    // A new answer (after a redirect): only the last one's validators count.
    transfer->etag.clear();
    transfer->last_modified.clear();
  } else if (auto etag = HeaderValue(line, "etag"); !etag.empty()) {
    transfer->etag = etag;
  } else if (auto modified = HeaderValue(line, "last-modified"); !modified.empty()) {
    transfer->last_modified = modified;
  }
  return size * count;
}

struct HeaderList {
  curl_slist* list = nullptr;
  ~HeaderList() { curl_slist_free_all(list); }
  void Add(const std::string& header) {
    if (curl_slist* grown = curl_slist_append(list, header.c_str())) list = grown;
  }
};

}  // namespace

std::string UserAgent() { return std::string("gazette-feeds/") + GAZETTE_FEEDS_VERSION; }

CurlFetcher::CurlFetcher(const FetchLimits& limits) : limits_(limits) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  handle_ = curl_easy_init();
}

CurlFetcher::~CurlFetcher() {
  if (handle_ != nullptr) curl_easy_cleanup(static_cast<CURL*>(handle_));
  curl_global_cleanup();
}

FetchResult CurlFetcher::Fetch(const FetchRequest& request) {
  FetchResult result;
  auto* curl = static_cast<CURL*>(handle_);
  if (curl == nullptr) {
    result.error = "libcurl could not be started";
    return result;
  }
  curl_easy_reset(curl);
  Transfer transfer;
  transfer.max_bytes = limits_.max_bytes;
  char error_text[CURL_ERROR_SIZE] = {};
  HeaderList headers;
  if (!request.etag.empty()) headers.Add("If-None-Match: " + request.etag);
  if (!request.last_modified.empty()) headers.Add("If-Modified-Since: " + request.last_modified);
  const std::string agent = UserAgent();

  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, limits_.max_redirects);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, limits_.connect_timeout_seconds);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, limits_.timeout_seconds);
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits_.max_bytes));
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &OnHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);

  const CURLcode code = curl_easy_perform(curl);
  if (transfer.too_large || code == CURLE_FILESIZE_EXCEEDED) {
    result.error = "larger than the limit of " + std::to_string(limits_.max_bytes) + " bytes";
    return result;
  }
  if (code == CURLE_OPERATION_TIMEDOUT) {
    curl_off_t connected = 0;
    curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &connected);
    result.error = connected == 0 ? "timed out while connecting" : "timed out";
    return result;
  }
  if (code == CURLE_TOO_MANY_REDIRECTS) {
    result.error = "more than " + std::to_string(limits_.max_redirects) + " redirects";
    return result;
  }
  if (code != CURLE_OK) {
    result.error = error_text[0] != '\0' ? error_text : curl_easy_strerror(code);
    return result;
  }
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  if (status == 304 && (!request.etag.empty() || !request.last_modified.empty())) {
    result.status = FetchResult::Status::kUnchanged;
    return result;
  }
  if (status < 200 || status > 299) {
    result.error = "HTTP status " + std::to_string(status);
    return result;
  }
  result.status = FetchResult::Status::kFetched;
  result.body = std::move(transfer.body);
  if (char* type = nullptr; curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type) {
    result.content_type = type;
  }
  result.etag = std::move(transfer.etag);
  result.last_modified = std::move(transfer.last_modified);
  return result;
}

FetchResult ReadFeedFile(const std::string& path, std::size_t max_bytes) {
  FetchResult result;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    result.error = std::strerror(errno);
    return result;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    result.error = "not a regular file";
    return result;
  }
  std::string body;
  char buffer[65536];
  while (true) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      result.error = std::strerror(errno);
      close(fd);
      return result;
    }
    if (n == 0) break;
    if (body.size() + static_cast<std::size_t>(n) > max_bytes) {
      close(fd);
      result.error = "larger than the limit of " + std::to_string(max_bytes) + " bytes";
      return result;
    }
    body.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  result.status = FetchResult::Status::kFetched;
  result.body = std::move(body);
  return result;
}

}  // namespace gazette::feeds
