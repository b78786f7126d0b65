/*
 * Builds server addresses and runs HTTP or FTP transfers through libcurl. Connect and Fetch both
 * get the address from BaseUrl and a prepared handle from MakeHandle, then let Perform drive it,
 * so that the abort flag and the deadline are looked at while data flows. Arriving bytes pass
 * through OnWrite, which notes in a FetchState why it stopped a transfer. Fetch reads those notes
 * before libcurl's own result code, since that code cannot tell the reasons apart.
 */
#include "platform/inet/Inet.h"

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <mutex>

#include "platform/debug/Debug.h"

namespace plat::inet {

namespace {

// A server that stops sending for this long counts as gone, so a transfer
// never hangs the update thread for good.
constexpr long kConnectTimeoutSeconds = 15;
constexpr long kStallSeconds = 30;

// Global set-up must be complete before other libcurl calls. call_once makes threads that arrive
// together wait for the first one to finish it.
void StartCurl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlPtr = std::unique_ptr<CURL, CurlDeleter>;
using SlistPtr = std::unique_ptr<curl_slist, SlistDeleter>;

// Zero and negative ports both select the protocol's default.
int PortOf(const Connection& c) {
  if (c.port > 0) return c.port;
  return c.protocol == Protocol::Http ? 80 : 21;
}

// Escapes element by element, since escaping the whole path would turn its slashes into %2F. Empty
// elements vanish and a leading slash is supplied: "a\b c//d/" becomes "/a/b%20c/d/". An empty
// path gives "/".
std::string Escape(CURL* curl, const std::string& remotePath) {
  std::string out;
  size_t from = 0;
  std::string path = remotePath;
  for (char& ch : path) {
    if (ch == '\\') ch = '/';
  }
  // After a trailing slash, from equals the size; substr then yields an empty element instead of
  // throwing, and the loop ends at the missing next slash.
  while (from <= path.size()) {
    size_t slash = path.find('/', from);
    const std::string element =
        path.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
    // libcurl takes a length of 0 to mean "measure the string", so empty elements are kept away
    // from the escape call.
    if (!element.empty()) {
      char* escaped = curl_easy_escape(curl, element.data(), static_cast<int>(element.size()));
      out += '/';
      if (escaped != nullptr) out += escaped;
      curl_free(escaped);
    }
    if (slash == std::string::npos) break;
    from = slash + 1;
  }
  // The loop drops the empty element after a final slash, so the slash is put back here; on a
  // server it can tell a directory from a file.
  if (!path.empty() && path.back() == '/') out += '/';
  return out.empty() ? "/" : out;
}

std::string BaseUrl(const Connection& c) {
  // A host that would change what the address means (a user part, a path, a
  // space) is not a host name.
  for (char ch : c.host) {
    // Where char is signed, bytes from 0x80 up are negative and fall under the last test too. The
    // empty string returned is the failure sign that callers check for.
    if (ch == '@' || ch == '/' || ch == '\\' || ch == '?' || ch == '#' || ch == ' ' || ch < 0x21) return {};
  }
  if (c.host.empty()) return {};
  return std::string(c.protocol == Protocol::Http ? "http://" : "ftp://") + c.host + ":" +
         std::to_string(PortOf(c));
}

// May return an empty pointer, which callers must test. Strings set here are copied by libcurl, so
// the Connection need not outlive the call.
CurlPtr MakeHandle(const Connection& c) {
  StartCurl();
  CurlPtr curl(curl_easy_init());
  if (!curl) return curl;
  CURL* h = curl.get();
  // Keeps libcurl from using signals for its timeouts, which does not go well with several
  // threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  // Less than 1 byte per second for kStallSeconds ends the transfer with a libcurl error. That
  // reaches Fetch as a result code, not as Ending::TimedOut, which stands for the caller's
  // deadline alone.
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
  curl_easy_setopt(h, CURLOPT_USERAGENT, c.agent.c_str());
  // Only the protocol asked for: a redirect never leads elsewhere.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, c.protocol == Protocol::Http ? "http" : "ftp");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  if (c.protocol == Protocol::Ftp) {
    curl_easy_setopt(h, CURLOPT_USERNAME, c.user.c_str());
    curl_easy_setopt(h, CURLOPT_PASSWORD, c.password.c_str());
    // Extended passive mode is tried first; libcurl falls back to plain passive mode when the
    // server does not know it.
    curl_easy_setopt(h, CURLOPT_FTP_USE_EPSV, 1L);
    curl_easy_setopt(h, CURLOPT_TRANSFERTEXT, 0L);
  }
  return curl;
}

// Lives on Fetch's stack for one transfer and borrows the caller's callbacks, so it must not be
// used once Fetch has returned.
struct FetchState {
  CURL* curl = nullptr;
  const StartCallback* start = nullptr;
  const DataCallback* data = nullptr;
  uint64_t maxBytes = UINT64_MAX;
  uint64_t received = 0;
  bool started = false;
  bool refused = false;
  bool writeFailed = false;
  bool tooLarge = false;
};

// Does its work on the first call and returns true on later ones. OnWrite calls it before the
// first piece, and Fetch calls it after a success that brought no data. The size limit is tested
// before the start callback, so a caller does not prepare a file for a body already announced as
// too large.
bool BeginData(FetchState& s) {
  if (s.started) return true;
  s.started = true;
  curl_off_t length = -1;
  if (curl_easy_getinfo(s.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) length = -1;
  if (length > 0 && static_cast<uint64_t>(length) > s.maxBytes) {
    s.tooLarge = true;
    return false;
  }
  if (*s.start && !(*s.start)(length < 0 ? -1 : static_cast<int64_t>(length))) {
    s.refused = true;
    return false;
  }
  return true;
}

// Returning a count other than the one received makes libcurl end the transfer with a write error;
// returning 0 is how each refusal stops it.
size_t OnWrite(char* ptr, size_t size, size_t count, void* user) {
  auto& s = *static_cast<FetchState*>(user);
  const size_t n = size * count;
  if (!BeginData(s)) return 0;
  // Counted before the piece is passed on, so one that crosses the limit is withheld whole: with a
  // limit of 1000 and 900 received, a piece of 200 makes 1100 and the callback has seen 900.
  s.received += n;
  if (s.received > s.maxBytes) {
    s.tooLarge = true;
    return 0;
  }
  if (n != 0 && *s.data && !(*s.data)(reinterpret_cast<const uint8_t*>(ptr), n)) {
    s.writeFailed = true;
    return 0;
  }
  return n;
}

// Done says only that neither the flag nor the deadline ended the run; whether it succeeded is in
// the CURLcode.
enum class Ending { Done, Aborted, TimedOut };

// Runs one transfer to its end, looking at the abort flag and the deadline
// between waits of at most a tenth of a second (a blocking perform would sit
// in a slow server's read for as long as the server likes).
Ending Perform(CURL* curl, const FetchLimits& limits, CURLcode* code) {
  *code = CURLE_FAILED_INIT;
  if (limits.abort != nullptr && limits.abort->load()) return Ending::Aborted;
  struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
  };
  std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
  // The code was preset to CURLE_FAILED_INIT, so leaving here, or through a failed multi call
  // below, is not mistaken for a finished transfer.
  if (!multi || curl_multi_add_handle(multi.get(), curl) != CURLM_OK) return Ending::Done;
  const auto start = std::chrono::steady_clock::now();
  Ending ending = Ending::Done;
  for (;;) {
    int running = 0;
    if (curl_multi_perform(multi.get(), &running) != CURLM_OK) break;
    // Completion is looked at before the flag and the deadline, so a transfer that finishes in the
    // same round still counts as done.
    if (running == 0) {
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == curl) *code = message->data.result;
      }
      break;
    }
    if (limits.abort != nullptr && limits.abort->load()) {
      ending = Ending::Aborted;
      break;
    }
    // The steady clock is immune to changes of the system time. With a deadline of 5000 ms the
    // check falls at most about one 100 ms wait late.
    if (limits.deadline.count() > 0 && std::chrono::steady_clock::now() - start >= limits.deadline) {
      ending = Ending::TimedOut;
      break;
    }
    // Returns early when a socket has activity, so the 100 ms bound costs a busy transfer no
    // speed.
    if (curl_multi_poll(multi.get(), nullptr, 0, 100, nullptr) != CURLM_OK) break;
  }
  // The easy handle belongs to the caller and must leave the multi handle before either is cleaned
  // up.
  curl_multi_remove_handle(multi.get(), curl);
  return ending;
}

}  // namespace

