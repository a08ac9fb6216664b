#pragma once
// Batch conversion: every model matching a file pattern is loaded and
// written beside itself in one export format, without showing a window.
#include <string>
#include <vector>

class ApplicationWindow;

// The files matching a pattern, as the pattern names them (a directory part
// stays), in sorted order; none for no match.
std::vector<std::string> batchExpandPattern(const char* pattern);

// The exit code: 0 when every file was converted or nothing matched, 1 for
// an option not in the table, or when a file could not be loaded or written
// (those are skipped with a message, the others still converted).
int runBatchConversion(ApplicationWindow* window, const char* option, const char* pattern);
