#pragma once
// Batch conversion: every model matching a file pattern is loaded and
// written beside itself in one export format, without showing a window.
#include <string>
#include <vector>

class ApplicationWindow;

// One export format of the command line: its option, the extension added
// to each model's name, the save action, what the usage calls it and the
// extension of a second file the format writes beside the first (or null).
struct BatchOption {
    const char* option;
    const char* extension;
    int action;
    const char* format;
    const char* companion;
};

// The options in the order the usage lists them; null past the last.
const BatchOption* batchOptionAt(int index);
// The row of an option, compared exactly; null when it is not one.
const BatchOption* batchOptionFind(const char* option);

// The files matching a pattern, as the pattern names them (a directory part
// stays), in sorted order; none for no match.
std::vector<std::string> batchExpandPattern(const char* pattern);

// The exit code: 0 when every file was converted, 1 for an option not in
// the table (nothing is loaded), or when a file could not be loaded or
// written, or the pattern named no file ("can't load" names it: those are
// skipped, the others still converted). Each file written says "wrote".
int runBatchConversion(ApplicationWindow* window, const char* option, const char* pattern);
