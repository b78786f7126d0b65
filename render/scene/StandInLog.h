#pragma once
// The record that the drawing stand-ins (passes of the level, the effects
// and the terrain that draw nothing yet) write one line per call into, so
// that the order of a frame can be read back. Nothing is kept while no
// record is set.

#include <string>
#include <vector>

// The record to append to; null stops recording.
void SetStandInLog(std::vector<std::string>* log);
std::vector<std::string>* GetStandInLog();
void LogStandInCall(const std::string& line);