std::string MakeUrl(const Connection& connection, const std::string& remotePath) {
  const std::string base = BaseUrl(connection);
  if (base.empty()) return {};
  StartCurl();
  // The handle is needed only for escaping; nothing is sent. Failure gives an empty string.
  CurlPtr curl(curl_easy_init());
  if (!curl) return {};
  return base + Escape(curl.get(), remotePath);
}

bool Connect(const Connection& connection, const std::atomic<bool>* abort) {
  const std::string base = BaseUrl(connection);
  if (base.empty()) {
    plat::debug::OutputDebugString("Update server: no host name set\n");
    return false;
  }
  CurlPtr curl = MakeHandle(connection);
  if (!curl) return false;
  CURL* h = curl.get();
  const std::string url = base + "/";
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  if (connection.protocol == Protocol::Http) {
    // Stops once the connection stands, without sending a request.
    curl_easy_setopt(h, CURLOPT_CONNECT_ONLY, 1L);
  } else {
    // Logs in and lists nothing: the login is what is being tried.
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  }
  FetchLimits limits;
  limits.abort = abort;
  CURLcode code = CURLE_OK;
  // An abort is not logged as a failure. TimedOut cannot occur, as the deadline stays at zero.
  if (Perform(h, limits, &code) == Ending::Aborted) return false;
  if (code != CURLE_OK) {
    plat::debug::OutputDebugString(
        ("Update server: cannot connect to " + url + ": " + curl_easy_strerror(code) + "\n").c_str());
    return false;
  }
  return true;
}

