#pragma once
// The developer channel that stands in for the debugger output. Text goes to
// standard error and to every registered sink (tests capture the log here).

#include <functional>
#include <string_view>

namespace plat::debug {

// Sends a fixed text to the developer channel, exactly as given.
void OutputDebugString(const char* text);

// Sends a text to the registered sinks only, never to standard error: for
// callers that write standard error themselves and would otherwise print
// every line twice.
void OutputToSinks(const char* text);

using Sink = std::function<void(std::string_view text)>;

// Registers a sink that receives every text sent to the channel; returns an id
// for RemoveSink. Sinks are called on the sending thread.
int AddSink(Sink sink);
void RemoveSink(int id);

// When false, the channel no longer echoes to standard error (sinks still run).
void SetEchoToStderr(bool echo);

}  // namespace plat::debug
