/*
 * Downloads documents over HTTP and HTTPS, many at once on one thread, and reads local files into
 * the same kind of result. FetchAll queues the requests and starts as many as the total and
 * per-host bounds allow. It then drives one libcurl multi handle, whose callbacks fill a Transfer
 * that lives exactly as long as its easy handle. When a transfer ends, Finish turns the Transfer
 * and libcurl's code into a FetchResult, which goes to the caller's callback. The address check
 * runs before each request, so redirects are judged by the address really connected to.
 */
#include "feeds/fetch.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <list>
#include <map>
#include <memory>

#include "feeds/files.h"

#ifndef GAZETTE_FEEDS_VERSION
#define GAZETTE_FEEDS_VERSION "0"
#endif

namespace gazette::feeds {

namespace {

// The answer as it comes: the body up to its limit, and the validators.
struct Answer {
  std::size_t max_bytes = 0;
  std::string body;
  bool too_large = false;
  std::string etag;
  std::string last_modified;
};

// A chunk is kept whole or not at all: with a limit of 10 and 8 bytes held, a chunk of 2 is
// appended and a chunk of 3 ends the transfer. libcurl reports that stop only as a write error, so
// too_large records the real cause for Finish.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* answer = static_cast<Answer*>(user);
  const std::size_t n = size * count;
  if (answer->body.size() + n > answer->max_bytes) {
    answer->too_large = true;
    return 0;  // ends the transfer
  }
  answer->body.append(data, n);
  return n;
}

// Only the line's side is lower-cased, so the name must be given in lower case. With "etag", the
// line `ETag: "a1"` gives `"a1"`, quotes included. An empty return means either another header or
// an empty value.
std::string HeaderValue(std::string_view line, std::string_view name) {
  // The length test comes first because it makes the index of the colon valid.
  if (line.size() <= name.size() || line[name.size()] != ':') return {};
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(line[i])) != name[i]) return {};
  }
  std::string_view value = line.substr(name.size() + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && static_cast<unsigned char>(value.back()) <= ' ') value.remove_suffix(1);
  std::string clean;
  // At most 512 bytes are looked at, and control characters are dropped, since a validator may
  // later be placed in a request header, where a line break would start a new header.
  for (char c : value.substr(0, 512)) {
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) clean += c;
  }
  return clean;
}

// libcurl calls this once for each header line, status lines included. It must return the full
// length even for lines it ignores, because any other count aborts the transfer.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* answer = static_cast<Answer*>(user);
  const std::string_view line(data, size * count);
  if (line.rfind("HTTP/", 0) == 0) {
    // A new answer (after a redirect): only the last one's validators count.
    answer->etag.clear();
    answer->last_modified.clear();
  } else if (auto etag = HeaderValue(line, "etag"); !etag.empty()) {
    answer->etag = etag;
  } else if (auto modified = HeaderValue(line, "last-modified"); !modified.empty()) {
    answer->last_modified = modified;
  }
  return size * count;
}

// Owns the list for a transfer. libcurl keeps only the pointer it is given, so the list must
// outlive the easy handle's use of it.
struct HeaderList {
  curl_slist* list = nullptr;
  ~HeaderList() { curl_slist_free_all(list); }
  void Add(const std::string& header) {
    // The append returns null on failure and leaves the old list intact, so list is replaced only
    // on success; otherwise the headers already added would be lost.
    if (curl_slist* grown = curl_slist_append(list, header.c_str())) list = grown;
  }
};

bool InV4(std::uint32_t address, std::uint32_t network, int bits) {
  const std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t{0} << (32 - bits);
  return (address & mask) == (network & mask);
}

