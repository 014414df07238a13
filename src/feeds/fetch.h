// Getting a feed's document: over HTTP(S) with libcurl, or from a local file.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace gazette::feeds {

struct FetchRequest {
  std::string url;
  // Validators of the copy we hold; when set, an unchanged feed answers 304.
  std::string etag;
  std::string last_modified;
};

struct FetchResult {
  enum class Status { kFetched, kUnchanged, kFailed };
  Status status = Status::kFailed;
  std::string body;           // kFetched: the document
  std::string etag;           // kFetched: validators for the next run, if the server gave them
  std::string last_modified;
  std::string content_type;   // kFetched: the answer's Content-Type, when it gave one
  std::string error;          // kFailed: why, in a few words
};

// Called as each fetch ends, with the request's place in the list.
using FetchDone = std::function<void(std::size_t index, FetchResult result)>;

// Where feeds come from; the tests put a server of their own behind it.
class Fetcher {
 public:
  virtual ~Fetcher() = default;
  virtual FetchResult Fetch(const FetchRequest& request) = 0;
  // Fetches every request and calls `done` once for each, in the order they
  // end. This one fetches them one after another.
  virtual void FetchAll(const std::vector<FetchRequest>& requests, const FetchDone& done);
};

struct FetchLimits {
  long connect_timeout_seconds = 10;
  long timeout_seconds = 60;        // the whole transfer, from its start
  std::size_t max_bytes = 4u << 20;  // of the (decoded) body
  long max_redirects = 5;
  long max_connections = 8;       // transfers under way at once
  long max_host_connections = 4;  // of those, to one host and port
};

// Whether a numeric address (IPv4 or IPv6, as text) is one no public server
// should send a client to: loopback, private, link-local, shared (carrier
// NAT), unspecified, multicast or reserved, also when written as an
// IPv4-mapped or NAT64 IPv6 address. Text that is no address counts too.
bool IsInternalAddress(const std::string& address);

// HTTP and HTTPS only (also after a redirect), with the User-Agent
// "gazette-feeds/<version>", compressed answers accepted, the limits above
// enforced. A 2xx answer is kFetched, 304 kUnchanged, anything else kFailed
// with the status; a body over the limit fails as soon as it is known to be.
// A transfer that has reached a public address may not go on to an
// internal one (`is_internal` decides; a redirect to 127.0.0.1 or to a name
// that resolves there is refused), while one that starts at an internal
// address may stay there: sysops test with a local server.
class CurlFetcher : public Fetcher {
 public:
  explicit CurlFetcher(const FetchLimits& limits, bool (*is_internal)(const std::string&) = &IsInternalAddress);
  ~CurlFetcher() override;
  CurlFetcher(const CurlFetcher&) = delete;
  CurlFetcher& operator=(const CurlFetcher&) = delete;
  FetchResult Fetch(const FetchRequest& request) override;
  // In parallel with libcurl's multi interface, at most
  // `max_connections` at once and `max_host_connections` to one host; a
  // transfer waiting for its turn has not started, so its timeout has not
  // either.
  void FetchAll(const std::vector<FetchRequest>& requests, const FetchDone& done) override;

 private:
  FetchLimits limits_;
  bool (*is_internal_)(const std::string&);
  void* multi_ = nullptr;  // one connection cache for the whole run
};

// A local file as a feed: kFetched with its bytes, or kFailed when it cannot
// be read or is over `max_bytes` (only that much is ever read).
FetchResult ReadFeedFile(const std::string& path, std::size_t max_bytes);

// "gazette-feeds/2.2".
std::string UserAgent();

}  // namespace gazette::feeds
