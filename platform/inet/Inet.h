#pragma once
// File transfers from an update server over HTTP or FTP (libcurl). A
// connection names the server and how to log in; each fetch is one whole
// transfer, handed to the caller piece by piece as it arrives. Nothing here
// keeps state between calls but libcurl's one-time start.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace plat::inet {

enum class Protocol { Http, Ftp };

struct Connection {
  Protocol protocol = Protocol::Http;
  std::string host;
  int port = 0;          // 0: the protocol's own (80, 21)
  std::string user;      // FTP only
  std::string password;  // FTP only; never logged
  std::string agent;     // sent as the user agent (HTTP) / in the log
};

enum class FetchResult {
  Ok,
  NotFound,      // no such file, or the server answered 400 or above
  Refused,       // the start callback refused (the local file could not be made)
  ReadFailed,    // the transfer broke off, or brought fewer bytes than announced
  WriteFailed,   // the data callback refused
  NotConnected,  // the request could not be sent
  TooLarge,      // the server announced or sent more than the fetch allows
  Aborted,       // the caller's abort flag was set
  TimedOut,      // the whole transfer took longer than its deadline
};

// What one fetch may take. A transfer is watched at least every tenth of a
// second, so a set abort flag ends it within that time, whatever the server
// does.
struct FetchLimits {
  uint64_t maxBytes = UINT64_MAX;         // the most the body may hold
  std::chrono::milliseconds deadline{0};  // 0: none (the stall rule still holds)
  const std::atomic<bool>* abort = nullptr;
};

// Called once before the first data (also for an empty file) with the size
// the server announced, or -1 when it announced none; false stops the fetch.
using StartCallback = std::function<bool(int64_t announcedSize)>;
// Called with each piece in order; false stops the fetch.
using DataCallback = std::function<bool(const uint8_t* data, size_t size)>;

// True when the server can be reached (HTTP) or logged into (FTP); false at
// once when the abort flag is set.
bool Connect(const Connection& connection, const std::atomic<bool>* abort = nullptr);

// Fetches one file by its path on the server ("/a/b/c.bz2"; backslashes are
// taken as slashes, each element is escaped). HTTP asks for a fresh copy
// (no cache) with the accept types "text/*" and "application/*"; FTP
// transfers in binary, passive mode. The limits stop it before the callbacks
// see a byte past the bound.
FetchResult Fetch(const Connection& connection, const std::string& remotePath, const StartCallback& start,
                  const DataCallback& data, const FetchLimits& limits = {});

// The address a path is fetched from (for logs; the password never appears).
std::string MakeUrl(const Connection& connection, const std::string& remotePath);

}  // namespace plat::inet