// Takes four bytes in network order, as inet_pton writes them, and joins them with the first byte
// highest so that they compare with the table.
bool InternalV4(const unsigned char* b) {
  const std::uint32_t a = (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
  struct Net {
    std::uint32_t network;
    int bits;
  };
  static constexpr Net kNets[] = {
      {0x00000000, 8},   // "this network"
      {0x0A000000, 8},   // private
      {0x64400000, 10},  // shared address space (carrier NAT)
      {0x7F000000, 8},   // loopback
      {0xA9FE0000, 16},  // link-local, where cloud metadata services answer
      {0xAC100000, 12},  // private
      {0xC0000000, 24},  // protocol assignments
      {0xC0A80000, 16},  // private
      {0xC6120000, 15},  // benchmarking
      {0xE0000000, 4},   // multicast
      {0xF0000000, 4},   // reserved, and the broadcast address
  };
  for (const Net& net : kNets) {
    if (InV4(a, net.network, net.bits)) return true;
  }
  return false;
}

bool InternalV6(const unsigned char* b) {
  const auto zeros = [&](int from, int to) {
    for (int i = from; i < to; ++i) {
      if (b[i] != 0) return false;
    }
    return true;
  };
  if (zeros(0, 10) && b[10] == 0xFF && b[11] == 0xFF) return InternalV4(b + 12);  // IPv4-mapped
  if (zeros(0, 12)) return true;  // unspecified, loopback, and the old IPv4-compatible form
  if (b[0] == 0x00 && b[1] == 0x64 && b[2] == 0xFF && b[3] == 0x9B) {
    return zeros(4, 12) ? InternalV4(b + 12) : b[4] == 0x00 && b[5] == 0x01;  // NAT64, and its local-use block
  }
  if (b[0] == 0x20 && b[1] == 0x02) return InternalV4(b + 2);  // 6to4 carries the IPv4 address
  if (b[0] == 0x01 && b[1] == 0x00 && zeros(2, 8)) return true;  // discard-only
  if ((b[0] & 0xFE) == 0xFC) return true;                       // unique local
  // Testing just the top bit of the second byte covers fe80 to feff, which takes in both ranges.
  if (b[0] == 0xFE && (b[1] & 0x80) == 0x80) return true;       // link-local and the old site-local
  return b[0] == 0xFF;                                           // multicast
}

// What one transfer needs beside its easy handle.
struct Transfer {
  std::size_t index = 0;
  std::string host;  // name and port, for the bound per host
  Answer answer;
  HeaderList headers;
  std::string agent;
  // libcurl writes here while the transfer runs, so a Transfer must keep its address until its
  // handle is cleaned up.
  char error_text[CURL_ERROR_SIZE] = {};
  bool (*is_internal)(const std::string&) = nullptr;
  // Never reset within a transfer: once one request has gone to a public address, a later internal
  // one is refused.
  bool reached_public = false;
  std::string refused;  // the internal address a public one sent us to
  bool had_validators = false;
  CURL* curl = nullptr;
};

// Before every request of a transfer, on a new connection or one taken from
// the cache: the address actually connected to, after any redirect and any
// name resolution, is what counts.
int OnRequest(void* user, char* primary_ip, char* /*local_ip*/, int /*primary_port*/, int /*local_port*/) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::string address = primary_ip != nullptr ? primary_ip : "";
  // A transfer that starts at an internal address may go on to others, so feeds on the local
  // network work. Internal, public, internal is stopped at the third request.
  if (!transfer->is_internal(address)) {
    transfer->reached_public = true;
  } else if (transfer->reached_public) {
    transfer->refused = address;
    return CURL_PREREQFUNC_ABORT;
  }
  return CURL_PREREQFUNC_OK;
}

// The host and port a URL names, lower-cased; the URL itself when libcurl
// cannot read it (it then fails on its own).
std::string HostOf(const std::string& url) {
  CURLU* parsed = curl_url();
  std::string key = url;
  if (parsed != nullptr && curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    char* host = nullptr;
    char* port = nullptr;
    if (curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
      key = std::string(host) + ":" + port;
      for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    curl_free(host);
    curl_free(port);
  }
  curl_url_cleanup(parsed);
  return key;
}

}  // namespace

std::string UserAgent() { return std::string("gazette-feeds/") + GAZETTE_FEEDS_VERSION; }

// Text that is neither an IPv4 nor an IPv6 address counts as internal, so after a public hop an
// unreadable address is refused.
bool IsInternalAddress(const std::string& address) {
  unsigned char bytes[16] = {};
  if (inet_pton(AF_INET, address.c_str(), bytes) == 1) return InternalV4(bytes);
  if (inet_pton(AF_INET6, address.c_str(), bytes) == 1) return InternalV6(bytes);
  return true;
}

// Runs the requests one after another, so done is called in their order. CurlFetcher replaces this
// with a parallel version.
void Fetcher::FetchAll(const std::vector<FetchRequest>& requests, const FetchDone& done) {
  for (std::size_t i = 0; i < requests.size(); ++i) done(i, Fetch(requests[i]));
}

