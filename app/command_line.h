#pragma once
// The program's command line, read before anything needs a display:
//   sylvo                     the modeller with an empty model
//   sylvo file.svr            the modeller, the file loaded
//   sylvo -obj 'pattern'      batch conversion (one option per format)
//   sylvo -h | --help         the usage on the standard output
// Anything else is a usage error: its message and the usage go to the
// standard error and the program ends with 1.
#include <string>

enum class CommandMode { INTERACTIVE, BATCH, HELP, USAGE_ERROR };

struct CommandLine {
    CommandMode mode = CommandMode::USAGE_ERROR;
    const char* file = nullptr;   // the model (interactive) or the pattern (batch)
    const char* option = nullptr; // the batch option
    std::string error;            // the line before the usage, or empty
};

CommandLine commandLineRead(int argc, char** argv);
// The usage text, one line for each form and each batch option.
std::string commandLineUsage(const char* program);
