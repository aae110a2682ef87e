// Strandel: the editor.
#include "StrandelU.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication a(argc, argv);
    strandel::SetupApplication();
    QStringList args = QApplication::arguments();
    // Drops the program name, which comes first, so the form gets only the arguments after it.
    args.removeFirst();
    strandel::TForm1 form(args);
    form.show();
    return QApplication::exec();
}