FetchResult Fetch(const Connection& connection, const std::string& remotePath, const StartCallback& start,
                  const DataCallback& data, const FetchLimits& limits) {
  const std::string base = BaseUrl(connection);
  if (base.empty()) return FetchResult::NotConnected;
  CurlPtr curl = MakeHandle(connection);
  if (!curl) return FetchResult::NotConnected;
  CURL* h = curl.get();
  const std::string url = base + Escape(h, remotePath);
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  // libcurl keeps a pointer to the header list instead of copying it, so the list has to live
  // until Perform is through.
  SlistPtr headers;
  if (connection.protocol == Protocol::Http) {
    curl_slist* list = curl_slist_append(nullptr, "Accept: text/*, application/*");
    if (list != nullptr) list = curl_slist_append(list, "Cache-Control: no-cache");
    if (list != nullptr) list = curl_slist_append(list, "Pragma: no-cache");
    headers.reset(list);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    // Turns an answer of 400 or above into an error code, so the server's error page is not
    // delivered as file content.
    curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
  }
  FetchState state;
  state.curl = h;
  state.start = &start;
  state.data = &data;
  state.maxBytes = limits.maxBytes;
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &OnWrite);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &state);
  CURLcode code = CURLE_OK;
  const Ending ending = Perform(h, limits, &code);
  if (ending == Ending::Aborted) {
    plat::debug::OutputDebugString(("Transfer of " + url + " stopped: aborted\n").c_str());
    return FetchResult::Aborted;
  }
  if (ending == Ending::TimedOut) {
    plat::debug::OutputDebugString(("Transfer of " + url + " stopped: it ran past its deadline of " +
                                    std::to_string(limits.deadline.count()) + " ms\n")
                                       .c_str());
    return FetchResult::TimedOut;
  }
  // All three stops reach libcurl as the same write error, so the flags have to be read before the
  // code.
  if (state.tooLarge) {
    plat::debug::OutputDebugString(
        ("Transfer of " + url + " stopped: more than " + std::to_string(limits.maxBytes) + " bytes\n")
            .c_str());
    return FetchResult::TooLarge;
  }
  if (state.refused) return FetchResult::Refused;
  if (state.writeFailed) return FetchResult::WriteFailed;
  switch (code) {
    case CURLE_OK:
      // An empty file never reaches OnWrite, so the start callback gets its one call here. When
      // data has already begun this does nothing.
      if (!BeginData(state)) return FetchResult::Refused;
      return FetchResult::Ok;
    case CURLE_HTTP_RETURNED_ERROR:
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_FTP_COULDNT_RETR_FILE:
      return FetchResult::NotFound;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_LOGIN_DENIED:
    case CURLE_SEND_ERROR:
      // The same code means different things by time: before any data the server was not reached,
      // afterwards the transfer broke off.
      if (!state.started) return FetchResult::NotConnected;
      return FetchResult::ReadFailed;
    default:
      plat::debug::OutputDebugString(
          ("Transfer of " + url + " failed: " + curl_easy_strerror(code) + "\n").c_str());
      return state.started || code == CURLE_PARTIAL_FILE ? FetchResult::ReadFailed
                                                         : FetchResult::NotConnected;
  }
}

}  // namespace plat::inet
