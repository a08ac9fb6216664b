/*
 * Sorts argv into interactive, batch, help or usage-error modes without needing a display, and
 * builds the usage text from the batch option table. commandLineRead checks the argument count
 * first, then help, then a leading '-' as a batch option checked against batchOptionFind, and
 * otherwise a single model name. Every failing result comes from usage_error, whose mode stays at
 * the default USAGE_ERROR.
 */
#include "app/command_line.h"

#include "app/batch_conversion.h"

#include <algorithm>
#include <cstring>

namespace {

bool is_help(const char* arg)
{
    return std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0;
}

CommandLine usage_error(std::string error)
{
    CommandLine c;
    c.error = std::move(error);
    return c;
}

} // namespace

CommandLine commandLineRead(int argc, char** argv)
{
    // A null argv, an argc below 1 or more than two arguments gives an empty message, so only the
    // usage is shown.
    if (argc < 1 || argc > 3 || !argv)
        return usage_error({});
    CommandLine c;
    if (argc == 1) {
        c.mode = CommandMode::INTERACTIVE;
        return c;
    }
    const char* first = argv[1];
    if (is_help(first)) {
        c.mode = CommandMode::HELP;
        return c;
    }
    // A model's name never starts with '-' here; "./-name.svr" names one.
    if (first[0] == '-') {
        // The option is checked before the missing pattern, so "-xyz" alone reports the unknown
        // option.
        if (!batchOptionFind(first))
            return usage_error("unknown option " + std::string(first));
        if (argc == 2)
            return usage_error("option " + std::string(first) + " needs a file pattern");
        c.mode = CommandMode::BATCH;
        c.option = first;
        c.file = argv[2];
        return c;
    }
    // A model name followed by another argument is also a usage error with an empty message.
    if (argc == 3)
        return usage_error({});
    c.mode = CommandMode::INTERACTIVE;
    c.file = first;
    return c;
}

std::string commandLineUsage(const char* program)
{
    const std::string name = program && *program ? program : "sylvo";
    const std::string indent(7, ' ');
    std::string text = "Usage: " + name + " [file.svr]\n";
    text += indent + name + " -h | --help\n";
    // The condition declares o, so the loop stops at the first index past the table.
    for (int i = 0; const BatchOption* o = batchOptionAt(i); ++i) {
        std::string option = o->option;
        // Short options are padded to six columns so the pattern column lines up; "-obj" becomes
        // "-obj  ". Longer options are left unchanged.
        option.resize(std::max<size_t>(option.size(), 6), ' ');
        std::string written = std::string("name.svr") + o->extension;
        if (o->companion)
            written += std::string(" and name.svr") + o->companion;
        text += indent + name + " " + option + " 'pattern'  " + o->format + ": writes " + written +
                " beside each model\n";
    }
    text += "The modeller's window needs a display; batch conversion does not.\n";
    return text;
}
