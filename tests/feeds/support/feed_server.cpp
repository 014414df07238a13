/*
 * Answers HTTP requests from canned routes, one thread per connection, and provides the fixture
 * and scratch-folder helpers. An accept thread waits on the listening socket and on a wake pipe;
 * for a new connection it lists the descriptor and starts a handler, which reads the request,
 * records it, copies the matching route and answers from that copy. One mutex guards the routes,
 * the record of requests, the counters and the descriptors, and is free while bytes go out.
 * Shutdown depends on order: raise the stop flag, join the accept thread, break open connections,
 * then join the handlers.
 */
#include "support/feed_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#ifndef GAZETTE_FEEDS_FIXTURES
#error "GAZETTE_FEEDS_FIXTURES must name the fixture folder"
#endif

namespace gazette::feeds::testing {

namespace {

const char* Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

// Sends all of `bytes`; false when the client has gone.
bool SendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a write to a departed client into an error return; without it SIGPIPE
    // would end the whole test process.
    const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

Route Route::Body(std::string body, std::string etag, std::string last_modified) {
  Route route;
  route.body = std::move(body);
  route.etag = std::move(etag);
  route.last_modified = std::move(last_modified);
  return route;
}

Route Route::Status(int status, std::string body) {
  Route route;
  route.status = status;
  route.body = std::move(body);
  route.content_type = "text/plain";
  return route;
}

Route Route::Redirect(int status, std::string location, std::string etag) {
  Route route = Status(status);
  route.location = std::move(location);
  route.etag = std::move(etag);
  return route;
}

FeedServer::FeedServer(const std::string& address_text) : address_(address_text) {
  // A proxy named in the environment must not stand between the tests and
  // their own server.
  setenv("no_proxy", "127.0.0.1,localhost", 1);
  setenv("NO_PROXY", "127.0.0.1,localhost", 1);
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = 0;
  if (inet_pton(AF_INET, address_.c_str(), &address.sin_addr) != 1) {
    throw std::runtime_error("not an IPv4 address: " + address_);
  }
  // Listening starts before the constructor returns, so a client may connect at once: the backlog
  // holds it until the accept thread gets there.
  if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, 64) != 0 || pipe2(wake_, O_CLOEXEC) != 0) {
    throw std::runtime_error("the test server cannot listen");
  }
  socklen_t length = sizeof address;
  getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

FeedServer::~FeedServer() {
  {
    // Set under the mutex so that a handler at the gate cannot test stopping_, miss this
    // notification and then sleep on.
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    gate_opened_.notify_all();
  }
  const char byte = 0;
  (void)!write(wake_[1], &byte, 1);
  // Once the accept thread is gone, handlers_ and open_fds_ can gain no more entries, so the loops
  // below see them all.
  acceptor_.join();
  {
    // Wakes handlers that wait for a slow client.
    std::lock_guard<std::mutex> lock(mutex_);
    for (int fd : open_fds_) shutdown(fd, SHUT_RDWR);
  }
  // Joined without the mutex, because each handler takes it once more to drop its descriptor
  // before it ends.
  for (std::thread& t : handlers_) t.join();
  close(listener_);
  close(wake_[0]);
  close(wake_[1]);
}

std::string FeedServer::Url(const std::string& path) const {
  return "http://" + address_ + ":" + std::to_string(port_) + path;
}

void FeedServer::Serve(const std::string& path, Route route) {
  std::lock_guard<std::mutex> lock(mutex_);
  routes_[path] = std::move(route);
}

std::vector<SeenRequest> FeedServer::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return seen_;
}

std::vector<SeenRequest> FeedServer::RequestsFor(const std::string& path) const {
  std::vector<SeenRequest> all = Requests();
  std::vector<SeenRequest> some;
  std::copy_if(all.begin(), all.end(), std::back_inserter(some),
               [&](const SeenRequest& r) { return r.path == path; });
  return some;
}

int FeedServer::MostAtOnce() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return most_at_once_;
}

void FeedServer::AcceptLoop() {
  while (!stopping_) {
    pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    if ((fds[1].revents & POLLIN) != 0) break;
    if ((fds[0].revents & POLLIN) == 0) continue;
    const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard<std::mutex> lock(mutex_);
    open_fds_.push_back(fd);
    handlers_.emplace_back([this, fd] { Handle(fd); });
  }
}

