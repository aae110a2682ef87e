#include "Translate.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocale>
#include <QTranslator>

#include <memory>

namespace strandel {

namespace {

// Texts made of a fixed part and one variable part, as the libraries make them: the translation of the
// pattern ("%1" for the variable part) gives the translation of every text it matches.
constexpr const char* Patterns[] = {
    "Посетить %1",
};

std::unique_ptr<QTranslator>& Installed()
{
    static std::unique_ptr<QTranslator> t;
    return t;
}

QString& Current()
{
    static QString language = "ru";
    return language;
}

QString Utf8(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// Where the compiled translations are: beside the program (the build), or in the installed data folder.
QString FindTranslation(const QString& name)
{
    const QString app = QCoreApplication::applicationDirPath();
    for (const QString& dir : { app + "/translations", app + "/../share/strandel/translations" }) {
        const QString path = dir + "/" + name;
        if (QFile::exists(path)) return path;
    }
    // Built into the program as a resource (the tests and a program copied elsewhere).
    const QString resource = ":/translations/" + name;
    return QFile::exists(resource) ? resource : QString();
}

} // namespace

QString Tr(std::string_view source)
{
    const std::string text(source);
    const QString found = QCoreApplication::translate(TrContext, text.c_str());
    if (found != Utf8(source) || Current() == "ru") return found;
    for (const char* pattern : Patterns) {
        const QString p = QString::fromUtf8(pattern);
        const qsizetype at = p.indexOf("%1");
        const QString before = p.left(at), after = p.mid(at + 2);
        const QString s = Utf8(source);
        if (s.size() >= before.size() + after.size() && s.startsWith(before) && s.endsWith(after))
            return QCoreApplication::translate(TrContext, pattern).arg(s.mid(before.size(), s.size() - before.size() - after.size()));
    }
    return found;
}

QString TrStep(std::string_view name)
{
    const std::string text(name);
    return QCoreApplication::translate(StepContext, text.c_str());
}

QString LanguageFor(const std::string& setting)
{
    if (setting == "ru" || setting == "en") return QString::fromStdString(setting);
    return QLocale().language() == QLocale::Russian ? "ru" : "en";
}

QString InstallLanguage(const std::string& setting)
{
    const QString language = LanguageFor(setting);
    if (auto& old = Installed()) {
        QCoreApplication::removeTranslator(old.get());
        old.reset();
    }
    auto t = std::make_unique<QTranslator>();
    const QString path = FindTranslation("strandel_" + language + ".qm");
    if (!path.isEmpty() && t->load(path)) {
        QCoreApplication::installTranslator(t.get());
        Installed() = std::move(t);
    }
    Current() = language;
    return language;
}

QString CurrentLanguage() { return Current(); }

} // namespace strandel
