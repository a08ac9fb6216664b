#pragma once
// The web addresses of the Help menu's five web entries. They belong to the
// installation: each starts from a default, an installation may set it in
// the environment (SYLVO_URL_WEBSITE, SYLVO_URL_STORE, SYLVO_URL_USER_GROUP,
// SYLVO_URL_REFERENCE, SYLVO_URL_TUTORIAL), and the program may set it while
// it runs. Only http and https addresses are ever opened: the desktop's
// opener would also start local files and programs.
#include <QUrl>

#include <string>

enum HelpWebEntry {
    HELP_WEBSITE = 0,
    HELP_ONLINE_STORE = 1,
    HELP_USER_GROUP = 2,
    HELP_REFERENCE = 3,
    HELP_TUTORIAL = 4,
    HELP_WEB_ENTRIES = 5,
};

// The entry's address; empty for an unknown entry.
std::string helpWebAddress(int entry);
// Replaces the entry's address for the rest of the run; null restores the
// installation's one.
void setHelpWebAddress(int entry, const char* address);
// The address as a URL the program may open: an absolute http or https URL
// with a host; an invalid URL otherwise.
QUrl webAddressUrl(const std::string& address);
