#pragma once
// The cause a load error names for a file that is there but could not be
// opened (ReportLoadError and the readers that open files themselves).

#include <string>

// What is wrong with a file that could not be opened although it is there:
// "it is a folder, not a file" or "it cannot be read (<cause of the error>)";
// empty when it is missing, where checking the path is the right advice.
// `error` is the failed open's error number.
std::string DescribeLoadFailure(const char* fileName, int error);
