// Strandel: the editor.
#include "ProgramVersion.h"
#include "StrandelU.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <QApplication>

namespace {

// While the application starts, Qt's messages go to standard error as usual, but a fatal one (no display
// the platform plugin can use) ends the program with status 1 instead of aborting it with a core dump.
void StartupMessage(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    if (type == QtFatalMsg) std::_Exit(1);
}

} // namespace

int main(int argc, char** argv)
{
    // Asked for its version, the editor says it without opening a window (nor needing a display).
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("strandel %s\n", strandel::ProgramVersion);
        return 0;
    }
    qInstallMessageHandler(StartupMessage);
    QApplication a(argc, argv);
    qInstallMessageHandler(nullptr);
    strandel::SetupApplication();
    QStringList args = QApplication::arguments();
    args.removeFirst();
    strandel::TForm1 form(args);
    form.show();
    return QApplication::exec();
}