// Global initialisation must come before any other libcurl call. If no multi handle can be made,
// multi_ stays null and FetchAll reports a failure for each request.
CurlFetcher::CurlFetcher(const FetchLimits& limits, bool (*is_internal)(const std::string&))
    : limits_(limits), is_internal_(is_internal) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  CURLM* multi = curl_multi_init();
  if (multi != nullptr) {
    // Transfers are started only within the bounds below, so these only
    // come into play when a redirect leads to a host already busy.
    curl_multi_setopt(multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, limits_.max_connections);
    curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, limits_.max_host_connections);
  }
  multi_ = multi;
}

CurlFetcher::~CurlFetcher() {
  if (multi_ != nullptr) curl_multi_cleanup(static_cast<CURLM*>(multi_));
  curl_global_cleanup();
}

// FetchAll returns only after done has been called for its one request, so capturing the local
// result by reference works.
FetchResult CurlFetcher::Fetch(const FetchRequest& request) {
  FetchResult result;
  FetchAll({request}, [&](std::size_t, FetchResult r) { result = std::move(r); });
  return result;
}

namespace {

// Hands libcurl pointers into t, which must therefore neither move nor be destroyed before the
// handle is cleaned up. The returned handle is not yet running; the caller adds it to the multi
// handle and later frees it.
CURL* StartTransfer(Transfer& t, const FetchRequest& request, const FetchLimits& limits) {
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return nullptr;
  t.answer.max_bytes = limits.max_bytes;
  t.had_validators = !request.etag.empty() || !request.last_modified.empty();
  if (!request.etag.empty()) t.headers.Add("If-None-Match: " + request.etag);
  if (!request.last_modified.empty()) t.headers.Add("If-Modified-Since: " + request.last_modified);
  t.agent = UserAgent();
  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, limits.max_redirects);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, limits.connect_timeout_seconds);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, limits.timeout_seconds);
  // Stops a body whose announced length is over the limit before it is read; OnBody counts what
  // really arrives.
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_bytes));
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, t.agent.c_str());
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, t.headers.list);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t.answer);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &OnHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t.answer);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, t.error_text);
  curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, &OnRequest);
  curl_easy_setopt(curl, CURLOPT_PREREQDATA, &t);
  // Lets FetchAll get from a finished easy handle back to its Transfer.
  curl_easy_setopt(curl, CURLOPT_PRIVATE, &t);
  t.curl = curl;
  return curl;
}

// The order of the tests matters: stops made by OnBody and OnRequest reach here as general libcurl
// errors, so the transfer's own marks are looked at first. The easy handle must still be alive,
// since the details are read from it.
FetchResult Finish(Transfer& t, CURLcode code, const FetchLimits& limits) {
  FetchResult result;
  CURL* curl = t.curl;
  if (t.answer.too_large || code == CURLE_FILESIZE_EXCEEDED) {
    result.error = "larger than the limit of " + std::to_string(limits.max_bytes) + " bytes";
    return result;
  }
  if (!t.refused.empty()) {
    result.error = "redirected from a public address to the internal address " + t.refused + " (refused)";
    return result;
  }
  if (code == CURLE_OPERATION_TIMEDOUT) {
    curl_off_t connected = 0;
    // The connect time stays 0 until a connection is made, which tells the two kinds of timeout
    // apart.
    curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &connected);
    result.error = connected == 0 ? "timed out while connecting" : "timed out";
    return result;
  }
  if (code == CURLE_TOO_MANY_REDIRECTS) {
    result.error = "more than " + std::to_string(limits.max_redirects) + " redirects";
    return result;
  }
  if (code != CURLE_OK) {
    result.error = t.error_text[0] != '\0' ? t.error_text : curl_easy_strerror(code);
    return result;
  }
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  // A 304 makes sense only as the answer to validators that were sent; without them it falls
  // through and is reported as an HTTP error.
  if (status == 304 && t.had_validators) {
    result.status = FetchResult::Status::kUnchanged;
    return result;
  }
  if (status < 200 || status > 299) {
    result.error = "HTTP status " + std::to_string(status);
    return result;
  }
  result.status = FetchResult::Status::kFetched;
  result.body = std::move(t.answer.body);
  // The string belongs to the easy handle and goes away with it, so it is taken here.
  if (char* type = nullptr; curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type) {
    result.content_type = type;
  }
  result.etag = std::move(t.answer.etag);
  result.last_modified = std::move(t.answer.last_modified);
  return result;
}

}  // namespace

