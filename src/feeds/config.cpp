/*
 * Turns configuration text into a checked Config, or into a single error message for the first
 * fault met. ParseConfig hands the text to a Parser, which takes it line by line: settings go to
 * the whole configuration until the first [NAME.USA] line, and after that to the category last
 * opened. LoadConfig reads the file from disk, calls ParseConfig and only then tests the named
 * folders, so parsing alone needs none of them to exist. MenuGapWarning works on a finished Config
 * and a list of file names, and yields advice rather than an error.
 */
#include "feeds/config.h"

#include <charconv>
#include <fstream>
#include <map>
#include <sstream>

#include <curl/curl.h>

#include <set>

#include "base/text.h"
#include "feeds/files.h"

namespace gazette::feeds {

namespace {

// The carriage return is in the set so that files with CRLF line ends read like any other; the
// line feed is already taken off by getline. Text made only of blanks gives an empty string.
std::string Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t\r");
  return std::string(text.substr(first, last - first + 1));
}

// The result is never empty, which Resolve relies on when it looks at the last character of its
// base: "conf/feeds.conf" gives "conf", "feeds.conf" gives "." and "/feeds.conf" gives "/".
std::string Folder(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Absolute paths pass through untouched. A base of "." adds nothing, and a base ending in a slash
// gets no second one, so "/" and "srv" make "/srv".
std::string Resolve(const std::string& base, const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  if (base == ".") return path;
  return base + (base.back() == '/' ? "" : "/") + path;
}

// A whole number from `low` to `high`, with an optional K or M (1024s) after it
// when `sizes` is set.
bool ReadNumber(std::string_view text, long long low, long long high, bool sizes, long long& value) {
  long long scale = 1;
  if (sizes && !text.empty()) {
    // Only one letter is taken off. "4M" leaves "4" with a scale of 1048576, while "4MB" keeps its
    // letters and fails the whole-text test below.
    const char unit = ToUpperAscii(text.back());
    if (unit == 'K' || unit == 'M') {
      scale = unit == 'K' ? 1024 : 1024 * 1024;
      text.remove_suffix(1);
    }
  }
  long long number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // The end pointer must reach the end of the text, so "10x" is refused, and so is a lone "K",
  // which is empty once its unit is removed.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return false;
  // The limit is divided before anything is multiplied, so the product cannot overflow. With a
  // limit of 256M, "300M" is refused here because 300 is above 268435456 / 1048576 = 256.
  if (number < 0 || number > high / scale) return false;
  number *= scale;
  if (number < low) return false;
  // `value` is written only on success; after a refusal the caller's variable still holds what it
  // had.
  value = number;
  return true;
}

bool HasControl(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  }
  return false;
}

// A category file the door will list: a DOS name of up to eight characters
// and .USA (the door keeps twelve characters of each name it finds).
bool GoodFileName(std::string_view name) {
  // Four characters or fewer would leave nothing in front of the extension. The test also keeps
  // the size() - 4 below from wrapping around.
  if (name.size() <= 4 || name.size() > 12) return false;
  if (ToUpperAscii(name.substr(name.size() - 4)) != ".USA") return false;
  if (name[0] == '.') return false;
  for (char c : name.substr(0, name.size() - 4)) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// What is wrong with an http or https address, or empty when nothing is:
// it must name a host (http:///feed.xml does not), any port must be a
// number from 1 to 65535, and libcurl must be able to read it.
std::string AddressFault(const std::string& address, std::size_t scheme_end) {
  const std::size_t start = scheme_end + 3;
  const std::size_t end = address.find_first_of("/?#", start);
  std::string authority = address.substr(start, end == std::string::npos ? std::string::npos : end - start);
  // A user name and password may contain a colon themselves, so everything up to the last '@' goes
  // before the port is looked for.
  if (const std::size_t at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
  std::string host = authority;
  std::string port;
  // A bracketed IPv6 host is full of colons, so its port is looked for only after the bracket:
  // "[::1]:8080" gives host "::1" and port "8080".
  if (!host.empty() && host[0] == '[') {
    const std::size_t close = host.find(']');
    if (close == std::string::npos) return "has an unclosed [ in its host";
    port = host.substr(close + 1);
    host = host.substr(1, close - 1);
    if (!port.empty() && port[0] != ':') return "has something after its host that is no port";
    if (!port.empty()) port.erase(0, 1);
  } else if (const std::size_t colon = host.find(':'); colon != std::string::npos) {
    port = host.substr(colon + 1);
    host.erase(colon);
  }
  if (host.empty()) return "names no host";
  // An authority ending in ']' is a bracketed host without a port, whose colons mean nothing here.
  // Any other colon promises a port, so "example.org:" is refused for its empty one.
  if (authority.find(':') != std::string::npos && authority.back() != ']') {
    long long number = 0;
    const auto [last, fault] = std::from_chars(port.data(), port.data() + port.size(), number);
    if (port.empty() || fault != std::errc() || last != port.data() + port.size() || number < 1 || number > 65535) {
      return "has a port that is not a number from 1 to 65535";
    }
  }
  CURLU* url = curl_url();
  if (url == nullptr) return {};
  // This only parses the address; nothing is fetched. The result code is a plain value, so the
  // handle can be released before the message is built.
  const CURLUcode code = curl_url_set(url, CURLUPART_URL, address.c_str(), 0);
  curl_url_cleanup(url);
  if (code != CURLUE_OK) return std::string("cannot be read as a URL (") + curl_url_strerror(code) + ")";
  return {};
}

// Serves for one Run, which moves the finished configuration out. A method that meets a fault
// stores the message through Fail and returns false, and that false travels up to Run, which stops
// there.
class Parser {
 public:
  explicit Parser(const std::string& path) : path_(path), base_(Folder(path)) {}

  ConfigResult Run(const std::string& text) {
    ConfigResult result;
    std::istringstream lines(text);
    std::string raw;
    while (std::getline(lines, raw)) {
      ++line_;
      if (!Line(Trim(raw))) {
        result.error = error_;
        return result;
      }
    }
    // A category is normally closed by the next header. The last one has none, so its missing feed
    // line must be caught here.
    if (!CloseCategory()) {
      result.error = error_;
      return result;
    }
    if (config_.categories.empty()) {
      result.error = path_ + ": no categories: add one with a line like [NEWS.USA] and a feed line";
      return result;
    }
    // The output folder has to be settled first, since the default state folder is built from it.
    // For /etc/gz/feeds.conf without either setting they become /etc/gz and
    // /etc/gz/.gazette-feeds.
    if (config_.output_dir.empty()) config_.output_dir = base_;
    if (config_.state_dir.empty()) config_.state_dir = Resolve(config_.output_dir, ".gazette-feeds");
    result.ok = true;
    result.config = std::move(config_);
    return result;
  }

 private:
  bool Fail(const std::string& what, int line = 0) {
    error_ = path_ + ":" + std::to_string(line == 0 ? line_ : line) + ": " + what;
    return false;
  }

  bool Line(const std::string& line) {
    // Only a '#' that opens the line makes a comment, so one further on, such as a fragment in an
    // address, stays part of the value.
    if (line.empty() || line[0] == '#') return true;
    if (HasControl(line)) return Fail("control characters are not allowed");
    if (line[0] == '[') return Section(line);
    const std::size_t gap = line.find_first_of(" \t");
    const std::string key = ToLowerAscii(line.substr(0, gap));
    const std::string value = gap == std::string::npos ? "" : Trim(line.substr(gap));
    // `current_` never returns to null once a category is open, so general settings are accepted
    // only above the first header.
    if (current_ == nullptr) return Global(key, value);
    return InCategory(key, value);
  }

  bool Section(const std::string& line) {
    if (line.back() != ']') return Fail("a category line must look like [NEWS.USA]");
    // The previous category is checked before push_back, which may move the vector's elements and
    // leave `current_` pointing at freed memory until it is set again.
    if (!CloseCategory()) return false;
    // A line that starts with '[' and ends with ']' has at least two characters, so size() - 2
    // cannot wrap; "[]" gives an empty name, refused next.
    const std::string name = Trim(std::string_view(line).substr(1, line.size() - 2));
    if (!GoodFileName(name)) {
      return Fail("\"" + name + "\" is not a category file name: up to 8 letters, digits, '_' or '-', then .USA");
    }
    // Upper case makes [news.usa] and [NEWS.USA] the same category, while `file_name` keeps the
    // spelling of the configuration.
    const std::string key = ToUpperAscii(name);
    if (const auto it = seen_.find(key); it != seen_.end()) {
      return Fail("category " + name + " is already named on line " + std::to_string(it->second));
    }
    seen_.emplace(key, line_);
    config_.categories.push_back(Category{});
    current_ = &config_.categories.back();
    current_->file_name = name;
    // A default that a title line may replace: NEWS.USA starts with "THE DAILY GAZETTE -- NEWS".
    current_->title = "THE DAILY GAZETTE -- " + ToUpperAscii(name.substr(0, name.size() - 4));
    current_->line = line_;
    return true;
  }

  bool CloseCategory() {
    if (current_ != nullptr && current_->feeds.empty()) {
      return Fail("category " + current_->file_name + " has no feed line", current_->line);
    }
    return true;
  }

  // A setting given twice is no fault; the later line wins. The numeric casts below lose nothing,
  // because ReadNumber has already held the value to its range.
  bool Global(const std::string& key, const std::string& value) {
    long long number = 0;
    if (key == "output" || key == "state") {
      if (value.empty()) return Fail("\"" + key + "\" needs a folder");
      (key == "output" ? config_.output_dir : config_.state_dir) = Resolve(base_, value);
      (key == "output" ? config_.output_line : config_.state_line) = line_;
      return true;
    }
    if (key == "connect-timeout" || key == "timeout") {
      if (!ReadNumber(value, 1, 3600, false, number)) {
        return Fail("\"" + key + "\" needs a whole number of seconds from 1 to 3600, not \"" + value + "\"");
      }
      (key == "timeout" ? config_.timeout_seconds : config_.connect_timeout_seconds) = static_cast<long>(number);
      return true;
    }
    if (key == "max-size") {
      if (!ReadNumber(value, 1024, 256ll << 20, true, number)) {
        return Fail("\"max-size\" needs a size from 1K to 256M (bytes, or with K or M), not \"" + value + "\"");
      }
      config_.max_feed_bytes = static_cast<std::size_t>(number);
      return true;
    }
    if (key == "redirects") {
      if (!ReadNumber(value, 0, 20, false, number)) {
        return Fail("\"redirects\" needs a whole number from 0 to 20, not \"" + value + "\"");
      }
      config_.max_redirects = static_cast<long>(number);
      return true;
    }
    if (key == "connections" || key == "host-connections") {
      if (!ReadNumber(value, 1, 64, false, number)) {
        return Fail("\"" + key + "\" needs a whole number from 1 to 64, not \"" + value + "\"");
      }
      (key == "connections" ? config_.max_connections : config_.max_host_connections) = static_cast<long>(number);
      return true;
    }
    if (key == "max-text") {
      if (!ReadNumber(value, 0, 100000, false, number)) {
        return Fail("\"max-text\" needs a whole number from 0 (no limit) to 100000, not \"" + value + "\"");
      }
      config_.max_text = static_cast<std::size_t>(number);
      return true;
    }
    // These keys are valid further down, so they get a hint about their place instead of being
    // called unknown.
    if (key == "title" || key == "keep" || key == "feed") {
      return Fail("\"" + key + "\" belongs to a category: start one with a line like [NEWS.USA]");
    }
    return Fail("unknown setting \"" + key + "\"");
  }

  bool InCategory(const std::string& key, const std::string& value) {
    long long number = 0;
    if (key == "title") {
      current_->title = value;
      return true;
    }
    if (key == "keep") {
      if (!ReadNumber(value, 1, 1000, false, number)) {
        return Fail("\"keep\" needs a whole number from 1 to 1000, not \"" + value + "\"");
      }
      current_->keep = static_cast<std::size_t>(number);
      return true;
    }
    if (key == "feed") return Feed(value);
    return Fail("unknown category setting \"" + key + "\"");
  }

  bool Feed(const std::string& value) {
    if (value.empty()) return Fail("\"feed\" needs an address: an http or https URL, a file: URL or a path");
    const std::size_t gap = value.find_first_of(" \t");
    FeedSource source;
    source.line = line_;
    std::string address = value.substr(0, gap);
    if (gap != std::string::npos) source.name = Trim(value.substr(gap));
    const std::size_t scheme_end = address.find("://");
    // The scheme is lowered only for comparing. An address without "://" has an empty scheme and
    // is taken as a local path below.
    const std::string scheme = scheme_end == std::string::npos ? "" : ToLowerAscii(address.substr(0, scheme_end));
    if (scheme == "http" || scheme == "https") {
      if (const std::string fault = AddressFault(address, scheme_end); !fault.empty()) {
        return Fail("the address \"" + address + "\" " + fault);
      }
      source.address = address;
    } else if (scheme == "file") {
      std::string path = address.substr(scheme_end + 3);
      if (path.rfind("localhost/", 0) == 0) path = path.substr(9);
      if (path.empty() || path[0] != '/') {
        return Fail("a file: address needs an absolute path (file:///srv/feed.xml), not \"" + address + "\"");
      }
      source.address = path;
      source.is_file = true;
    } else if (!scheme.empty()) {
      return Fail("the address \"" + address + "\" is not http, https or file");
    } else {
      source.address = Resolve(base_, address);
      source.is_file = true;
    }
    current_->feeds.push_back(std::move(source));
    return true;
  }

  std::string path_;
  std::string base_;
  int line_ = 0;
  std::string error_;
  Config config_;
  // Points into `config_.categories`, so it must be set anew after every push_back there.
  Category* current_ = nullptr;
  std::map<std::string, int> seen_;
};

}  // namespace

ConfigResult ParseConfig(const std::string& path, const std::string& text) {
  return Parser(path).Run(text);
}

// Menu number n is entry n - 1. The names must stay in upper case, because MenuGapWarning looks
// them up in a set of upper-case names.
const char* const kMenuCategoryFiles[19] = {
    "LEGAL.USA",   "ADVERTIS.USA", "ENERGY.USA", "INSURE.USA",  "PERSONAL.USA", "TRAVEL.USA",   "TELECOM.USA",
    "WEATHER.USA", "INTERNTL.USA", "ISSUES.USA", "BONUS.USA",   "HEALTH.USA",   "NEWS.USA",     "SPORTS.USA",
    "TRENDS.USA",  "BANKING.USA",  "TECHNOL.USA", "REALTORS.USA", "HEADLINE.USA"};

std::string MenuGapWarning(const Config& config, const std::vector<std::string>& present) {
  std::set<std::string> there;
  for (const Category& category : config.categories) there.insert(ToUpperAscii(category.file_name));
  for (const std::string& name : present) there.insert(ToUpperAscii(name));
  int last = 0;
  for (int n = 1; n <= 19; ++n) {
    // Ends as the highest menu number in use; only gaps below it matter. With LEGAL.USA and
    // ENERGY.USA present it is 3, and ADVERTIS.USA (2) is reported.
    if (there.count(kMenuCategoryFiles[n - 1]) > 0) last = n;
  }
  std::string missing;
  for (int n = 1; n < last; ++n) {
    if (there.count(kMenuCategoryFiles[n - 1]) > 0) continue;
    missing += (missing.empty() ? "" : ", ") + std::string(kMenuCategoryFiles[n - 1]) + " (" + std::to_string(n) + ")";
  }
  // This return also covers `last` being 0, when no menu file is present: the loop above then
  // finds nothing, and the index last - 1 below is never reached.
  if (missing.empty()) return {};
  return "warning: the door's menu takes no number above the count of category files, so fill the categories "
         "from 1 upward; " +
         std::string(kMenuCategoryFiles[last - 1]) + " is number " + std::to_string(last) +
         ", but these have neither a file nor a feed: " + missing;
}

namespace {

// Trailing slashes go first, or Folder would give "/a/b" for "/a/b/" instead of "/a". A lone "/"
// is kept and is its own parent.
std::string ParentOf(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return Folder(path);
}

}  // namespace

ConfigResult LoadConfig(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ConfigResult result;
    result.error = path + ": cannot be read";
    return result;
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (text.str().size() > (1u << 20)) {
    ConfigResult result;
    result.error = path + ": larger than 1 MiB, which no configuration needs";
    return result;
  }
  ConfigResult result = ParseConfig(path, text.str());
  if (!result.ok) return result;
  const Config& config = result.config;
  // Turns the parsed result into a failure. The configuration stays in it, so callers must go by
  // `ok`.
  const auto fail = [&](int line, const std::string& what) {
    result.ok = false;
    result.error = path + ":" + std::to_string(line) + ": " + what;
    return result;
  };
  if (!IsFolder(config.output_dir)) {
    const std::string what = FileExists(config.output_dir) ? "\" is not a folder" : "\" does not exist (make it first)";
    return fail(config.output_line, "the output folder \"" + config.output_dir + what);
  }
  // An existing state folder is enough; otherwise its parent must exist, so that only the last
  // folder of the path is left to be made.
  if (!FileExists(config.state_dir) && !IsFolder(ParentOf(config.state_dir))) {
    return fail(config.state_line != 0 ? config.state_line : config.output_line,
                "the state folder \"" + config.state_dir + "\" cannot be made: the folder above it does not exist");
  }
  return result;
}

}  // namespace gazette::feeds
