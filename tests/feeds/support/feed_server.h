// A small HTTP/1.1 server for the feed tool's tests: it listens on
// 127.0.0.1 on a port the system picks, serves what each test puts on it,
// answers conditional requests with 304, and can misbehave on purpose
// (redirects, errors, answers that trickle or never end, false lengths).
#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace gazette::feeds::testing {

struct Route {
  int status = 200;
  std::string body;
  std::string content_type = "application/rss+xml";
  std::string etag;           // sent; an If-None-Match equal to it gets 304
  std::string last_modified;  // sent; an If-Modified-Since equal to it gets 304
  std::string location;       // sent with a 3xx status
  bool trickle = false;       // after the headers, one byte now and then until the client leaves
  bool endless = false;       // a body without length that goes on until the client leaves
  long long claimed_length = -1;  // Content-Length to claim instead of the body's
  int delay_ms = 0;               // waits this long before answering
  // Holds the answers of gated routes until they can go in groups of this
  // many requests (or 10 s have gone by): requests made one after another
  // never meet there, requests made together do.
  int gate = 0;

  // A 200 answer with `body` and the validators given.
  static Route Body(std::string body, std::string etag = "", std::string last_modified = "");
  // An answer of `status` with a short body.
  static Route Status(int status, std::string body = "");
  // A redirect of `status` to `location`; `etag` is sent with it.
  static Route Redirect(int status, std::string location, std::string etag = "");
};

struct SeenRequest {
  std::string path;
  std::map<std::string, std::string> headers;  // names in lower case
};

class FeedServer {
 public:
  // Listens on `address`, a loopback address (127.0.0.2 stands in for a
  // public server in the tests of redirects).
  explicit FeedServer(const std::string& address = "127.0.0.1");
  ~FeedServer();
  FeedServer(const FeedServer&) = delete;
  FeedServer& operator=(const FeedServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port><path>".
  std::string Url(const std::string& path) const;
  // Serves `route` at `path` (replacing what was there); other paths get 404.
  void Serve(const std::string& path, Route route);
  // Every request so far, in order of arrival.
  std::vector<SeenRequest> Requests() const;
  // Requests of one path.
  std::vector<SeenRequest> RequestsFor(const std::string& path) const;
  // The most requests that were being answered at one moment (from the
  // request read to the answer's first byte, so that a client's next request
  // never meets its last one there).
  int MostAtOnce() const;

 private:
  void AcceptLoop();
  void Handle(int fd);

  int listener_ = -1;
  int wake_[2] = {-1, -1};
  int port_ = 0;
  std::string address_;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::condition_variable gate_opened_;
  int answering_ = 0;
  int most_at_once_ = 0;
  int gate_arrivals_ = 0;
  std::map<std::string, Route> routes_;
  std::vector<SeenRequest> seen_;
  std::vector<int> open_fds_;
  std::vector<std::thread> handlers_;
  std::thread acceptor_;
};

// The text of a fixture file in tests/feeds/fixtures.
std::string Fixture(const std::string& name);
// Its absolute path.
std::string FixturePath(const std::string& name);

// A folder of its own under the system's temporary folder, removed with the object.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  void Write(const std::string& name, const std::string& bytes) const;
  std::string Read(const std::string& name) const;
  // Names in the folder (not "." and ".."), sorted.
  std::vector<std::string> Names() const;

 private:
  std::string path_;
};

}  // namespace gazette::feeds::testing
