// Strandel: the editor.
#include "ProgramVersion.h"
#include "StrandelU.h"

#include <cstdio>
#include <cstring>

#include <QApplication>

int main(int argc, char** argv)
{
    // Asked for its version, the editor says it without opening a window (nor needing a display).
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("strandel %s\n", strandel::ProgramVersion);
        return 0;
    }
    QApplication a(argc, argv);
    strandel::SetupApplication();
    QStringList args = QApplication::arguments();
    args.removeFirst();
    strandel::TForm1 form(args);
    form.show();
    return QApplication::exec();
}
