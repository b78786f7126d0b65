#pragma once
// The record that the drawing stand-ins (passes of the level, the effects
// and the terrain that draw nothing yet) write one line per call into, so
// that the order of a frame can be read back. Nothing is kept while no
// record is set.

#include <string>
#include <string_view>
#include <vector>

// The record to append to; null stops recording.
void SetStandInLog(std::vector<std::string>* log);
std::vector<std::string>* GetStandInLog();
// A line is copied only while a record is set: the calls stand in the
// frame's path and cost nothing otherwise.
void LogStandInCall(std::string_view line);
