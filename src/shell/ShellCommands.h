// The Tools and Help menus' commands that lead out of the document: a second copy of the program, the
// user guide, the homepage, a mail to the developers and the About text.
#pragma once

#include "App.h"

#include <string>

namespace strandel {

// Starts the program again on the document's file (no argument when there has been none).
void NewInstance1Click(TApp& app);
// Opens the user guide readme.txt (see ReadmePath).
void ViewReadme1Click(TApp& app);
void VisitHomepage1Click(TApp& app);
void SendEmail1Click(TApp& app);

// "mailto:" link to the recipient with the program title as subject, percent-encoded.
std::string MailLink(const std::string& recipient);
// The About box text: name, version and build date, an empty line, the credit and, where the settings
// hold real ones, the homepage and the mail address.
std::string AboutText(const TApp& app);
// The day this program was built ("14. 12. 2026"; SOURCE_DATE_EPOCH when the build sets it).
std::string BuildDate();
// Whether an address from the settings leads somewhere: not empty, and not the shipped placeholder on an
// example domain (example.org, .com, .net), which the Help menu does not offer.
bool IsRealAddress(const std::string& address);

} // namespace strandel
