// The window in the user's language, through Qt's translators.
//
// The program's own texts are the source: the Russian captions of its menus and dialogs and the English
// of its messages, which is what a Russian locale shows. Every other locale gets the English translation
// (strandel_en.qm); a Russian window names its undo steps in Russian (strandel_ru.qm, which holds only
// what the source has in English and a Russian window shows in Russian). The options dialog can choose
// one language for good.
//
// Texts made by the std-only libraries (the command table's captions and hints, messages) reach the
// window as UTF-8 and are looked up here by their source text; a text made of a fixed part and one
// variable part ("Посетить <address>") is found through the patterns of Translate.cpp.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace strandel {

// The context of every text of the window.
inline constexpr const char* TrContext = "Strandel";
// The context of undo steps' names.
inline constexpr const char* StepContext = "Step";

// The text in the window's language (source text in UTF-8).
QString Tr(std::string_view source);
// An undo step's name in the window's language.
QString TrStep(std::string_view name);

// The language a setting ("ru", "en", or empty: the system's) comes to: "ru" or "en".
QString LanguageFor(const std::string& setting);
// Installs the translators of that language in place of any installed before; the window's texts are
// set again by their owners. Returns the language installed ("ru" or "en").
QString InstallLanguage(const std::string& setting);
// The language installed last ("ru" before any).
QString CurrentLanguage();

} // namespace strandel
