// Getting a feed's document: over HTTP(S) with libcurl, or from a local file.
#pragma once

#include <cstddef>
#include <string>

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

// Where feeds come from; the tests put a server of their own behind it.
class Fetcher {
 public:
  virtual ~Fetcher() = default;
  virtual FetchResult Fetch(const FetchRequest& request) = 0;
};

struct FetchLimits {
  long connect_timeout_seconds = 10;
  long timeout_seconds = 60;        // the whole transfer
  std::size_t max_bytes = 4u << 20;  // of the (decoded) body
  long max_redirects = 5;
};

// HTTP and HTTPS only (also after a redirect), with the User-Agent
// "gazette-feeds/<version>", compressed answers accepted, the limits above
// enforced. A 2xx answer is kFetched, 304 kUnchanged, anything else kFailed
// with the status; a body over the limit fails as soon as it is known to be.
class CurlFetcher : public Fetcher {
 public:
  explicit CurlFetcher(const FetchLimits& limits);
  ~CurlFetcher() override;
  CurlFetcher(const CurlFetcher&) = delete;
  CurlFetcher& operator=(const CurlFetcher&) = delete;
  FetchResult Fetch(const FetchRequest& request) override;

 private:
  FetchLimits limits_;
  void* handle_ = nullptr;  // one connection cache for the whole run
};

// A local file as a feed: kFetched with its bytes, or kFailed when it cannot
// be read or is over `max_bytes` (only that much is ever read).
FetchResult ReadFeedFile(const std::string& path, std::size_t max_bytes);

// "gazette-feeds/2.2".
std::string UserAgent();

}  // namespace gazette::feeds