// Calls done exactly once for each request, on the calling thread and in order of completion, so
// the index is what ties a result to its request.
void CurlFetcher::FetchAll(const std::vector<FetchRequest>& requests, const FetchDone& done) {
  auto* multi = static_cast<CURLM*>(multi_);
  if (multi == nullptr) {
    for (std::size_t i = 0; i < requests.size(); ++i) {
      FetchResult failed;
      failed.error = "libcurl could not be started";
      done(i, std::move(failed));
    }
    return;
  }
  // Bounds of at least 1 guarantee progress: with 0, nothing would start, and the waiting requests
  // would get no answer.
  const std::size_t total_bound = static_cast<std::size_t>(std::max(1L, limits_.max_connections));
  const long host_bound = std::max(1L, limits_.max_host_connections);
  std::list<std::size_t> waiting;
  std::vector<std::string> hosts(requests.size());
  for (std::size_t i = 0; i < requests.size(); ++i) {
    waiting.push_back(i);
    hosts[i] = HostOf(requests[i].url);
  }
  // Counts running transfers by the host of the requested URL; a redirect does not move a transfer
  // to another host's count.
  std::map<std::string, long> busy;
  std::map<std::size_t, std::unique_ptr<Transfer>> running;

  // Starts what the bounds allow, in the order given; a request to a busy
  // host lets the ones behind it go first.
  const auto start_more = [&] {
    for (auto it = waiting.begin(); it != waiting.end() && running.size() < total_bound;) {
      const std::size_t i = *it;
      // With a bound of 2 and requests for hosts a, a, a, b, the first two and the last start, and
      // the third a waits for a free place.
      if (busy[hosts[i]] >= host_bound) {
        ++it;
        continue;
      }
      it = waiting.erase(it);
      auto transfer = std::make_unique<Transfer>();
      transfer->index = i;
      transfer->host = hosts[i];
      transfer->is_internal = is_internal_;
      CURL* curl = StartTransfer(*transfer, requests[i], limits_);
      if (curl == nullptr || curl_multi_add_handle(multi, curl) != CURLM_OK) {
        // A handle that was not added belongs to no one else, so it is freed here, while its
        // Transfer still exists.
        if (curl != nullptr) curl_easy_cleanup(curl);
        FetchResult failed;
        failed.error = "libcurl could not start the transfer";
        done(i, std::move(failed));
        continue;
      }
      ++busy[hosts[i]];
      running.emplace(i, std::move(transfer));
    }
  };

  start_more();
  // Whenever nothing is running, nothing is waiting either: start_more passes over a request only
  // if a bound is reached, which takes a running transfer.
  while (!running.empty()) {
    int still = 0;
    curl_multi_perform(multi, &still);
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      Transfer* t = nullptr;
      curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&t));
      // Copied now because removing the handle from the multi handle invalidates the message.
      const CURLcode code = message->data.result;
      FetchResult result = Finish(*t, code, limits_);
      curl_multi_remove_handle(multi, t->curl);
      curl_easy_cleanup(t->curl);
      --busy[t->host];
      // Erasing destroys the Transfer, so its host and index are used or copied before that, and
      // its handle is already gone by then.
      const std::size_t index = t->index;
      running.erase(index);
      done(index, std::move(result));
    }
    start_more();
    // Sleeps until a socket is ready or a second has passed, instead of spinning on
    // curl_multi_perform.
    if (!running.empty()) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
  }
}

FetchResult ReadFeedFile(const std::string& path, std::size_t max_bytes) {
  FetchResult result;
  // Without O_NONBLOCK, opening a named pipe that has no writer would hang; O_NOCTTY keeps a
  // terminal device from becoming the controlling terminal.
  const UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd.valid()) {
    result.error = std::strerror(errno);
    return result;
  }
  if (ReadOpenFile(fd.get(), max_bytes, result.body, result.error)) result.status = FetchResult::Status::kFetched;
  return result;
}

}  // namespace gazette::feeds