void FeedServer::Handle(int fd) {
  // One request per connection; the answer says "Connection: close".
  std::string request;
  // Stops at the blank line after the headers, so a request body is not waited for. The 200 ms
  // poll lets a silent connection notice stopping_; it does not give the client up.
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536 && !stopping_) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) continue;
    char buffer[4096];
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    request.append(buffer, static_cast<std::size_t>(n));
  }
  SeenRequest seen;
  std::istringstream lines(request);
  std::string line;
  std::getline(lines, line);
  {
    std::istringstream first(line);
    std::string method;
    first >> method >> seen.path;
  }
  while (std::getline(lines, line) && line != "\r" && !line.empty()) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(' '));
    seen.headers[Lower(line.substr(0, colon))] = value;
  }
  Route route;
  bool found = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Recorded before the route is looked up, so requests that get 404 count too, and before the
    // answer, so a client that has one is already in Requests.
    seen_.push_back(seen);
    if (const auto it = routes_.find(seen.path); it != routes_.end()) {
      route = it->second;
      found = true;
    }
  }
  if (!found) route = Route::Status(404, "not here\n");
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // ++answering_ includes this request, so one alone gives 1. It stays counted through the gate
    // and the delay below, so overlapping requests show.
    most_at_once_ = std::max(most_at_once_, ++answering_);
    if (route.gate > 0) {
      // Arrivals go through in groups of `gate`: the k-th waits for the
      // rest of its group.
      const int arrival = ++gate_arrivals_;
      // Rounds the arrival up to a multiple of gate: with gate 3, arrivals 1 to 3 wait for (1 + 2)
      // / 3 * 3 = 3, and arrival 4 waits for 6. The count is shared by all gated routes, and
      // wait_for releases the mutex so that others can arrive.
      const int group_end = (arrival + route.gate - 1) / route.gate * route.gate;
      gate_opened_.notify_all();
      gate_opened_.wait_for(lock, std::chrono::seconds(10), [&] { return gate_arrivals_ >= group_end || stopping_; });
    }
  }
  if (route.delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(route.delay_ms));
  {
    // Counted out before the first byte of the answer: the client cannot
    // have its answer, and start another request, while this one still counts.
    std::lock_guard<std::mutex> lock(mutex_);
    --answering_;
  }

  const auto header = [&](const std::string& name) {
    const auto it = seen.headers.find(name);
    return it == seen.headers.end() ? std::string() : it->second;
  };
  // Whole strings are compared, so a list of tags or a later date does not match. The emptiness
  // test keeps a route without validators from matching a request without the header, where both
  // sides are empty.
  const bool etag_matches = !route.etag.empty() && header("if-none-match") == route.etag;
  const bool date_matches = !route.last_modified.empty() && header("if-modified-since") == route.last_modified;
  int status = route.status;
  std::string body = route.body;
  // Only a 200 route turns into 304; a redirect with an etag keeps its status.
  if (status == 200 && (etag_matches || date_matches)) {
    status = 304;
    body.clear();
  }

  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) + "\r\n";
  head += "Content-Type: " + route.content_type + "\r\nConnection: close\r\n";
  if (!route.etag.empty()) head += "ETag: " + route.etag + "\r\n";
  if (!route.last_modified.empty()) head += "Last-Modified: " + route.last_modified + "\r\n";
  if (!route.location.empty()) head += "Location: " + route.location + "\r\n";
  if (!route.endless) {
    // A claim of 0 counts; only a negative one gives the real size. Claiming 100 for a 10-byte
    // body makes the client expect 90 bytes that never come.
    const long long length = route.claimed_length >= 0 ? route.claimed_length
                                                        : static_cast<long long>(body.size());
    if (status != 304) head += "Content-Length: " + std::to_string(length) + "\r\n";
  }
  head += "\r\n";
  bool alive = SendAll(fd, head) && SendAll(fd, body);
  // Trickle is tested first and wins when both flags are set. Either loop ends when a send fails
  // or stopping_ is set.
  if (route.trickle) {
    while (alive && !stopping_) {
      alive = SendAll(fd, " ");
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  } else if (route.endless) {
    const std::string chunk(65536, 'x');
    while (alive && !stopping_) alive = SendAll(fd, chunk);
  }
  // Ends the answer but keeps reading open: closing a socket with unread input can reset the
  // connection and cost the client the end of the answer.
  shutdown(fd, SHUT_WR);
  // Waits briefly for the client to close, so that it reads the whole answer.
  char drain[512];
  pollfd p{fd, POLLIN, 0};
  while (!stopping_ && poll(&p, 1, 1000) > 0 && recv(fd, drain, sizeof drain, 0) > 0) {
  }
  std::lock_guard<std::mutex> lock(mutex_);
  // Erased and closed under one lock, so the destructor cannot call shutdown on a number the
  // system has already given to another descriptor.
  open_fds_.erase(std::remove(open_fds_.begin(), open_fds_.end(), fd), open_fds_.end());
  close(fd);
}

std::string FixturePath(const std::string& name) { return std::string(GAZETTE_FEEDS_FIXTURES) + "/" + name; }

std::string Fixture(const std::string& name) {
  std::ifstream in(FixturePath(name), std::ios::binary);
  if (!in) throw std::runtime_error("no fixture " + name);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "gazette-feeds-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void ScratchDir::Write(const std::string& name, const std::string& bytes) const {
  std::ofstream out(File(name), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ScratchDir::Read(const std::string& name) const {
  std::ifstream in(File(name), std::ios::binary);
  std::ostringstream text;
  // A file that cannot be opened reads as empty, unlike in Fixture, which throws.
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> ScratchDir::Names() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory order is unspecified; sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace gazette::feeds::testing
