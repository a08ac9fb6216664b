/*
 * Resolves each Help menu web entry to an address in three steps: a value set during the run wins,
 * then a non-empty environment variable, then the built-in fallback. The setter only fills or
 * clears the override slot, so clearing it lets the environment and the fallback show through
 * again. webAddressUrl is a separate filter for whatever address results.
 */
#include "app/help_addresses.h"

#include <cstdlib>
#include <optional>

namespace {

struct Entry {
    const char* variable;
    const char* fallback;
};

// The defaults are placeholders in a domain reserved for examples: an
// installation names its own pages.
constexpr Entry kEntries[HELP_WEB_ENTRIES] = {
    {"SYLVO_URL_WEBSITE", "https://sylvo.example.org/"},
    {"SYLVO_URL_STORE", "https://sylvo.example.org/store/"},
    {"SYLVO_URL_USER_GROUP", "https://sylvo.example.org/community/"},
    {"SYLVO_URL_REFERENCE", "https://sylvo.example.org/downloads/reference.pdf"},
    {"SYLVO_URL_TUTORIAL", "https://sylvo.example.org/downloads/tutorial.pdf"},
};

// One override per entry; empty until setHelpWebAddress stores a copy of the given text.
std::optional<std::string> set_addresses[HELP_WEB_ENTRIES];

bool known(int entry)
{
    return entry >= 0 && entry < HELP_WEB_ENTRIES;
}

} // namespace

std::string helpWebAddress(int entry)
{
    if (!known(entry))
        return std::string();
    if (set_addresses[entry])
        return *set_addresses[entry];
    const char* value = std::getenv(kEntries[entry].variable);
    // A variable set to the empty string counts as unset, so the entry gets its fallback rather
    // than an empty address.
    return value && *value ? value : kEntries[entry].fallback;
}

void setHelpWebAddress(int entry, const char* address)
{
    if (!known(entry))
        return;
    if (address)
        set_addresses[entry] = address;
    else
        set_addresses[entry].reset();
}

QUrl webAddressUrl(const std::string& address)
{
    QUrl url(QString::fromUtf8(address.c_str()), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != "http" && scheme != "https") || url.host().isEmpty())
        return QUrl();
    return url;
}
