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
// The About box text: name, version and date, an empty line, the credit and how to reach the developers.
std::string AboutText(const TApp& app);

} // namespace strandel
