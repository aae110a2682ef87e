// The main window driven as a user drives it: actions, shortcuts, labels, real modal dialogs.
#include "ChunkBuilder.h"
#include <QColor>
#include <QHeaderView>
#include <QToolButton>
#include <QDeadlineTimer>
#include "Commands.h"
#include "MenuTables.h"
#include "Samples.h"
#include "FileUtil.h"
#include "IniFile.h"
#include "ModalDriver.h"
#include "Models.h"
#include "StrandelU.h"
#include "StrandelU2.h"
#include "StrandelU3.h"
#include "StrandelU4.h"
#include "ArchiveWindow.h"
#include "DiffPanel.h"
#include "Img.h"
#include "ProblemsPanel.h"
#include "ShellCommands.h"
#include "Translate.h"
#include "TreeView.h"
#include "ValueEditor.h"
#include "Values.h"
#include "Decode.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QSpinBox>
#include <QTreeWidget>
#include <QStatusBar>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QListWidget>
#include <QScreen>
#include <QDesktopServices>
#include <QDir>
#include <QMimeData>
#include <QUrlQuery>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTableView>
#include <QProgressBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include "ScriptedUi.h"
#include "Widgets.h"
#include "HexView.h"
#include <QAbstractTextDocumentLayout>
#include <QTextDocument>
#include <QScrollBar>
#include <QStatusTipEvent>
#include <QTreeView>
#include <fstream>
#include <set>

using namespace strandel;
using namespace strandel::test;

namespace {

Bytes Model(uint32_t version = 0x1803FFFF)
{
    ChunkBuilder b(version);
    b.Begin(0x10).Data(0x01, Bytes(12, 1)).Begin(0x0E).Data(0x01, Bytes(56, 2)).Empty(0x03).End().End();
    return b.Take();
}

void Write(const QString& path, const Bytes& bytes)
{
    std::ofstream f(path.toStdString(), std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// A program folder of its own (catalogue, settings) and a few files to open.
struct Env {
    QTemporaryDir home;
    QTemporaryDir files;
    Env()
    {
        QFile::copy(QCoreApplication::applicationDirPath() + "/RW_Secs.ini", home.filePath("RW_Secs.ini"));
        qputenv("STRANDEL_HOME", home.path().toLocal8Bit());
        Write(file("a.dff"), Model());
        Write(file("b.dff"), Model());
        Write(file("c.dff"), Model());
        Write(file("d.dff"), Model());
    }
    QString file(const QString& name) const { return files.filePath(name); }
    QString settings() const { return home.filePath("Strandel.ini"); }
    void writeSettings(const std::string& text) const
    {
        std::ofstream(settings().toStdString(), std::ios::binary) << text;
    }
};

QString Caption(TForm1& f, int preorder)
{
    TSecNode* n = f.App().Doc.Tree.Item(size_t(preorder));
    return f.Model().data(f.Model().IndexOf(n), Qt::DisplayRole).toString();
}

// A key as the user types it: into the focused widget of the active main window.
void Press(TForm1& f, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    f.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f));
    // Shortcuts go to the application's active window, which follows the platform's with a delay: just
    // after a popup closed it may still be the popup.
    QTRY_VERIFY(QApplication::activeWindow() == &f);
    QWidget* target = QApplication::focusWidget();
    QTest::keyClick(target ? target : &f, key, mods);
}

// Waits until the driver ran out of answers (the command behind them has returned by then).
void Settle(ModalDriver& d)
{
    QTRY_VERIFY_WITH_TIMEOUT(d.Done(), 5000);
    QTest::qWait(20);
    QCOMPARE(d.Unanswered, 0);
}

// Takes the links the desktop would open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> Urls;
public slots:
    void open(const QUrl& url) { Urls << url; }
};

} // namespace

class FormsTest : public QObject {
    Q_OBJECT
private slots:
    void layoutAndMenus();
    void openFromCommandLine();
    void saveSaveAsSaveCopyAs();
    void closeAndReopen();
    void unsavedChangesQuestion_data();
    void unsavedChangesQuestion();
    void recentFiles();
    void settingsRoundTrip();
    void versionCommands();
    void reloadCatalogueRefreshesCaptions();
    void errorsReachTheErrorBox();
    void keptBytesAreReportedAndSavedInPlace();
    void labelsShowTheirWholeText();
    void panesGrowAndAreRemembered();
    void windowSpeaksTheChosenLanguage();
    void saveAndReopenKeepTheView();
    void allFilesMeansEveryFile();
    void messageBoxesShowTheirWholeTitle();
    void checkShowsProblemsUnderTheTree();
    void repairFromTheProblemsAndCompareWithTheFile();
    void archivesListAndOpenTheirEntries();
    void commandStatusOutlivesTheMenu();
    void valueRowMarksItsBytesInTheHexView();
    void smallLayoutFaults();
    void movesKeepExpansionAndSelection();
    void treeRowsSpeakToAssistiveTools();
    void sectionTypeChooser();
    void popupFollowsTheClickedSection();
    void selectingShowsTheSection();
    void labelClicksToggleNumberFormats();
    void unwritableSettingsAreReportedAndTheProgramEnds();
    void expandAndCollapseChildren();
    void modelsPassTheModelTester();
    void editsByKeysWithUndoAndRedo();
    void dragAndDropMovesASection();
    void doubleClickEditsStringsAndHexData();
    void exportAndImportThroughTheirDialogs();
    void conversionsFromTheMenus();
    void batchConversionThroughTheFolderBrowser();
    void batchKeepsTheDocumentUntilConfirmed();
    void listDialogsKeepToTheScreen();
    void findSectionByKeys();
    void textureListWindow();
    void dropAFileAndTheHelpMenu();
    void associateThroughTheMenu();
    void optionsDialogCancelAndOk();
    void optionsDialogRecentList();
    void optionsDialogHexEditor();
    void saveAsTextThroughTheMenu();
    void textureViewShowsTheSelectedTexture();
    void modelViewTakesTheDataViewsPlaceOrSaysWhyItCannot();
    void textureDecodedOffTheUiThread();
    void exportTextureThroughThePopup();
    void menusShowTheCommandTable();
    void popupOffersWhatTheCommandsCanDo();
    void valueEditorsWriteThroughKeys();
};

void FormsTest::layoutAndMenus()
{
    Env env;
    TForm1 f({});
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    QCOMPARE(f.windowTitle(), QString("Strandel 0.4 BETA"));
    // The client area of the classic 557 x 566 window (its frame was 4 pixels wide, its caption 23 high).
    QCOMPARE(f.width(), 549);
    QCOMPARE(f.centralWidget()->size(), QSize(549, 493));
    QCOMPARE(f.minimumWidth(), 549);
    QCOMPARE(f.lblFile->text(), QString("No file loaded."));
    // Every control and entry carries its component name.
    for (const char* name : { "tree", "memoHex", "lblFile", "lblFileSize", "lblFileVersion", "Bevel1", "lblSecID",
             "lblSecName", "Panel1", "MemoSecPath", "lblSecSize", "lblSecOffset", "pnlSec", "lblSecInfo", "prg", "vlData",
             "memoData", "status" })
        QVERIFY2(f.findChild<QWidget*>(name), name);
    struct Entry {
        const char* name;
        const char* caption;
        const char* shortcut;
        bool enabled;
    };
    const Entry entries[] = { { "Open1", "&Открыть...", "Ctrl+O", true }, { "Reopen1", "&Переоткрыть", "F5", false },
        { "Save1", "&Сохранить", "Ctrl+S", false }, { "SaveCopyAs1", "Сохранить &Сохранить Как...", "", false },
        { "Exit1", "Выход", "Ctrl+X", true }, { "Options1", "&Опции...", "F8", true },
        { "Other1", "&Другое...", "Ctrl+V", true }, { "ShowRWVersion1", "&Покахать версию RW (бета)", "", true },
        { "ChangeFileVersion1", "&Выбрать версию файла", "", false }, { "SaveAsText1", "&Сохранить как текст", "", false },
        { "RecalculateSectionSizes1", "&Пересчитать размеры секции", "", false }, { "TextureList1", "&Список текстур...", "F4", false },
        { "BatchConversion1", "&Преобразование...", "", true }, { "CurrentFile2", "&Текущий файл", "Ctrl+T", false },
        { "About1", "&О программе...", "", true }, { "OpenRecent1", "Недавно открытые", "", false },
        { "DeleteSection1", "&Удалить секцию", "Del", true }, { "ClearSection1", "Очистить сецию", "Ctrl+Del", true } };
    for (const Entry& e : entries) {
        QAction* a = f.Action(e.name);
        QVERIFY2(a, e.name);
        QCOMPARE(a->text(), QString::fromUtf8(e.caption));
        QCOMPARE(a->shortcut(), QKeySequence(QString(e.shortcut)));
        QVERIFY2(a->isEnabled() == e.enabled, e.name);
    }
    for (const char* def : { "Open1", "Options1", "Other1", "About1", "ViewinHexEditor1" }) QVERIFY2(f.Action(def)->font().bold(), def);
    QVERIFY(!f.Action("Save1")->font().bold());
    QVERIFY(!f.Action("EditString1")->isVisible());
}

namespace {
// A widget's place in the window.
QRect InWindow(QWidget* w, TForm1& f) { return QRect(w->mapTo(&f, QPoint(0, 0)), w->size()); }
} // namespace

void FormsTest::panesGrowAndAreRemembered()
{
    Env env;
    QRect kept;
    {
        TForm1 f({ env.file("a.dff") });
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        // The designed layout is the smallest: every pane where it was drawn.
        const int top = f.centralWidget()->mapTo(&f, QPoint(0, 0)).y();
        QCOMPARE(InWindow(f.tree, f), QRect(0, top, 329, 345));
        QCOMPARE(InWindow(f.memoHex, f), QRect(0, top + 352, 329, 137));
        QCOMPARE(InWindow(f.lblFile, f), QRect(336, top, 209, 16));
        QCOMPARE(InWindow(f.vlData, f), QRect(336, top + 176, 209, 169));
        QCOMPARE(InWindow(f.memoData, f), QRect(336, top + 352, 209, 137));

        // A big window: every pane grows, the right column keeps 4 pixels to the edge, the two bottom
        // views stay one height.
        f.resize(1600, 1000);
        QTRY_COMPARE(f.centralWidget()->width(), 1600);
        QVERIFY(f.tree->width() > 329 + 300 && f.tree->height() > 345 + 150);
        QVERIFY(f.vlData->width() > 209 + 300 && f.vlData->height() > 169 + 150);
        QVERIFY(f.memoHex->height() > 137 + 100);
        QCOMPARE(f.memoData->height(), f.memoHex->height());
        QCOMPARE(f.width() - InWindow(f.lblFile, f).right() - 1, 4);
        QCOMPARE(InWindow(f.vlData, f).right(), InWindow(f.lblFile, f).right());
        // The labels' rows stretch with the column: the version keeps the right edge.
        QCOMPARE(InWindow(f.lblFileVersion, f).right(), InWindow(f.lblFile, f).right());

        // Moving the hex view's splitter moves the data view's with it, and the other way round.
        f.splitLeft->setSizes({ f.splitLeft->height() - 300, 300 - f.splitLeft->handleWidth() });
        emit f.splitLeft->splitterMoved(0, 1);
        QCOMPARE(f.memoData->height(), f.memoHex->height());
        f.splitRight->setSizes({ 200, f.splitRight->height() - 200 - f.splitRight->handleWidth() });
        emit f.splitRight->splitterMoved(0, 1);
        QCOMPARE(f.memoHex->height(), f.memoData->height());
        // Kept at a size the (800 x 800) test screen holds.
        f.setGeometry(20, 30, 760, 700);
        QTRY_COMPARE(f.centralWidget()->width(), 760);
        f.splitMain->setSizes({ 400, 760 - 4 - 7 - 400 });
        QTRY_COMPARE(f.tree->width(), 400);
        QCOMPARE(f.memoHex->height(), f.memoData->height());
        kept = f.geometry();
        QVERIFY(f.close());
    }
    // The next start comes back as it was closed.
    const QString ini = ReadAll(env.settings());
    QVERIFY2(ini.contains("[Window]") && ini.contains("TreeWidth=400"), qPrintable(ini));
    {
        TForm1 f({});
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        QCOMPARE(f.geometry(), kept);
        QTRY_COMPARE(f.tree->width(), 400);
        QCOMPARE(f.memoHex->height(), f.memoData->height());
        // Maximised: kept so, with its normal rectangle for when it is restored.
        f.showMaximized();
        QTRY_VERIFY(f.isMaximized());
        QVERIFY(f.close());
    }
    QVERIFY(ReadAll(env.settings()).contains("Maximized=1"));
    // A place no screen shows (a monitor since unplugged) and a size beyond the screen: the window opens
    // whole on the screen, never smaller than its design.
    env.writeSettings("[Window]\nLeft=-20000\nTop=9000\nWidth=90000\nHeight=300\nTreeWidth=5\nViewHeight=99999\n");
    {
        TForm1 f({});
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        const QRect screen = f.screen()->availableGeometry();
        // (The window system adds its frame around the rectangle.)
        QVERIFY(screen.contains(f.geometry().topLeft()));
        QVERIFY(f.width() <= screen.width() && f.height() <= screen.height());
        QVERIFY(f.height() >= f.minimumHeight());
        QVERIFY(f.tree->width() >= f.tree->minimumWidth());
        QVERIFY(f.vlData->height() >= f.vlData->minimumHeight());
    }
}

void FormsTest::openFromCommandLine()
{
    Env env;
    // The argument that names no file is said so; the first that does opens.
    ModalDriver d;
    d.Button(QMessageBox::Ok);
    TForm1 f({ "/no/such/file", env.file("a.dff"), env.file("b.dff") });
    Settle(d);
    QCOMPARE(d.Seen.size(), size_t(1));
    QCOMPARE(d.Seen[0].text, QString("Cannot open what the command line names:\n\"/no/such/file\" does not exist."));
    QCOMPARE(f.windowTitle(), QString("Strandel 0.4 BETA - a.dff"));
    QCOMPARE(f.Model().rowCount(), 1);
    QCOMPARE(f.App().Doc.Tree.Count(), 5u);
    QCOMPARE(Caption(f, 0), QString("Clump  (116 bytes @ 0x0C) - [0x10]"));
    QVERIFY(f.tree->isExpanded(f.Model().IndexOf(f.App().Doc.Tree.Item(2))));
    QCOMPARE(f.lblFileSize->text(), QString("Size: 128 Bytes"));
    QCOMPARE(f.lblFileVersion->text(), QString("Ver.: 0x1803FFFF"));
    QCOMPARE(f.lblFile->toolTip(), env.file("a.dff"));
    for (auto name : DocCommands) QVERIFY(f.Action(QString::fromLatin1(name.data(), name.size()))->isEnabled());
    QVERIFY(f.Menu("OpenRecent1")->menuAction()->isEnabled());
}

void FormsTest::saveSaveAsSaveCopyAs()
{
    Env env;
    TForm1 f({ env.file("a.dff") });
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    f.Action("RecalculateSectionSizes1")->trigger();
    QCOMPARE(f.windowTitle(), QString("Strandel 0.4 BETA - a.dff*"));
    Press(f, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(f.windowTitle(), QString("Strandel 0.4 BETA - a.dff"));
    QVERIFY(!f.App().Doc.Modified);

    ModalDriver d;
    f.Action("RecalculateSectionSizes1")->trigger();
    d.File(env.file("copy.dff"));
    f.Action("SaveCopyAs1")->trigger();
    Settle(d);
    QCOMPARE(f.windowTitle(), QString("Strandel 0.4 BETA - a.dff*"));
    QCOMPARE(ReadAll(env.file("copy.dff")), ReadAll(env.file("a.dff")));
    QCOMPARE(d.Seen.back().name, QString("save"));

    d.File(env.file("renamed.dff"));
    f.Action("SaveAs1")->trigger();
    Settle(d);
    QCOMPARE(f.windowTitle(), QString("Strandel 0.4 BETA - renamed.dff"));
    QCOMPARE(f.App().Doc.FileName, env.file("renamed.dff").toStdString());
}

void FormsTest::closeAndReopen()
{
    Env env;
    TForm1 f({ env.file("a.dff") });
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    f.Action("Close1")->trigger();
    QCOMPARE(f.windowTitle(), QString("Strandel 0.4 BETA"));
    QCOMPARE(f.Model().rowCount(), 0);
    QCOMPARE(f.lblFile->text(), QString("No file loaded."));
    QVERIFY(!f.Action("Save1")->isEnabled());
    QVERIFY(f.Action("Reopen1")->isEnabled());
    Press(f, Qt::Key_F5);
    QCOMPARE(f.windowTitle(), QString("Strandel 0.4 BETA - a.dff"));
    QCOMPARE(f.Model().rowCount(), 1);
}

void FormsTest::unsavedChangesQuestion_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("goesOn");
    QTest::addColumn<bool>("written");
    for (const char* cmd : { "open", "close", "exit" }) {
        QTest::addRow("%s-yes", cmd) << cmd << int(QMessageBox::Yes) << true << true;
        QTest::addRow("%s-no", cmd) << cmd << int(QMessageBox::No) << true << false;
        QTest::addRow("%s-cancel", cmd) << cmd << int(QMessageBox::Cancel) << false << false;
        // Enter takes the default button: Yes, so the work is saved, never discarded.
        QTest::addRow("%s-enter", cmd) << cmd << int(QMessageBox::NoButton) << true << true;
    }
}

void FormsTest::unsavedChangesQuestion()
{
    QFETCH(QString, command);
    QFETCH(int, answer);
    QFETCH(bool, goesOn);
    QFETCH(bool, written);
    Env env;
    auto f = std::make_unique<TForm1>(QStringList { env.file("a.dff") });
    f->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.get()));
    // Make the document differ from its file: an extra section, then the recalculation.
    TSecNode* n = f->App().Doc.Tree.Add(nullptr);
    n->Rec.SecType = 3;
    n->Rec.Version = f->App().Doc.FileVersion;
    f->Action("RecalculateSectionSizes1")->trigger();
    QByteArray before = ReadAll(env.file("a.dff"));

    ModalDriver d;
    if (answer == QMessageBox::NoButton)
        d.Then([](QWidget* w) { QTest::keyClick(w, Qt::Key_Return); });
    else
        d.Button(QMessageBox::StandardButton(answer));
    QPointer<TForm1> alive(f.get());
    if (command == "open") {
        if (goesOn) d.File(env.file("b.dff"));
        Press(*f, Qt::Key_O, Qt::ControlModifier);
    } else if (command == "close") {
        f->Action("Close1")->trigger();
    } else {
        Press(*f, Qt::Key_X, Qt::ControlModifier);
    }
    Settle(d);
    const SeenDialog& q = d.Seen.front();
    QCOMPARE(q.title, QString("Strandel - Save Changes?"));
    QCOMPARE(q.text, QString("Save changes to a.dff before closing?"));
    QCOMPARE(q.icon, QMessageBox::Question);
    QCOMPARE(q.buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    QCOMPARE(q.defaultButton, QMessageBox::Yes);
    QCOMPARE(ReadAll(env.file("a.dff")) != before, written);
    if (command == "open") QCOMPARE(f->windowTitle(), goesOn ? QString("Strandel 0.4 BETA - b.dff") : QString("Strandel 0.4 BETA - a.dff*"));
    if (command == "close") QCOMPARE(f->windowTitle(), goesOn ? QString("Strandel 0.4 BETA") : QString("Strandel 0.4 BETA - a.dff*"));
    if (command == "exit") {
        QCOMPARE(f->isVisible(), !goesOn);
        QCOMPARE(QFile::exists(env.settings()), goesOn);
    }
}

void FormsTest::recentFiles()
{
    Env env;
    env.writeSettings("[Options]\r\nMaxNumRecent=3\r\n");
    TForm1 f({});
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    QVERIFY(!f.Menu("OpenRecent1")->menuAction()->isEnabled());
    for (const char* name : { "a.dff", "b.dff", "c.dff", "d.dff" }) f.App().OpenFile(false, env.file(name).toStdString());
    QList<QAction*> items = f.Menu("OpenRecent1")->actions();
    QCOMPARE(items.size(), 5); // three paths, a separator, "&Clear List"
    QVERIFY(items[0]->text().startsWith("&0 "));
    QVERIFY(items[0]->text().endsWith("d.dff"));
    QVERIFY(items[2]->text().startsWith("&2 "));
    QVERIFY(items[2]->text().endsWith("b.dff"));
    QCOMPARE(items[1]->statusTip(), "Open \"" + env.file("c.dff") + "\"");
    QVERIFY(items[3]->isSeparator());
    QCOMPARE(items[4]->text(), QString("&Clear List"));

    // A listed path in other letter case moves the listed entry up, keeping its spelling.
    f.App().AddRecentFile(env.file("B.DFF").toStdString());
    QCOMPARE(f.App().RecentFiles[0], env.file("b.dff").toStdString());
    QCOMPARE(f.App().RecentFiles.Count(), 3u);
    // Clicking an entry opens it.
    f.Menu("OpenRecent1")->actions()[2]->trigger();
    QCOMPARE(f.windowTitle(), QString("Strandel 0.4 BETA - c.dff"));

    // An entry whose file is gone: the question, Yes removes the entry from the submenu.
    QVERIFY(QFile::remove(env.file("b.dff")));
    ModalDriver d;
    d.Button(QMessageBox::Yes);
    f.Menu("OpenRecent1")->actions()[1]->trigger();
    Settle(d);
    QCOMPARE(d.Seen.size(), size_t(1));
    QCOMPARE(d.Seen[0].title, QString("Strandel - Recent Files"));
    QCOMPARE(d.Seen[0].text, "\"" + env.file("b.dff") + "\" does not exist.\nRemove it from the recent files?");
    QCOMPARE(f.windowTitle(), QString("Strandel 0.4 BETA - c.dff"));
    QCOMPARE(f.Menu("OpenRecent1")->actions().size(), 4);

    f.Menu("OpenRecent1")->actions().last()->trigger();
    QVERIFY(f.Menu("OpenRecent1")->actions().isEmpty());
    QVERIFY(!f.Menu("OpenRecent1")->menuAction()->isEnabled());
}

void FormsTest::settingsRoundTrip()
{
    Env env;
    std::string recent;
    for (int i = 0; i < 10; ++i) recent += "file" + std::to_string(i) + "=" + env.file(i % 2 ? "A.dff" : "a.dff").toStdString() + "\r\n";
    env.writeSettings("[Options]\r\nDecSize=abc\r\nDecOffset=1\r\nMaxSecLength=999999\r\nMaxNumRecent=300\r\n"
                      "HexEditor=/usr/bin/ghex\r\n[Paths]\r\nopen=/tmp\r\n[Recent]\r\n" + recent + "file2=" + env.file("b.dff").toStdString() + "\r\n");
    {
        auto f = std::make_unique<TForm1>(QStringList {});
        const TOptions& o = f->App().Options;
        QCOMPARE(o.DecSize, true); // not a number: the default stays
        QCOMPARE(o.DecOffset, true);
        QCOMPARE(o.MaxSecLength, 999999);
        QCOMPARE(int(o.MaxNumRecent), 25); // 300 kept in 8 bits is 44, then limited to 25
        QCOMPARE(f->App().open.InitialDir, std::string("/tmp"));
        QCOMPARE(f->App().RecentFiles.Count(), 1u); // a.dff and A.dff are one file (A.dff does not exist)
        f->show();
        f->close();
    }
    TIniFile ini(env.settings().toStdString());
    QCOMPARE(ini.ReadSection("Options"), (std::vector<std::string> { "DecSize", "DecOffset", "MaxSecLength", "MaxNumRecent",
                                              "HexEditor", "DecSecType", "AbsOffset", "EnableHex", "LoadLastFile",
                                              "ColorBG", "SkipCoords", "Language" }));
    QCOMPARE(ini.ReadString("Options", "MaxNumRecent", ""), std::string("25"));
    QCOMPARE(ini.ReadString("Options", "DecSize", ""), std::string("1"));
    QCOMPARE(ini.ReadSection("Recent"), std::vector<std::string> { "file0" });
    QCOMPARE(ini.ReadString("Paths", "open", "x"), std::string("/tmp"));
    QCOMPARE(ini.ReadSection("Paths"), (std::vector<std::string> { "open", "save", "import", "export", "text" }));

    // A fresh settings file is written in the documented key order.
    QFile::remove(env.settings());
    {
        TForm1 f({});
        f.show();
        f.close();
    }
    TIniFile fresh(env.settings().toStdString());
    QCOMPARE(fresh.ReadSection("Options"), (std::vector<std::string> { "DecSize", "DecOffset", "DecSecType", "AbsOffset",
                                                "EnableHex", "LoadLastFile", "ColorBG", "SkipCoords", "HexEditor",
                                                "MaxSecLength", "MaxNumRecent", "Language" }));
}

void FormsTest::versionCommands()
{
    Env env;
    TForm1 f({ env.file("a.dff") });
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    f.Action("N0x1400FFFF1")->trigger();
    QCOMPARE(f.lblFileVersion->text(), QString("Ver.: 0x1400FFFF"));
    QCOMPARE(f.windowTitle(), QString("Strandel 0.4 BETA - a.dff*"));

    ModalDriver d;
    d.Input("0x0c02ffff");
    Press(f, Qt::Key_V, Qt::ControlModifier);
    Settle(d);
    QCOMPARE(d.Seen[0].type, QString("QInputDialog"));
    QCOMPARE(d.Seen[0].title, QString("Strandel - Change File Version"));
    QCOMPARE(d.Seen[0].text, QString("Please enter the new file version (hex):"));
    QCOMPARE(d.Seen[0].preset, QString("0x1400FFFF"));
    QCOMPARE(f.lblFileVersion->text(), QString("Ver.: 0x0C02FFFF"));

    d.Input("nonsense");
    d.Button(QMessageBox::Ok);
    f.Action("Other1")->trigger();
    Settle(d);
    QCOMPARE(d.Seen.back().text, QString("An error occured, file version not changed."));
    QCOMPARE(d.Seen.back().title, QString("Strandel"));

    d.Button(QMessageBox::Ok);
    QTest::mouseClick(f.lblFileVersion, Qt::LeftButton);
    Settle(d);
    QCOMPARE(d.Seen.back().text, QString("RW Version: 3.3.0.2"));
}

void FormsTest::reloadCatalogueRefreshesCaptions()
{
    Env env;
    TForm1 f({ env.file("a.dff") });
    QCOMPARE(Caption(f, 0), QString("Clump  (116 bytes @ 0x0C) - [0x10]"));
    env.writeSettings(""); // unrelated file; the catalogue is edited below
    std::ofstream(env.home.filePath("RW_Secs.ini").toStdString(), std::ios::binary)
        << "[Main]\r\nUnknown=Mystery\r\n[SectionTypes]\r\n10=Model\r\n";
    f.Action("ReloadSectionTypes1")->trigger();
    QCOMPARE(Caption(f, 0), QString("Model  (116 bytes @ 0x0C) - [0x10]"));
    QCOMPARE(Caption(f, 1), QString("Mystery  (12 bytes @ 0x18) - [0x01]"));
    QVERIFY(!f.App().Doc.Modified);
}

void FormsTest::errorsReachTheErrorBox()
{
    Env env;
    Write(env.file("huge.dff"), ChunkBuilder().Header(0x10, 0xFFFFFFFF, 0x1803FFFF).Take());
    TForm1 f({});
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    ModalDriver d;
    d.File(env.file("huge.dff"));
    d.Button(QMessageBox::Ok);
    Press(f, Qt::Key_O, Qt::ControlModifier);
    Settle(d);
    QCOMPARE(d.Seen.back().title, QString("Strandel"));
    QCOMPARE(d.Seen.back().icon, QMessageBox::Critical);
    QVERIFY(d.Seen.back().text.contains("4 GiB"));
    QVERIFY(f.isVisible());
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
}

void FormsTest::keptBytesAreReportedAndSavedInPlace()
{
    Env env;
    ChunkBuilder b;
    b.Begin(0x10).Data(0x01, Bytes(4)).Raw(Bytes(5, 9)).End();
    Bytes padded = b.Take();
    padded.resize(2048);
    Write(env.file("padded.dff"), padded);
    TForm1 f({ env.file("padded.dff") });
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    QCOMPARE(f.statusBar()->currentMessage(),
        QString("2,015 bytes after the last section and 5 bytes after the last child of 1 section are kept as they are"));
    f.tree->setCurrentIndex(f.Model().IndexOf(f.App().Doc.Tree.Item(0)));
    QCOMPARE(f.lblSecInfo->text(), QString("This section contains child sections. The 5 bytes after them are kept as they are."));
    f.Action("RecalculateSectionSizes1")->trigger();
    Press(f, Qt::Key_S, Qt::ControlModifier);
    QVERIFY(!f.App().Doc.Modified);
    QCOMPARE(ReadAll(env.file("padded.dff")), QByteArray(reinterpret_cast<const char*>(padded.data()), int(padded.size())));

    // A child past its parent's end: one box after the load, and the question before saving.
    ChunkBuilder over;
    over.Begin(0x10).Header(0x01, 20, 0x1803FFFF).Raw(Bytes(4)).End().Raw(Bytes(16)).Data(0x03, Bytes(4));
    Write(env.file("over.dff"), over.Take());
    ModalDriver d;
    d.File(env.file("over.dff"));
    d.Button(QMessageBox::Ok);
    Press(f, Qt::Key_O, Qt::ControlModifier);
    Settle(d);
    QCOMPARE(d.Seen.back().title, QString("Strandel - Error"));
    QVERIFY(d.Seen.back().text.contains("Clump > Struct (header at byte 12) ends at byte 44"));
    QCOMPARE(f.App().Doc.Tree.Count(), 3u);
    d.Button(QMessageBox::No);
    Press(f, Qt::Key_S, Qt::ControlModifier);
    Settle(d);
    QCOMPARE(d.Seen.back().title, QString("Strandel - Error Warning"));
}

namespace {
// The label shows its whole text: the text is not wider than the label.
bool Whole(const QLabel* l) { return l->fontMetrics().horizontalAdvance(l->text()) <= l->width(); }
// Saves a picture of the window when STRANDEL_SHOT_DIR names a folder (for looking at the layout).
void Shot(QWidget& w, const QString& name)
{
    QString dir = qEnvironmentVariable("STRANDEL_SHOT_DIR");
    if (!dir.isEmpty()) w.grab().save(dir + "/" + name + ".png");
}
} // namespace

void FormsTest::labelsShowTheirWholeText()
{
    Env env;
    TForm1 f({ QString::fromStdString(CorpusDir() + "/gtasa_wuzimu.dff") });
    f.resize(f.minimumSize());
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    // A frame name section: the longest type number of a real model, in hex and in decimal.
    TSecNode* name = f.App().Doc.Tree.Item(7);
    QVERIFY(name);
    QCOMPARE(name->Rec.SecType, 0x253F2FEu);
    f.App().Doc.Tree.Select(name);
    for (const char* id : { "[0x253F2FE]", "[39056126]" }) {
        QCOMPARE(f.lblSecID->text(), QString(id));
        QVERIFY(Whole(f.lblSecID));
        QCOMPARE(f.lblSecName->x(), f.lblSecID->x() + f.lblSecID->width() + 4);
        Shot(f, QString("type-") + id);
        QTest::mouseClick(f.lblSecID, Qt::LeftButton);
    }
    QCOMPARE(f.lblSecID->text(), QString("[0x253F2FE]"));

    // The widest sizes and offsets a stream file can have, in both notations.
    TDisplay& d = f.App().Display;
    for (bool dec : { true, false }) {
        d.lblFileSize = dec ? "Size: 4294967295 Bytes" : "Size: 0xFFFFFFFF Bytes";
        d.lblFileVersion = "Ver.: 0x1803FFFF";
        d.lblSecSize = d.lblFileSize;
        d.lblSecOffset = dec ? "Offset: 4294967295" : "Offset: 0xFFFFFFFF";
        f.SyncDisplay();
        Shot(f, dec ? "sizes-dec" : "sizes-hex");
        for (auto [a, b] : { std::pair<QLabel*, QLabel*> { f.lblFileSize, f.lblFileVersion }, std::pair<QLabel*, QLabel*> { f.lblSecSize, f.lblSecOffset } }) {
            QVERIFY2(Whole(a), qPrintable(a->text()));
            QVERIFY2(Whole(b), qPrintable(b->text()));
            QVERIFY(a->geometry().right() < b->geometry().left());
            QVERIFY(b->geometry().right() <= f.lblFile->geometry().right());
        }
    }
    // Short texts keep the designed places and font.
    d.lblFileSize = "Size: 128 Bytes";
    d.lblSecSize = "Size: 56 Bytes";
    d.lblSecOffset = "Offset: 0x3C";
    f.SyncDisplay();
    QCOMPARE(f.lblFileSize->font(), f.font());
    QCOMPARE(f.lblSecSize->font(), f.font());
    QCOMPARE(f.lblSecOffset->x() - f.lblSecSize->x(), 448 - 336);
}

void FormsTest::commandStatusOutlivesTheMenu()
{
    Env env;
    TForm1 f({ env.file("a.dff") });
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    QCursor::setPos(f.tree->mapToGlobal(QPoint(20, 20)));
    f.Action("FindNextSection1")->trigger();
    const QString found = f.statusBar()->currentMessage();
    QVERIFY(found.startsWith("Section 0x01 (Struct) "));
    // The menu closes (an empty hint) and the tree under the resting pointer is entered again.
    QStatusTipEvent closing { QString() };
    QApplication::sendEvent(&f, &closing);
    QStatusTipEvent treeTip { f.tree->statusTip() };
    QApplication::sendEvent(f.tree, &treeTip);
    QCOMPARE(f.statusBar()->currentMessage(), found);
    // The pointer moves onto another control: its hint shows.
    QCursor::setPos(f.vlData->mapToGlobal(QPoint(20, 20)));
    QStatusTipEvent listTip { f.vlData->statusTip() };
    QApplication::sendEvent(f.vlData, &listTip);
    QCOMPARE(f.statusBar()->currentMessage(), QString("Value List"));
}

namespace {
size_t RowIndex(const TValueList& rows, std::string_view key)
{
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows.Key(i) == key) return i;
    return rows.size();
}
} // namespace

void FormsTest::valueRowMarksItsBytesInTheHexView()
{
    TForm1 f({ QString::fromStdString(CorpusDir() + "/gta3mod_sewers.dff") });
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    TSecTree& tree = f.App().Doc.Tree;
    tree.Select(tree.Item(9)); // the Geometry's Struct: 497 vertices
    const TValueList& rows = f.App().Display.vlData;
    const auto select = [&](const std::string& key) {
        const size_t i = RowIndex(rows, key);
        QVERIFY2(i < rows.size(), ("no row " + key).c_str());
        f.vlData->setCurrentIndex(f.vlData->model()->index(int(i), 0));
    };
    QScrollBar* bar = f.memoHex->verticalScrollBar();
    // A skipped block longer than the view: all of it marked, its first row at the top.
    select("[497 UV Coords]");
    QCOMPARE(f.memoHex->MarkOffset(), 2016u);
    QCOMPARE(f.memoHex->MarkLength(), 497u * 8);
    QCOMPARE(bar->value(), 2016 / 8);
    // A value above the view scrolls back to it.
    select("Ambient Color:");
    QCOMPARE(f.memoHex->MarkOffset(), 16u);
    QCOMPARE(f.memoHex->MarkLength(), 4u);
    QCOMPARE(bar->value(), 2);
    // A row of no bytes (a flag of the word above) marks nothing; another section starts unmarked.
    select("   GeometryPrelit");
    QCOMPARE(f.memoHex->MarkLength(), 0u);
    select("Vertex Count:");
    QCOMPARE(f.memoHex->MarkLength(), 4u);

    // A click on a byte selects the row that stands for it, and the view stays where it is. The top row of
    // the view is bytes 16 to 23 (Ambient, Specular Color), the next one 24 to 31 (Diffuse, the colours).
    bar->setValue(2);
    const auto clickByte = [&](int line, int byte, bool character) {
        const QString row = f.memoHex->Text().split("\r\n").value(line);
        const int digits = int(row.indexOf(' '));
        const int column = character ? digits + 27 + byte : digits + 2 + 3 * byte;
        const QFontMetrics fm(f.memoHex->font());
        const QPoint at(3 + fm.horizontalAdvance(row.left(column)) + 1, (line - bar->value()) * fm.height() + fm.height() / 2);
        QCOMPARE(f.memoHex->ByteAt(at), std::optional<uint32_t>(uint32_t(line * 8 + byte)));
        QTest::mouseClick(f.memoHex->viewport(), Qt::LeftButton, {}, at);
    };
    clickByte(2, 5, false);
    QCOMPARE(f.vlData->currentIndex().row(), int(RowIndex(rows, "Specular Color:")));
    QCOMPARE(f.memoHex->MarkOffset(), 20u);
    clickByte(3, 6, true);
    QCOMPARE(f.vlData->currentIndex().row(), int(RowIndex(rows, "[497 Vertex Colors]")));
    QCOMPARE(f.memoHex->MarkOffset(), 28u);
    QCOMPARE(f.memoHex->MarkLength(), 497u * 4);
    QCOMPARE(bar->value(), 2);
    // Between the hex digits and the characters there is no byte.
    const QFontMetrics fm(f.memoHex->font());
    QCOMPARE(f.memoHex->ByteAt(QPoint(3 + fm.horizontalAdvance(QString(33, '0')) + 2, fm.height() / 2)), std::nullopt);

    tree.Select(tree.Item(1));
    QCOMPARE(f.memoHex->MarkLength(), 0u);
}

void FormsTest::smallLayoutFaults()
{
    Env env;
    std::string deep;
    ChunkBuilder b;
    for (int i = 0; i < 6; ++i) b.Begin(0x0253F2FE);
    b.Data(0x01, Bytes(300, 7));
    for (int i = 0; i < 6; ++i) b.End();
    Write(env.file("deep.dff"), b.Take());
    {
        // The empty tree at start has nothing to scroll sideways.
        TForm1 empty({});
        empty.show();
        QVERIFY(QTest::qWaitForWindowExposed(&empty));
        QTRY_COMPARE(empty.tree->horizontalScrollBar()->maximum(), 0);
    }
    TForm1 f({ env.file("deep.dff") });
    f.resize(f.minimumSize());
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));

    // The hex view: a whole row fits its width, no horizontal scroll bar.
    f.App().Doc.Tree.Select(f.App().Doc.Tree.Item(6));
    QVERIFY(!f.memoHex->horizontalScrollBar()->isVisible());
    QVERIFY(f.memoHex->fontMetrics().horizontalAdvance(QString(THexView::RowChars, '0')) <= f.memoHex->viewport()->width());
    // A long path shows all three of its lines.
    QTextDocument* doc = f.MemoSecPath->document();
    QVERIFY(doc->size().height() * QFontMetrics(doc->defaultFont()).height() <= f.MemoSecPath->viewport()->height() + 1
        || doc->documentLayout()->documentSize().height() <= f.MemoSecPath->viewport()->height());
    Shot(f, "deep-path");

    // A right click on the expand button of an expanded node leaves it expanded.
    QModelIndex i = f.Model().IndexOf(f.App().Doc.Tree.Item(1));
    QVERIFY(f.tree->isExpanded(i));
    QRect r = f.tree->visualRect(i);
    QTimer::singleShot(50, &f, [&] { f.popup->close(); });
    QTest::mouseClick(f.tree->viewport(), Qt::RightButton, {}, QPoint(r.left() - f.tree->indentation() / 2, r.center().y()));
    QVERIFY(f.tree->isExpanded(i));

    // Two long names that differ only at their start stay different in the recent files.
    QFontMetrics fm(f.font());
    QString a = MinimizeName("/data/sdk37_examples_lightmap_models_example.bsp", fm, 200);
    QString c = MinimizeName("/data/sdk35ps2_examples_lightmap_models_example.bsp", fm, 200);
    QVERIFY(a != c);
    QVERIFY(a.startsWith("sdk37"));
    QVERIFY(a.endsWith(".bsp"));
}

void FormsTest::popupFollowsTheClickedSection()
{
    Env env;
    TForm1 f({ env.file("a.dff") });
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    // A left click to the right of a label selects that row.
    QRect r = f.tree->visualRect(f.Model().IndexOf(f.App().Doc.Tree.Item(1)));
    QTest::mouseClick(f.tree->viewport(), Qt::LeftButton, {}, QPoint(f.tree->viewport()->width() - 5, r.center().y()));
    QCOMPARE(f.App().Doc.Tree.Selected(), f.App().Doc.Tree.Item(1));
    // Right click on the empty Extension: data commands off, structure commands on.
    TSecNode* empty = f.App().Doc.Tree.Item(4);
    QRect er = f.tree->visualRect(f.Model().IndexOf(empty));
    QTimer::singleShot(50, &f, [&] { f.popup->close(); });
    QTest::mouseClick(f.tree->viewport(), Qt::RightButton, {}, er.center());
    QCOMPARE(f.App().Doc.Tree.Selected(), empty);
    QVERIFY(!f.Action("ExportSectionData1")->isEnabled());
    QVERIFY(!f.Action("ViewinHexEditor1")->isEnabled());
    QVERIFY(!f.Action("ExpandChildren1")->isEnabled());
    QVERIFY(f.Action("AddSection1")->isEnabled());
    QVERIFY(f.Action("DeleteSection1")->isEnabled());
    QVERIFY(!f.Action("EditString1")->isVisible());
    // A click below the last row selects nothing.
    QTest::mouseClick(f.tree->viewport(), Qt::LeftButton, {}, QPoint(10, f.tree->viewport()->height() - 3));
    QCOMPARE(f.App().Doc.Tree.Selected(), empty);
}

void FormsTest::selectingShowsTheSection()
{
    Env env;
    TForm1 f({ env.file("a.dff") });
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    QCOMPARE(f.lblSecID->text(), QString());
    // The frame list's Struct: 56 bytes, a frame count of 0x02020202 that the body cannot hold.
    QRect r = f.tree->visualRect(f.Model().IndexOf(f.App().Doc.Tree.Item(3)));
    QTest::mouseClick(f.tree->viewport(), Qt::LeftButton, {}, r.center());
    QCOMPARE(f.lblSecID->text(), QString("[0x01]"));
    QCOMPARE(f.lblSecName->text(), QString("Struct"));
    QCOMPARE(f.lblSecName->x(), f.lblSecID->x() + f.lblSecID->width() + 4);
    QCOMPARE(f.MemoSecPath->toPlainText(), QString("Clump > Frame List > Struct"));
    QCOMPARE(f.lblSecSize->text(), QString("Size: 56 Bytes"));
    QCOMPARE(f.lblSecOffset->text(), QString("Offset: 0x3C"));
    QVERIFY(f.vlData->isEnabled());
    QVERIFY(f.memoHex->isEnabled());
    QCOMPARE(f.memoHex->LineCount(), 7);
    QVERIFY(f.memoHex->Text().startsWith("0000003C  02 02 02 02"));
    QVERIFY(f.vlData->model()->rowCount() >= 1);
    QCOMPARE(f.vlData->model()->index(0, 0).data().toString(), QString("Frame Count:"));

    // A click on a row puts its description and value into the list's hint.
    QTest::mouseClick(f.vlData->viewport(), Qt::LeftButton, {}, f.vlData->visualRect(f.vlData->model()->index(0, 1)).center());
    QCOMPARE(f.vlData->toolTip(), QString("Frame Count:\r\n33686018"));

    // A container: views disabled and empty.
    f.App().Doc.Tree.Select(f.App().Doc.Tree.Item(0));
    QCOMPARE(f.lblSecInfo->text(), QString("This section contains child sections."));
    QVERIFY(!f.vlData->isEnabled());
    QCOMPARE(f.vlData->model()->rowCount(), 0);
    QCOMPARE(f.memoHex->LineCount(), 0);
    // No selection: the inspection area is cleared.
    f.Action("Close1")->trigger();
    QCOMPARE(f.lblSecID->text(), QString());
    QCOMPARE(f.lblSecInfo->text(), QString());
}

void FormsTest::labelClicksToggleNumberFormats()
{
    Env env;
    TForm1 f({ env.file("a.dff") });
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    f.App().Doc.Tree.Select(f.App().Doc.Tree.Item(1));
    QCOMPARE(f.lblSecID->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(f.lblSecSize, Qt::LeftButton);
    QCOMPARE(f.lblSecSize->text(), QString("Size: 0x0C Bytes"));
    QCOMPARE(Caption(f, 0), QString("Clump  (0x74 bytes @ 0x0C) - [0x10]"));
    QTest::mouseClick(f.lblSecOffset, Qt::LeftButton);
    QCOMPARE(f.lblSecOffset->text(), QString("Offset: 24"));
    QTest::mouseClick(f.lblSecID, Qt::LeftButton);
    QCOMPARE(f.lblSecID->text(), QString("[1]"));
    QCOMPARE(Caption(f, 0), QString("Clump  (0x74 bytes @ 12) - [16]"));
    // Two clicks leave everything as it was; none of this modifies the document.
    QTest::mouseClick(f.lblSecSize, Qt::LeftButton);
    QCOMPARE(Caption(f, 0), QString("Clump  (116 bytes @ 12) - [16]"));
    QVERIFY(!f.App().Doc.Modified);
}

void FormsTest::unwritableSettingsAreReportedAndTheProgramEnds()
{
    Env env;
    QDir(env.home.path()).mkdir("Strandel.ini"); // a folder where the settings file should be
    TForm1 f({});
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    ModalDriver d;
    d.Button(QMessageBox::Ok);
    f.close();
    Settle(d);
    QCOMPARE(d.Seen.back().title, QString("Strandel"));
    QVERIFY(d.Seen.back().text.contains("Strandel.ini"));
    QVERIFY(!f.isVisible());
}

void FormsTest::expandAndCollapseChildren()
{
    Env env;
    // A dictionary of 100 textures (a big branch) inside a clump, and a second top-level section.
    ChunkBuilder b;
    b.Begin(0x10).Begin(0x16);
    for (int i = 0; i < 100; ++i) b.Begin(0x15).Data(0x01, Bytes(8, 1)).Empty(0x03).End();
    b.End().End().Data(0x03, Bytes(4));
    Write(env.file("big.txd"), b.Take());
    TForm1 f({ env.file("big.txd") });
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    TSecTree& t = f.App().Doc.Tree;
    auto expanded = [&](size_t i) { return f.tree->isExpanded(f.Model().IndexOf(t.Item(i))); };
    QVERIFY(expanded(0) && expanded(1) && expanded(2)); // a load expands everything

    t.Select(t.Item(1));
    f.Action("CollapseChildren1")->trigger();
    QVERIFY(!expanded(1));
    QVERIFY(!expanded(2)); // the whole branch below
    QVERIFY(expanded(0));
    f.Action("ExpandChildren1")->trigger();
    QTRY_VERIFY(expanded(1) && expanded(2) && expanded(t.Count() - 4));
    // The same from the keyboard on the tree: Left collapses the node, * expands it with its branch.
    f.tree->setFocus();
    Press(f, Qt::Key_Left);
    QVERIFY(!expanded(1));
    Press(f, Qt::Key_Asterisk);
    QTRY_VERIFY(expanded(1) && expanded(2));
    // A double click on a caption toggles its node.
    QRect r = f.tree->visualRect(f.Model().IndexOf(t.Item(1)));
    const QPoint onCaption(r.left() + 30, r.center().y());
    // A real double click: press, release, then the second press that arrives as the double click.
    auto doubleClick = [&] {
        QTest::mouseClick(f.tree->viewport(), Qt::LeftButton, {}, onCaption);
        QTest::mouseDClick(f.tree->viewport(), Qt::LeftButton, {}, onCaption);
    };
    doubleClick();
    QVERIFY(!expanded(1));
    doubleClick();
    QTRY_VERIFY(expanded(1));
    // Without a selection nothing happens.
    t.Select(nullptr);
    f.Action("CollapseChildren1")->trigger();
    QVERIFY(expanded(1));
    QCOMPARE(f.Model().rowCount(f.Model().IndexOf(t.Item(1))), 100);
}

void FormsTest::movesKeepExpansionAndSelection()
{
    Env env;
    TForm1 f({ env.file("a.dff") });
    QAbstractItemModelTester tester(&f.Model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    TSecTree& t = f.App().Doc.Tree;
    TSecNode* list = t.Item(2); // Clump > Frame List > Struct, Extension
    TSecNode* inner = t.Item(3);
    f.App().SelectSection(inner);
    QVERIFY(f.tree->isExpanded(f.Model().IndexOf(list)));
    int moves = 0;
    connect(&f.Model(), &QAbstractItemModel::rowsMoved, &f, [&] { ++moves; });
    t.Move(list, nullptr, 1); // to the top level, after the clump
    t.Move(list, t.Item(0), 0); // back into the clump, first
    t.Move(t.Item(0)->Child(0), t.Item(0), 2); // down within its parent
    QCOMPARE(moves, 3);
    QVERIFY(f.tree->isExpanded(f.Model().IndexOf(list)));
    QCOMPARE(f.tree->selectionModel()->selectedIndexes().value(0), f.Model().IndexOf(inner));
    QCOMPARE(t.Selected(), inner);
}

// Assistive tools see the tree's rows shown, in order, by their captions, with their state.
void FormsTest::treeRowsSpeakToAssistiveTools()
{
    Env env;
    TForm1 f({ env.file("a.dff") });
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(f.tree);
    QVERIFY(tree);
    QCOMPARE(tree->role(), QAccessible::Tree);
    QCOMPARE(tree->childCount(), 5);
    for (int i = 0; i < 5; ++i) {
        QAccessibleInterface* row = tree->child(i);
        QVERIFY(row);
        QCOMPARE(row->role(), QAccessible::TreeItem);
        QCOMPARE(row->text(QAccessible::Name), Caption(f, i));
        QCOMPARE(tree->indexOfChild(row), i);
        QCOMPARE(tree->childAt(row->rect().left() + 10, row->rect().center().y()), row);
    }
    // The frame list, expanded, selected by a click; Left collapses it: its rows go and it says so.
    QAccessibleInterface* list = tree->child(2);
    QVERIFY(list->state().expandable && list->state().expanded);
    QVERIFY(!tree->child(1)->state().expandable);
    const QRect r = f.tree->visualRect(f.Model().IndexOf(f.App().Doc.Tree.Item(2)));
    QTest::mouseClick(f.tree->viewport(), Qt::LeftButton, {}, QPoint(r.left() + 30, r.center().y()));
    QVERIFY(list->state().selected && list->state().focused);
    QVERIFY(!tree->child(0)->state().selected);
    Press(f, Qt::Key_Left);
    QCOMPARE(tree->childCount(), 3);
    QCOMPARE(tree->child(2), list);
    QVERIFY(list->state().collapsed && !list->state().expanded);
}

void FormsTest::sectionTypeChooser()
{
    Env env;
    TForm1 f({ env.file("a.dff") });
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    TUi& ui = f.App().Ui;
    auto type = [](QWidget* w, const QString& text) {
        auto* d = qobject_cast<TForm2*>(w);
        QVERIFY(d);
        d->itemTyped->setChecked(true);
        d->edtSecID->setText(text);
        // Clicked from the event loop: a message box it opens is answered like any other modal dialog.
        QTimer::singleShot(0, d, [d] { d->Button2->click(); });
    };
    ModalDriver d;
    // A type of the catalogue starts on its list line; OK at once returns it.
    d.Then([](QWidget* w) {
        auto* dlg = qobject_cast<TForm2*>(w);
        QVERIFY(dlg && dlg->itemList->isChecked() && dlg->cbxSecID->isEnabled() && !dlg->edtSecID->isEnabled());
        QCOMPARE(dlg->cbxSecID->currentText(), QString("[0x10] Clump"));
        dlg->Button2->click();
    });
    uint32_t t = 0x10;
    QVERIFY(ui.ChooseSecType("Change Section", t));
    Settle(d);
    QCOMPARE(t, 0x10u);
    QCOMPARE(d.Seen.back().title, QString("Change Section"));

    // Typed in hexadecimal: accepted and read as 278.
    d.Then([&](QWidget* w) { type(w, "0x116"); });
    t = 0x7777;
    QVERIFY(ui.ChooseSecType("New Section", t));
    Settle(d);
    QCOMPARE(t, 278u);

    // Not a number: the message, the dialog stays open; then cancel leaves the value.
    d.Then([&](QWidget* w) { type(w, "0x80000000"); });
    d.Button(QMessageBox::Ok);
    d.Cancel();
    t = 0x7777;
    QVERIFY(!ui.ChooseSecType("Find Section", t));
    Settle(d);
    QCOMPARE(t, 0x7777u);
    QCOMPARE(d.Seen[d.Seen.size() - 2].text, QString("Not a valid number!"));
    QCOMPARE(d.Seen[d.Seen.size() - 2].title, QString("Strandel"));
}

void FormsTest::modelsPassTheModelTester()
{
    Env env;
    TForm1 f({});
    QAbstractItemModelTester treeTester(&f.Model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester listTester(f.vlData->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    TApp& app = f.App();
    QVERIFY(app.OpenFile(false, env.file("a.dff").toStdString()));
    // Inserts, removals, moves and resets as the editing commands make them.
    TSecTree& t = app.Doc.Tree;
    TSecNode* added = t.Add(t.Item(2));
    added->Rec.SecType = 3;
    added->Rec.Version = app.Doc.FileVersion;
    t.Move(t.Item(1), nullptr, 1);
    t.Select(t.Item(3));
    app.RecalcSizes();
    t.Delete(t.Item(1));
    app.RefreshCaptions();
    ModalDriver d;
    d.Button(QMessageBox::No); // the unsaved-changes question
    app.Close1Click();
    QCOMPARE(d.Unanswered, 0);
    QVERIFY(app.OpenFile(false, env.file("b.dff").toStdString()));
    t.Select(t.Item(3));
    QVERIFY(f.vlData->model()->rowCount() > 0);
}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    QApplication app(argc, argv);
    SetupApplication();
    // The window's texts are checked in the language they were written in (Russian captions, English
    // messages); the language tests choose English themselves.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    FormsTest t;
    return QTest::qExec(&t, argc, argv);
}


namespace {

// Clump > [Struct, Frame List > [Struct, Extension], String "abc"], then a texture dictionary
// > [Struct, Texture Native > [Struct]], collapsed.
Bytes EditModel()
{
    ChunkBuilder b;
    b.Begin(0x10).Data(0x01, Bytes(12, 1)).Begin(0x0E).Data(0x01, Bytes(56, 2)).Empty(0x03).End();
    b.Data(0x02, RwString("abc")).End();
    b.Begin(0x16).Data(0x01, Bytes(4, 3)).Begin(0x15).Data(0x01, Bytes(88, 4)).End().End();
    return b.Take();
}

// Clicks the caption of a node.
void ClickNode(TForm1& f, TSecNode* n, Qt::MouseButton button = Qt::LeftButton)
{
    QRect r = f.tree->visualRect(f.Model().IndexOf(n));
    QTest::mouseClick(f.tree->viewport(), button, {}, QPoint(r.left() + 30, r.center().y()));
}

// Answers the section type chooser with a typed number.
void TypeSection(ModalDriver& d, const QString& text)
{
    d.Then([text](QWidget* w) {
        auto* dlg = qobject_cast<TForm2*>(w);
        if (!dlg) return qobject_cast<QDialog*>(w)->reject();
        dlg->itemTyped->setChecked(true);
        dlg->edtSecID->setText(text);
        QTimer::singleShot(0, dlg, [dlg] { dlg->Button2->click(); });
    });
}

struct EditWindow {
    Env env;
    std::unique_ptr<TForm1> f;
    int resets = 0;
    explicit EditWindow(const Bytes& bytes = EditModel())
    {
        Write(env.file("e.dff"), bytes);
        f = std::make_unique<TForm1>(QStringList { env.file("e.dff") });
        QObject::connect(&f->Model(), &QAbstractItemModel::modelAboutToBeReset, [this] { ++resets; });
        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.get()));
        f->tree->setFocus();
    }
    TSecNode* Node(size_t i) { return f->App().Doc.Tree.Item(i); }
    bool Expanded(TSecNode* n) { return f->tree->isExpanded(f->Model().IndexOf(n)); }
};

} // namespace

void FormsTest::editsByKeysWithUndoAndRedo()
{
    EditWindow w;
    TForm1& f = *w.f;
    TSecTree& t = f.App().Doc.Tree;
    TSecNode* txd = w.Node(6);
    f.tree->collapse(f.Model().IndexOf(txd)); // the user closed the dictionary's branch
    const QByteArray original = ReadAll(w.env.file("e.dff"));
    QVERIFY(!f.Action("Undo1")->isEnabled());
    QCOMPARE(f.Menu("Edit1")->title(), QString("&Правка"));
    QCOMPARE(f.Action("Redo1")->shortcuts(), (QList<QKeySequence> { QKeySequence("Ctrl+Y"), QKeySequence("Ctrl+Shift+Z") }));

    // Ins on the empty extension: the chooser, then a new child, selected.
    ClickNode(f, w.Node(4));
    ModalDriver d;
    TypeSection(d, "0x253F2FE");
    Press(f, Qt::Key_Insert);
    Settle(d);
    QCOMPARE(d.Seen[0].title, QString("New Section"));
    QCOMPARE(t.Count(), 11u);
    QCOMPARE(t.Selected()->Rec.SecType, 0x0253F2FEu);
    QCOMPARE(f.windowTitle(), QString("Strandel 0.4 BETA - e.dff*"));
    QVERIFY(f.Action("Undo1")->isEnabled());
    QCOMPARE(f.Action("Undo1")->statusTip(), QString("Undo Add Section"));

    // Del on the clump's string, Ctrl+C on the frame list: each one step.
    ClickNode(f, w.Node(6));
    QCOMPARE(t.Selected()->Rec.SecType, 0x02u);
    Press(f, Qt::Key_Delete);
    QCOMPARE(t.Count(), 10u);
    ClickNode(f, w.Node(2));
    Press(f, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(t.Count(), 14u);
    QCOMPARE(f.Action("Undo1")->statusTip(), QString("Undo Copy Section"));

    // Undo all three by Ctrl+Z: the file as it was, no star; the untouched branches as they were.
    Press(f, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(f.Action("Redo1")->statusTip(), QString("Redo Copy Section"));
    Press(f, Qt::Key_Z, Qt::ControlModifier);
    Press(f, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(f.windowTitle(), QString("Strandel 0.4 BETA - e.dff"));
    QVERIFY(!f.Action("Undo1")->isEnabled());
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(f.App().Doc.WriteStream().Memory()), int(f.App().Doc.WriteStream().Size())), original);
    QVERIFY(!w.Expanded(w.Node(6)));
    QVERIFY(w.Expanded(w.Node(0)));
    QVERIFY(w.Expanded(w.Node(2)));
    // Redo by both its keys.
    Press(f, Qt::Key_Y, Qt::ControlModifier);
    Press(f, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(t.Count(), 10u);
    QCOMPARE(f.windowTitle(), QString("Strandel 0.4 BETA - e.dff*"));
    QVERIFY(!w.Expanded(t.Top(1)));

    // Keys act only for what the selected section allows: Ins on a data section does nothing.
    ClickNode(f, w.Node(1));
    Press(f, Qt::Key_Insert);
    QCOMPARE(t.Count(), 10u);
    // Ctrl+Del clears it; F2 changes a type through the chooser.
    Press(f, Qt::Key_Delete, Qt::ControlModifier);
    QVERIFY(!t.Selected()->Rec.HasData);
    TypeSection(d, "0x116");
    Press(f, Qt::Key_F2);
    Settle(d);
    QCOMPARE(t.Selected()->Rec.SecType, 0x116u);
    QCOMPARE(d.Seen.back().title, QString("Change Section"));
    QCOMPARE(w.resets, 0); // no edit made the view start over
    Shot(f, "edited");
}

void FormsTest::dragAndDropMovesASection()
{
    EditWindow w;
    TForm1& f = *w.f;
    TSecTree& t = f.App().Doc.Tree;
    auto drag = [&](TSecNode* n, QPoint to) {
        QRect r = f.tree->visualRect(f.Model().IndexOf(n));
        QPoint from(r.left() + 30, r.center().y());
        QTest::mousePress(f.tree->viewport(), Qt::LeftButton, {}, from);
        QMouseEvent step(QEvent::MouseMove, from + QPoint(0, 10), f.tree->viewport()->mapToGlobal(from + QPoint(0, 10)),
            Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(f.tree->viewport(), &step);
        QMouseEvent there(QEvent::MouseMove, to, f.tree->viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(f.tree->viewport(), &there);
        const Qt::CursorShape shape = f.tree->viewport()->cursor().shape();
        QTest::mouseRelease(f.tree->viewport(), Qt::LeftButton, {}, to);
        return shape;
    };
    auto onto = [&](TSecNode* n) {
        QRect r = f.tree->visualRect(f.Model().IndexOf(n));
        return QPoint(r.left() + 20, r.center().y());
    };
    auto before = [&](TSecNode* n) {
        QRect r = f.tree->visualRect(f.Model().IndexOf(n));
        return QPoint(r.left() - 4, r.center().y());
    };
    TSecNode* str = w.Node(5);
    TSecNode* list = w.Node(2);
    // Onto a data section: refused (the pointer says so), nothing moves.
    QCOMPARE(drag(str, onto(w.Node(1))), Qt::ForbiddenCursor);
    QCOMPARE(str->Parent(), t.Top(0));
    QVERIFY(!f.App().Doc.Modified);
    // Onto the frame list: its last child; the branch stays open and the string selected.
    QCOMPARE(drag(str, onto(list)), Qt::DragMoveCursor);
    QCOMPARE(str->Parent(), list);
    QCOMPARE(str->Row(), 2u);
    QVERIFY(w.Expanded(list));
    QCOMPARE(t.Selected(), str);
    QCOMPARE(f.Action("Undo1")->statusTip(), QString("Undo Move Section"));
    // Before the clump's struct (its indentation): the string becomes the clump's first child.
    drag(str, before(w.Node(1)));
    QCOMPARE(str->Parent(), t.Top(0));
    QCOMPARE(str->Row(), 0u);
    // Below the last row: the last top-level section.
    drag(str, QPoint(40, f.tree->viewport()->height() - 5));
    QCOMPARE(t.Top(t.TopCount() - 1), str);
    Press(f, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(str->Parent(), t.Top(0));
    QVERIFY(w.Expanded(list));

    // Escape ends a drag without a drop.
    const size_t steps = f.App().Doc.History.Position();
    QRect r = f.tree->visualRect(f.Model().IndexOf(str));
    QPoint from(r.left() + 30, r.center().y());
    QTest::mousePress(f.tree->viewport(), Qt::LeftButton, {}, from);
    QPoint to = onto(list);
    QMouseEvent move(QEvent::MouseMove, to, f.tree->viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.tree->viewport(), &move);
    QVERIFY(static_cast<TTreeView*>(f.tree)->Dragging());
    Shot(f, "dragging");
    QTest::keyClick(f.tree, Qt::Key_Escape);
    QTest::mouseRelease(f.tree->viewport(), Qt::LeftButton, {}, to);
    QCOMPARE(str->Parent(), t.Top(0));
    QCOMPARE(f.App().Doc.History.Position(), steps);
    QCOMPARE(w.resets, 0);
}

void FormsTest::doubleClickEditsStringsAndHexData()
{
    EditWindow w;
    TForm1& f = *w.f;
    TSecNode* str = w.Node(5);
    auto dclick = [&](TSecNode* n) {
        QRect r = f.tree->visualRect(f.Model().IndexOf(n));
        QPoint at(r.left() + 30, r.center().y());
        QTest::mouseClick(f.tree->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(f.tree->viewport(), Qt::LeftButton, {}, at);
    };
    // A string section: the input box with its text; the answer is written with its zero padding.
    ModalDriver d;
    d.Input("abcd");
    dclick(str);
    Settle(d);
    QCOMPARE(d.Seen[0].title, QString("Edit String"));
    QCOMPARE(d.Seen[0].text, QString("Enter new string:"));
    QCOMPARE(d.Seen[0].preset, QString("abc"));
    QCOMPARE(str->Rec.Size, 8u);
    QCOMPARE(std::string(reinterpret_cast<const char*>(str->Rec.Data.Memory()), 4), std::string("abcd"));

    // Other data: the hex editor (here a script that rewrites the file it gets) and the question.
    const QString script = w.env.file("hexed.sh");
    Write(script, {});
    {
        std::ofstream(script.toStdString()) << "#!/bin/sh\nprintf 'EDITED' > \"$1\"\n";
    }
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    f.App().Options.HexEditor = script.toStdString();
    const std::string exchange = PrivateFolder() + "sec.tmp";
    d.Then([&](QWidget* box) {
        // The editor runs beside the question: answer once it has written its file.
        QTRY_COMPARE_WITH_TIMEOUT(ReadAll(QString::fromStdString(exchange)), QByteArray("EDITED"), 5000);
        qobject_cast<QMessageBox*>(box)->button(QMessageBox::Yes)->click();
    });
    TSecNode* data = w.Node(3);
    dclick(data);
    Settle(d);
    QCOMPARE(d.Seen.back().title, QString("Strandel - Reimport Section Data"));
    QCOMPARE(d.Seen.back().text, QString("Now you can edit the section in your hex editor.\n\nDo you want to reimport the data?\nThe temporary file will be deleted afterwards."));
    QCOMPARE(d.Seen.back().buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    QCOMPARE(data->Rec.Size, 6u);
    QVERIFY(!QFile::exists(QString::fromStdString(exchange)));

    // An editor that cannot be started is named in one message and no question follows.
    f.App().Options.HexEditor = w.env.file("e.dff").toStdString(); // exists, but is no program
    d.Button(QMessageBox::Ok);
    dclick(data);
    Settle(d);
    QVERIFY(d.Seen.back().text.startsWith("The hex editor " + w.env.file("e.dff") + " could not be started"));
    QCOMPARE(data->Rec.Size, 6u);
}

void FormsTest::exportAndImportThroughTheirDialogs()
{
    EditWindow w;
    TForm1& f = *w.f;
    TSecTree& t = f.App().Doc.Tree;
    // Ctrl+E on the frame list writes its body; Ctrl+I on the empty extension reads it back as sections.
    ClickNode(f, w.Node(2));
    ModalDriver d;
    d.File(w.env.file("list.bin"));
    Press(f, Qt::Key_E, Qt::ControlModifier);
    Settle(d);
    QCOMPARE(d.Seen[0].name, QString("exportdlg"));
    QCOMPARE(ReadAll(w.env.file("list.bin")).size(), 12 + 56 + 12);
    ClickNode(f, w.Node(4));
    d.File(w.env.file("list.bin"));
    Press(f, Qt::Key_I, Qt::ControlModifier);
    Settle(d);
    QCOMPARE(d.Seen.back().name, QString("importdlg"));
    TSecNode* ext = w.Node(4);
    QCOMPARE(ext->ChildCount(), 2u);
    QCOMPARE(ext->Rec.Size, 12u + 56 + 12);
    QVERIFY(w.Expanded(ext));
    // Append (Ctrl+A) puts the file's sections after the last top-level one.
    d.File(w.env.file("list.bin"));
    Press(f, Qt::Key_A, Qt::ControlModifier);
    Settle(d);
    QCOMPARE(t.TopCount(), 4u);
    QCOMPARE(w.resets, 0);
}

void FormsTest::conversionsFromTheMenus()
{
    // A D3D8 dictionary of one DXT1 texture of one level (its size, then its block).
    ByteWriter header;
    header.U32(8).U32(0x1101).Fixed("tex", 32).Fixed("", 32).U32(0).U32(0).U16(4).U16(4).U8(16).U8(1).U8(4).U8(1);
    header.U32(8);
    Bytes texture = header.Take();
    texture.resize(texture.size() + 8, 0x5A);
    ChunkBuilder b(0x1003FFFF);
    b.Begin(0x16).Data(0x01, Bytes(4, 1)).Begin(0x15).Data(0x01, texture).Begin(0x03).End().End().End();
    EditWindow w(b.Take());
    TForm1& f = *w.f;
    ModalDriver d;
    d.Button(QMessageBox::Yes);
    d.Button(QMessageBox::Ok);
    Press(f, Qt::Key_T, Qt::ControlModifier);
    Settle(d);
    QCOMPARE(d.Seen[0].title, QString("Strandel - File Conversion"));
    QCOMPARE(d.Seen[0].text, QString("Convert txd file to XBOX?"));
    QCOMPARE(d.Seen[1].text, QString("Successfully converted 1 of 1 textures."));
    QCOMPARE(f.lblFileVersion->text(), QString("Ver.: 0x1400FFFF"));
    QCOMPARE(f.Action("Undo1")->statusTip(), QString("Undo Convert TXD to Xbox"));
    // Again: the texture is an Xbox one now; one report lists every problem under "No textures converted.".
    d.Button(QMessageBox::Yes);
    d.Button(QMessageBox::Ok);
    f.Action("CurrentFile2")->trigger();
    Settle(d);
    QCOMPARE(d.Seen.size(), size_t(4));
    QCOMPARE(d.Seen.back().type, QString("TListDialog"));
    QCOMPARE(d.Seen.back().title, QString("Strandel"));
    QCOMPARE(d.Seen.back().text, QString("No textures converted."));
    QCOMPARE(d.Seen.back().icon, QMessageBox::Warning);
    QCOMPARE(d.Seen.back().lines,
        QStringList({ "Problem converting \"tex\":\nFirst constant was not 8 but 5!",
            "Problem converting \"tex\":\nBit depth was not 16 but 32!",
            "Problem converting \"tex\":\nCompression must be either DXT1 or DXT3!" }));
    Press(f, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(f.lblFileVersion->text(), QString("Ver.: 0x1003FFFF"));
    QCOMPARE(f.windowTitle(), QString("Strandel 0.4 BETA - e.dff"));

    // Ctrl+D asks before restamping the model to RW 3.4.
    d.Button(QMessageBox::Yes);
    Press(f, Qt::Key_D, Qt::ControlModifier);
    Settle(d);
    QCOMPARE(d.Seen.back().text, QString("Convert dff file to RW 3.4?\n(Only works on versions higher than 3.4!)"));
    // The model is RW 3.4 already and holds no user data: nothing changes, no step, the status bar says so.
    QCOMPARE(f.lblFileVersion->text(), QString("Ver.: 0x1003FFFF"));
    QCOMPARE(f.Action("Undo1")->statusTip(), QString("Undo"));
    QCOMPARE(f.windowTitle(), QString("Strandel 0.4 BETA - e.dff"));
    QCOMPARE(f.statusBar()->currentMessage(), QString("Convert DFF to RW 3.4: nothing to change."));
}

void FormsTest::batchConversionThroughTheFolderBrowser()
{
    Env env;
    TForm1 f({ env.file("a.dff") });
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    QDir(env.files.path()).mkdir("batch");
    const QString dir = env.files.filePath("batch");
    Write(dir + "/one.dff", Model());
    Write(dir + "/two.dff", Model());
    Write(dir + "/three.txd", Model()); // no dictionary
    auto recentMenu = [&f] {
        QStringList texts;
        for (QAction* a : f.Menu("OpenRecent1")->actions()) texts << a->text();
        return texts;
    };
    const QStringList recent = recentMenu();
    const std::vector<std::string> recentFiles = f.App().RecentFiles.Items();
    QCOMPARE(recentFiles.size(), size_t(1));
    // The tree follows none of the run's files: the model starts over when the open file is closed, when
    // the run starts and when it ends, and shows nothing of the files in between.
    int resets = 0, inserts = 0, changes = 0, expands = 0;
    connect(&f.Model(), &QAbstractItemModel::modelReset, &f, [&] { ++resets; });
    connect(&f.Model(), &QAbstractItemModel::rowsInserted, &f, [&] { ++inserts; });
    connect(&f.Model(), &QAbstractItemModel::dataChanged, &f, [&] { ++changes; });
    connect(&f.Model(), &TSecTreeModel::expandRequested, &f, [&] { ++expands; });
    ModalDriver d;
    d.File(dir);
    d.Button(QMessageBox::Yes);
    d.Button(QMessageBox::Ok);
    f.Action("BatchConversion1")->trigger();
    Settle(d);
    QCOMPARE(resets, 3);
    QCOMPARE(inserts + changes + expands, 0);
    QVERIFY(f.Model().Following());
    QCOMPARE(d.Seen.size(), size_t(3));
    QCOMPARE(d.Seen[0].name, QString("ChooseFolder"));
    QCOMPARE(d.Seen[0].title, QString("Choose directory with source files for conversion:"));
    QCOMPARE(d.Seen[1].type, QString("TListDialog"));
    QCOMPARE(d.Seen[1].title, QString("Strandel - Mass File Conversion"));
    QCOMPARE(d.Seen[1].text, QString("Do you want to apply the DFF to RW 3.4 conversion\nto the following 2 files?"));
    QCOMPARE(d.Seen[1].lines, QStringList({ "one.dff", "two.dff" }));
    QCOMPARE(d.Seen[1].icon, QMessageBox::Question);
    QCOMPARE(d.Seen[1].buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(d.Seen[1].defaultButton, QMessageBox::Yes);
    // The run ends with one report, the window empty by then.
    QCOMPARE(d.Seen[2].type, QString("TListDialog"));
    QCOMPARE(d.Seen[2].name, QString("ReportBox"));
    QCOMPARE(d.Seen[2].text, QString("The DFF to RW 3.4 conversion is done: 2 converted, 0 unchanged, 0 failed."));
    QVERIFY(d.Seen[2].lines.isEmpty());
    QCOMPARE(f.App().Doc.Tree.Count(), 0u);
    QCOMPARE(f.windowTitle(), QString("Strandel 0.4 BETA"));
    QCOMPARE(f.statusBar()->currentMessage(), QString("2 converted, 0 unchanged, 0 failed"));
    QCOMPARE(ReadAll(dir + "/one.dff").mid(8, 4), QByteArray("\xFF\xFF\x03\x10", 4));
    // The recent files are the ones the user opened.
    QCOMPARE(recentMenu(), recent);
    QCOMPARE(f.App().RecentFiles.Items(), recentFiles);
}

// A batch started on an edited document: cancelled at the folder browser or at the list, the document
// stays with its changes and its history; confirmed, the question about the changes comes, and a Cancel
// there keeps the document too.
void FormsTest::batchKeepsTheDocumentUntilConfirmed()
{
    Env env;
    TForm1 f({ env.file("a.dff") });
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    f.App().SelectSection(f.App().Doc.Tree.Item(1));
    f.Action("DeleteSection1")->trigger();
    QVERIFY(f.App().Doc.Modified);
    QDir(env.files.path()).mkdir("batch");
    const QString dir = env.files.filePath("batch");
    Write(dir + "/one.dff", Model());
    auto stillOpen = [&] {
        QCOMPARE(f.windowTitle(), QString("Strandel 0.4 BETA - a.dff*"));
        // The tree still shows it as it was.
        QCOMPARE(f.Model().rowCount(), 1);
        QVERIFY(f.tree->isExpanded(f.Model().index(0, 0)));
        QVERIFY(f.Action("Undo1")->isEnabled());
        QCOMPARE(ReadAll(dir + "/one.dff").mid(8, 4), QByteArray("\xFF\xFF\x03\x18", 4));
    };
    QVERIFY(f.windowTitle().endsWith('*'));
    ModalDriver d;
    d.Cancel(); // the folder browser
    f.Action("BatchConversion1")->trigger();
    Settle(d);
    stillOpen();
    d.File(dir);
    d.Button(QMessageBox::No); // the list
    f.Action("BatchConversion1")->trigger();
    Settle(d);
    stillOpen();
    d.File(dir);
    d.Button(QMessageBox::Yes);
    d.Button(QMessageBox::Cancel); // the changes
    f.Action("BatchConversion1")->trigger();
    Settle(d);
    QCOMPARE(d.Seen.back().title, QString("Strandel - Save Changes?"));
    stillOpen();
    // Confirmed and the changes discarded: the run goes, the window ends empty.
    d.File(dir);
    d.Button(QMessageBox::Yes);
    d.Button(QMessageBox::No);
    d.Button(QMessageBox::Ok);
    f.Action("BatchConversion1")->trigger();
    Settle(d);
    QCOMPARE(d.Seen.back().text, QString("The DFF to RW 3.4 conversion is done: 1 converted, 0 unchanged, 0 failed."));
    QCOMPARE(f.windowTitle(), QString("Strandel 0.4 BETA"));
    QVERIFY(!f.Action("Undo1")->isEnabled());
    QCOMPARE(ReadAll(dir + "/one.dff").mid(8, 4), QByteArray("\xFF\xFF\x03\x10", 4));
    QCOMPARE(ReadAll(env.file("a.dff")),
        QByteArray(reinterpret_cast<const char*>(Model().data()), qsizetype(Model().size())));
}

// The batch's list of 241 files and a report of 77 problems each fit the screen with their buttons in
// view; the lists scroll, and their lines can be copied.
void FormsTest::listDialogsKeepToTheScreen()
{
    Env env;
    TForm1 f({});
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    QDir(env.files.path()).mkdir("many");
    const QString dir = env.files.filePath("many");
    for (int i = 0; i < 241; ++i)
        Write(dir + QString("/model_with_a_long_name_%1.dff").arg(i, 3, 10, QChar('0')), Model());
    struct Seen {
        bool shown = false, fits = false, buttonsInView = false, scrolls = false;
        int rows = 0;
    };
    // Looks at the dialog as the user sees it, then presses button.
    auto look = [](Seen& seen, QDialogButtonBox::StandardButton button) {
        return [&seen, button](QWidget* w) {
            auto* box = qobject_cast<TListDialog*>(w);
            if (!box) return qobject_cast<QDialog*>(w)->reject();
            seen.shown = true;
            const QRect screen = box->screen()->availableGeometry();
            seen.fits = screen.contains(box->frameGeometry());
            seen.buttonsInView = !box->Buttons->buttons().isEmpty();
            for (QAbstractButton* b : box->Buttons->buttons())
                seen.buttonsInView = seen.buttonsInView && b->isVisible()
                    && screen.contains(QRect(b->mapToGlobal(QPoint(0, 0)), b->size()));
            seen.scrolls = box->List->verticalScrollBar()->isVisible();
            seen.rows = box->List->count();
            box->Buttons->button(button)->click();
        };
    };
    Seen question;
    ModalDriver d;
    d.File(dir);
    d.Then(look(question, QDialogButtonBox::No));
    f.Action("BatchConversion1")->trigger();
    Settle(d);
    QVERIFY(question.shown);
    QCOMPARE(d.Seen[1].text, QString("Do you want to apply the DFF to RW 3.4 conversion\nto the following 241 files?"));
    QCOMPARE(question.rows, 241);
    QVERIFY(question.fits);
    QVERIFY(question.buttonsInView);
    QVERIFY(question.scrolls);

    // A report of lines of two lines each, as the problems of a refused dictionary are.
    std::vector<std::string> lines;
    for (int i = 0; i < 77; ++i)
        lines.push_back("Problem converting \"texture" + std::to_string(i) + "\":\r\nBit depth was not 16 but 8!");
    Seen report;
    QString copied;
    d.Then([&](QWidget* w) {
        if (auto* box = qobject_cast<TListDialog*>(w)) {
            box->List->item(0)->setSelected(true);
            box->List->item(1)->setSelected(true);
            // The list's context menu holds Copy, on Ctrl+C.
            for (QAction* a : box->List->actions())
                if (a->shortcut() == QKeySequence(QKeySequence::Copy)) a->trigger();
            copied = QApplication::clipboard()->text();
        }
        look(report, QDialogButtonBox::Ok)(w);
    });
    f.QtUi().ShowReport("Strandel", "No textures converted.", lines, TMsgIcon::Warning);
    Settle(d);
    QVERIFY(report.shown);
    QCOMPARE(d.Seen.back().name, QString("ReportBox"));
    QCOMPARE(d.Seen.back().lines.size(), 77);
    QCOMPARE(d.Seen.back().lines[76], QString("Problem converting \"texture76\":\nBit depth was not 16 but 8!"));
    QVERIFY(report.fits);
    QVERIFY(report.buttonsInView);
    QVERIFY(report.scrolls);
    QCOMPARE(copied,
        QString("Problem converting \"texture0\":\nBit depth was not 16 but 8!\n"
                "Problem converting \"texture1\":\nBit depth was not 16 but 8!"));
}

void FormsTest::findSectionByKeys()
{
    EditWindow w;
    TForm1& f = *w.f;
    f.tree->collapse(f.Model().IndexOf(w.Node(6))); // the dictionary's branch closed
    ModalDriver d;
    TypeSection(d, "1");
    Press(f, Qt::Key_F, Qt::ControlModifier);
    Settle(d);
    QCOMPARE(d.Seen[0].title, QString("Find Section"));
    QCOMPARE(f.App().Doc.Tree.Selected(), w.Node(1));
    QCOMPARE(f.statusBar()->currentMessage(), QString("Section 0x01 (Struct) found!"));
    // F3 goes on to the next struct; inside the closed dictionary it opens the way to it.
    Press(f, Qt::Key_F3);
    QCOMPARE(f.App().Doc.Tree.Selected(), w.Node(3));
    Press(f, Qt::Key_F3);
    Press(f, Qt::Key_F3);
    QCOMPARE(f.App().Doc.Tree.Selected(), w.Node(9));
    QVERIFY(w.Expanded(w.Node(8)));
    QVERIFY(f.tree->visualRect(f.Model().IndexOf(w.Node(9))).isValid());
    Press(f, Qt::Key_F3);
    QCOMPARE(f.App().Doc.Tree.Selected(), w.Node(9));
    QCOMPARE(f.statusBar()->currentMessage(), QString("Section 0x01 (Struct) not found."));
}

void FormsTest::textureListWindow()
{
    Env env;
    // A model whose material needs "Wheel", and a dictionary holding "wheel" and "body".
    ChunkBuilder b;
    b.Begin(0x10).Data(0x01, Bytes(12, 0));
    b.Begin(0x07).Data(0x01, Bytes(28, 1)).Begin(0x06).Data(0x01, { 6, 17, 0, 0 }).Data(0x02, RwString("Wheel"));
    b.Data(0x02, RwString("")).Begin(0x03).End().End().Begin(0x03).End().End().End();
    for (const char* name : { "wheel", "body" }) {
        Bytes body(88, 0);
        std::memcpy(body.data() + 8, name, std::strlen(name));
        b.Begin(0x15).Data(0x01, body).Begin(0x03).End().End();
    }
    Write(env.file("car.dff"), b.Take());
    TForm1 f({ env.file("car.dff") });
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));

    ModalDriver d;
    QString title;
    QStringList rows;
    bool tagsDrawn = false, noThirdButton = false;
    d.Then([&](QWidget* w) {
        auto* form = qobject_cast<TForm4*>(w);
        QVERIFY(form);
        title = form->windowTitle();
        // The list is saved as plain text or as a texture list file; a third button that did nothing is gone.
        noThirdButton = !form->findChild<QPushButton*>("Button3");
        auto* m = form->Model();
        for (int r = 0; r < m->rowCount(); ++r)
            rows << m->data(m->index(r, 0), Qt::ToolTipRole).toString() + " " + m->data(m->index(r, 1), Qt::DisplayRole).toString();
        // Each tag is drawn in its colour: green for "Incl", blue for "R/I".
        QImage img = form->TextureTable->viewport()->grab().toImage();
        auto has = [&](int row, auto match) {
            QRect cell = form->TextureTable->visualRect(m->index(row, 0));
            for (int y = cell.top(); y <= cell.bottom(); ++y)
                for (int x = cell.left(); x <= cell.right(); ++x)
                    if (match(img.pixelColor(x, y))) return true;
            return false;
        };
        tagsDrawn = has(0, [](QColor c) { return c.green() > 90 && c.red() < 60 && c.blue() < 60; })
            && has(1, [](QColor c) { return c.blue() > 200 && c.red() < 60 && c.green() < 60; });
        QTimer::singleShot(0, form->Button2, &QPushButton::click);
    });
    d.File(env.file("car list.txt"));
    d.Then([](QWidget* w) { QTimer::singleShot(0, qobject_cast<TForm4*>(w)->Button1, &QPushButton::click); });
    d.File(env.file("plain.txt"));
    d.Then([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    f.Action("TextureList1")->trigger();
    Settle(d);
    QCOMPARE(title, QString("Texture List for car.dff"));
    QCOMPARE(rows, QStringList({ "Incl body", "R/I Wheel" }));
    QVERIFY(tagsDrawn);
    QVERIFY(noThirdButton);
    QFile plain(env.file("plain.txt"));
    QVERIFY(plain.open(QIODevice::ReadOnly));
    QCOMPARE(plain.readAll(), QByteArray("body\r\nWheel\r\n"));
    QFile list(env.file("car list.txt"));
    QVERIFY(list.open(QIODevice::ReadOnly));
    QVERIFY(list.readAll().startsWith("[TXDList]\r\ncount=2\r\napp=Strandel 0.4 BETA\r\n[Texture1]\r\nname=body\r\npath="
        + QDir(env.files.path()).canonicalPath().toUtf8() + "/body.bmp\r\n"));
}

void FormsTest::dropAFileAndTheHelpMenu()
{
    Env env;
    TForm1 f({ env.file("a.dff") });
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    f.Action("RecalculateSectionSizes1")->trigger(); // an unsaved change
    QVERIFY(f.App().Doc.Modified);

    // A file dragged from the file manager: the window takes it, asks about the change, then opens it.
    QMimeData data;
    data.setUrls({ QUrl::fromLocalFile(env.file("b.dff")) });
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&f, &enter);
    QVERIFY(enter.isAccepted());
    QMimeData text;
    text.setText("not a file");
    QDragEnterEvent refused(QPoint(100, 100), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&f, &refused);
    QVERIFY(!refused.isAccepted());
    ModalDriver d;
    d.Button(QMessageBox::No);
    QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&f, &drop);
    Settle(d);
    QCOMPARE(d.Seen.size(), size_t(1));
    QTRY_COMPARE(FromPath(f.App().Doc.FileName), QDir(env.file("b.dff")).canonicalPath());
    QVERIFY(!f.App().Doc.Modified);

    // The Help menu offers the homepage and a mail only where the settings hold real addresses, not the
    // shipped placeholders; then it leads there through the desktop.
    QVERIFY(!f.Action("VisitHomepage1")->isVisible());
    QVERIFY(!f.Action("SendEmail1")->isVisible());
    f.App().Homepage = "https://strandel.dev/";
    f.App().Mail = "Strandel <team@strandel.dev>";
    f.SyncDisplay();
    QVERIFY(f.Action("VisitHomepage1")->isVisible());
    QVERIFY(f.Action("SendEmail1")->isVisible());
    UrlCatcher urls;
    QDesktopServices::setUrlHandler("https", &urls, "open");
    QDesktopServices::setUrlHandler("mailto", &urls, "open");
    f.Action("VisitHomepage1")->trigger();
    f.Action("SendEmail1")->trigger();
    QDesktopServices::unsetUrlHandler("https");
    QDesktopServices::unsetUrlHandler("mailto");
    QCOMPARE(urls.Urls.size(), 2);
    QCOMPARE(urls.Urls[0], QUrl("https://strandel.dev/"));
    QCOMPARE(urls.Urls[1].scheme(), QString("mailto"));
    QCOMPARE(QUrlQuery(urls.Urls[1]).queryItemValue("subject", QUrl::FullyDecoded), QString("Strandel 0.4 BETA"));
    QCOMPARE(f.Action("VisitHomepage1")->statusTip(), QString::fromUtf8("Посетить https://strandel.dev/"));

    d.Then([](QWidget* w) { qobject_cast<QDialog*>(w)->accept(); });
    f.Action("About1")->trigger();
    Settle(d);
    QVERIFY(d.Seen.back().text.startsWith(QString::fromStdString("Strandel\r\nVersion 0.4 BETA\r\n" + BuildDate() + "\r\n\r\n")));
}

void FormsTest::associateThroughTheMenu()
{
    Env env;
    QTemporaryDir desktop;
    const QByteArray oldData = qgetenv("XDG_DATA_HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_DATA_HOME", desktop.filePath("data").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", desktop.filePath("config").toLocal8Bit());
    TForm1 f({});
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    ModalDriver d;
    d.Button(QMessageBox::No);
    d.Button(QMessageBox::Yes);
    f.Action("AssociateWithDFFFiles1")->trigger();
    QVERIFY(!QFile::exists(desktop.filePath("data/applications/strandel.desktop")));
    f.Action("AssociateWithDFFFiles1")->trigger();
    Settle(d);
    QCOMPARE(d.Seen[0].title, QString("Strandel - File Association"));
    QCOMPARE(d.Seen[0].text, QString("Do you want to associate Strandel with the file extension .dff?"));
    QFile entry(desktop.filePath("data/applications/strandel.desktop"));
    QVERIFY(entry.open(QIODevice::ReadOnly));
    QVERIFY(entry.readAll().contains("Exec=" + QCoreApplication::applicationFilePath().toUtf8() + " %f"));
    QVERIFY(QFile::exists(desktop.filePath("data/mime/packages/strandel.xml")));
    QFile defaults(desktop.filePath("config/mimeapps.list"));
    QVERIFY(defaults.open(QIODevice::ReadOnly));
    QVERIFY(defaults.readAll().contains("strandel.desktop"));
    qputenv("XDG_DATA_HOME", oldData);
    qputenv("XDG_CONFIG_HOME", oldConfig);
}

namespace {

bool SameOptions(const TOptions& a, const TOptions& b)
{
    auto tie = [](const TOptions& o) {
        return std::tie(o.DecSize, o.DecOffset, o.DecSecType, o.AbsOffset, o.EnableHex, o.LoadLastFile, o.ColorBG,
            o.SkipCoords, o.HexEditor, o.MaxSecLength, o.MaxNumRecent);
    };
    return tie(a) == tie(b);
}

// An answer for the options dialog: checks run on it, then it is closed (by a click from the event loop,
// so that a dialog the click opens is answered like any other).
void OnOptions(ModalDriver& d, std::function<void(TForm3*)> act)
{
    d.Then([act = std::move(act)](QWidget* w) {
        auto* dlg = qobject_cast<TForm3*>(w);
        if (!dlg) return qobject_cast<QDialog*>(w)->reject();
        const bool failedBefore = QTest::currentTestFailed();
        act(dlg);
        // A failed check leaves the dialog open: close it, so the test ends instead of waiting.
        if (!failedBefore && QTest::currentTestFailed()) dlg->reject();
    });
}

void Click(QPushButton* b)
{
    QTimer::singleShot(0, b, [b] { b->click(); });
}

QString MakeProgram(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    Write(path, Bytes { '#', '!' });
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

} // namespace

void FormsTest::optionsDialogCancelAndOk()
{
    Env env;
    TForm1 f({ env.file("a.dff") });
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    const TOptions before = f.App().Options;
    const QString caption = Caption(f, 0);
    QCOMPARE(caption, QString("Clump  (116 bytes @ 0x0C) - [0x10]"));
    const QList<QAction*> recentItems = f.Menu("OpenRecent1")->actions();

    // F8 opens the dialog over the options as they are; Esc after changing boxes and numbers keeps them.
    ModalDriver d;
    OnOptions(d, [&](TForm3* dlg) {
        QCOMPARE(dlg->windowTitle(), QString("Preference Settings"));
        // The designed dialog with the language group below the recent files.
        QCOMPARE(dlg->size(), QSize(313, 269 + TForm3::LanguageRoom));
        QCOMPARE(dlg->minimumSize(), dlg->maximumSize());
        QVERIFY(!(dlg->windowFlags()
            & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint)));
        // Centred on the main window (within the rounding of the window frames).
        const QPoint off = dlg->geometry().center() - f.geometry().center();
        QVERIFY2(std::abs(off.x()) <= 3 && std::abs(off.y()) <= 3,
            qPrintable(QString("%1, %2").arg(off.x()).arg(off.y())));
        Shot(*dlg, "options");
        const std::pair<QWidget*, const char*> captions[] = { { dlg->GroupBox1, "Десятичные номера " },
            { dlg->cbxDecSize, "Размер" }, { dlg->cbxDecOffset, "Код" }, { dlg->cbxDecSecType, "Тип секции" },
            { dlg->GroupBox2, " Hex-вид " }, { dlg->cbxEnableHex, "Открыть" }, { dlg->cbxAbsOffset, "Абсолютный код" },
            { dlg->LabeledEdit1, "Максимальный размер секции (KB)" }, { dlg->GroupBox3, " Важный лист " },
            { dlg->cbxSkipCoords, "Пропустить детали даты" }, { dlg->GroupBox4, " Hex-редактор " },
            { dlg->Button3, "Замена" },
            { dlg->GroupBox5, " Недавние файлы" }, { dlg->LabeledEdit2, "Недавние файлы в меню Файл:" },
            { dlg->cbxLoadLastFile, "Загружать последний файл при старте" },
            { dlg->Button4, "Очистить список недавних файлов" }, { dlg->GroupBox6, " Дерево секций " },
            { dlg->cbxColorBG, "Цветной фон" }, { dlg->GroupBox7, " Язык " }, { dlg->Button1, "&OK" },
            { dlg->Button2, "&Отмена" } };
        for (auto [w, text] : captions) {
            QString shown = w->property(qobject_cast<QGroupBox*>(w) ? "title" : "text").toString();
            QCOMPARE(shown, QString::fromUtf8(text));
            // Every caption is shown whole in its control, inside the dialog.
            if (auto* c = qobject_cast<QCheckBox*>(w)) QVERIFY2(c->sizeHint().width() <= c->width(), text);
            if (auto* b = qobject_cast<QPushButton*>(w))
                QVERIFY2(b->fontMetrics().horizontalAdvance(QString(b->text()).remove('&')) + 8 <= b->width(), text);
            QVERIFY2(dlg->rect().contains(QRect(w->mapTo(dlg, QPoint(0, 0)), w->size())), text);
        }
        QCOMPARE(dlg->cbxDecSize->isChecked(), before.DecSize);
        QCOMPARE(dlg->cbxDecOffset->isChecked(), before.DecOffset);
        QCOMPARE(dlg->cbxColorBG->isChecked(), before.ColorBG);
        QCOMPARE(dlg->cbxSkipCoords->isChecked(), before.SkipCoords);
        QCOMPARE(dlg->udMaxSecLength->value(), 100);
        QCOMPARE(dlg->udMaxSecLength->minimum(), 1);
        QCOMPARE(dlg->udMaxSecLength->maximum(), 10240);
        QCOMPARE(dlg->udMaxNumRecent->value(), 5);
        QCOMPARE(dlg->udMaxNumRecent->minimum(), 3);
        QCOMPARE(dlg->udMaxNumRecent->maximum(), 25);
        QCOMPARE(dlg->lblHexEditor->text(), QString("(none)"));
        QVERIFY(dlg->Button4->isEnabled()); // a.dff is listed
        QVERIFY(dlg->Button1->isDefault());
        dlg->cbxDecSize->click();
        dlg->cbxDecOffset->click();
        dlg->cbxColorBG->click();
        // The numbers change by their arrows only: typing is refused.
        QTest::keyClick(dlg->udMaxSecLength, Qt::Key_Up);
        QTest::keyClicks(dlg->udMaxSecLength, "7");
        QCOMPARE(dlg->udMaxSecLength->value(), 101);
        QTest::keyClick(dlg->udMaxNumRecent, Qt::Key_Down);
        QTest::keyClick(dlg, Qt::Key_Escape);
    });
    Press(f, Qt::Key_F8);
    Settle(d);
    QCOMPARE(d.Seen.size(), size_t(1));
    QVERIFY(SameOptions(f.App().Options, before));
    QCOMPARE(Caption(f, 0), caption);
    QCOMPARE(f.Menu("OpenRecent1")->actions(), recentItems);

    // OK without changes: every caption is made again (the tree is told they all changed) and the selected
    // section shown again; the recent submenu is left as it is.
    f.App().SelectSection(f.App().Doc.Tree.Item(1));
    int redraws = 0;
    auto announced = connect(&f.Model(), &TSecTreeModel::allChanged, [&] { ++redraws; });
    const uint64_t views = f.App().Display.ViewsVersion;
    OnOptions(d, [](TForm3* dlg) { Click(dlg->Button1); });
    f.Action("Options1")->trigger();
    Settle(d);
    disconnect(announced);
    QCOMPARE(redraws, 1);
    QVERIFY(f.App().Display.ViewsVersion > views);
    QVERIFY(SameOptions(f.App().Options, before));
    QCOMPARE(f.Menu("OpenRecent1")->actions(), recentItems);

    // OK with changes (Enter takes the default button): the options, the captions and the tree's colours.
    OnOptions(d, [](TForm3* dlg) {
        dlg->cbxDecSize->click();
        dlg->cbxDecOffset->click();
        dlg->cbxColorBG->click();
        QTest::keyClick(dlg->udMaxSecLength, Qt::Key_Down);
        QTest::keyClick(dlg, Qt::Key_Return);
    });
    Press(f, Qt::Key_F8);
    Settle(d);
    QVERIFY(!f.App().Options.DecSize);
    QVERIFY(f.App().Options.DecOffset);
    QVERIFY(!f.App().Options.ColorBG);
    QCOMPARE(f.App().Options.MaxSecLength, 99);
    QCOMPARE(Caption(f, 0), QString("Clump  (0x74 bytes @ 12) - [0x10]"));
    QVERIFY(f.tree->palette().color(QPalette::Active, QPalette::Highlight) != QColor(Qt::transparent));
    QCOMPARE(f.Menu("OpenRecent1")->actions(), recentItems);
}

void FormsTest::optionsDialogRecentList()
{
    Env env;
    Write(env.file("e.dff"), Model());
    TForm1 f({});
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    // Nothing listed: the clear button is disabled.
    ModalDriver d;
    OnOptions(d, [](TForm3* dlg) {
        QVERIFY(!dlg->Button4->isEnabled());
        Click(dlg->Button2);
    });
    Press(f, Qt::Key_F8);
    Settle(d);

    for (const char* name : { "a.dff", "b.dff", "c.dff", "d.dff", "e.dff" })
        f.App().OpenFile(false, env.file(name).toStdString());
    QCOMPARE(f.App().RecentFiles.Count(), 5u);
    // 5 lowered to 3: the two oldest go, the submenu shows the three left.
    OnOptions(d, [](TForm3* dlg) {
        QTest::keyClick(dlg->udMaxNumRecent, Qt::Key_Down);
        QTest::keyClick(dlg->udMaxNumRecent, Qt::Key_Down);
        Click(dlg->Button1);
    });
    Press(f, Qt::Key_F8);
    Settle(d);
    QCOMPARE(int(f.App().Options.MaxNumRecent), 3);
    QCOMPARE(f.App().RecentFiles.Items(), (std::vector<std::string> { env.file("e.dff").toStdString(),
                                              env.file("d.dff").toStdString(), env.file("c.dff").toStdString() }));
    QList<QAction*> items = f.Menu("OpenRecent1")->actions();
    QCOMPARE(items.size(), 5);
    QVERIFY(items[2]->text().endsWith("c.dff"));

    // The clear button empties the list at once (the submenu goes dark while the dialog is still open) and
    // disables itself; cancelling the dialog does not bring the list back.
    OnOptions(d, [&](TForm3* dlg) {
        QVERIFY(dlg->Button4->isEnabled());
        dlg->Button4->click();
        QVERIFY(!dlg->Button4->isEnabled());
        QVERIFY(f.App().RecentFiles.Empty());
        QVERIFY(!f.Menu("OpenRecent1")->menuAction()->isEnabled());
        QVERIFY(f.Menu("OpenRecent1")->actions().isEmpty());
        Click(dlg->Button2);
    });
    Press(f, Qt::Key_F8);
    Settle(d);
    QVERIFY(f.App().RecentFiles.Empty());
    QVERIFY(!f.Menu("OpenRecent1")->menuAction()->isEnabled());
    QCOMPARE(int(f.App().Options.MaxNumRecent), 3);
}

void FormsTest::optionsDialogHexEditor()
{
    Env env;
    TForm1 f({});
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    // A long path: leading folders give way to "...", the file name stays; the whole path is stored.
    const QString deep = MakeProgram(env.file("tools/a rather long folder name/another long folder/bin/hexed"));
    f.App().Options.HexEditor = deep.toStdString();
    ModalDriver d;
    OnOptions(d, [&](TForm3* dlg) {
        const QString shown = dlg->lblHexEditor->text();
        QVERIFY2(shown.startsWith(".../") && shown.endsWith("/bin/hexed"), qPrintable(shown));
        QVERIFY(deep.endsWith(shown.mid(3)));
        QVERIFY(dlg->lblHexEditor->fontMetrics().horizontalAdvance(shown) <= dlg->lblHexEditor->width());
        QCOMPARE(dlg->HexEditorPath(), deep.toStdString());
        Click(dlg->Button1);
    });
    Press(f, Qt::Key_F8);
    Settle(d);
    QCOMPARE(f.App().Options.HexEditor, deep.toStdString());

    // Button3 chooses another program in the file dialog (which starts on the current one and lists only
    // programs); OK stores it.
    const QString other = MakeProgram(env.file("ed"));
    OnOptions(d, [](TForm3* dlg) { Click(dlg->Button3); });
    d.Then([&](QWidget* w) {
        auto* fd = qobject_cast<QFileDialog*>(w);
        if (!fd) return qobject_cast<QDialog*>(w)->reject();
        QCOMPARE(fd->objectName(), QString("OpenHexEd"));
        QCOMPARE(fd->fileMode(), QFileDialog::ExistingFile);
        QVERIFY(fd->filter() & QDir::Executable);
        QCOMPARE(fd->nameFilters(), QStringList { "Programs (*)" });
        QCOMPARE(QDir(fd->directory()).absolutePath(), QFileInfo(deep).absolutePath());
        QTimer::singleShot(50, fd, [fd, other] { AcceptFileDialogWith(fd, other); });
    });
    OnOptions(d, [&](TForm3* dlg) {
        QCOMPARE(QString::fromStdString(dlg->HexEditorPath()), other);
        QVERIFY(dlg->lblHexEditor->text().endsWith("/ed"));
        Click(dlg->Button1);
    });
    Press(f, Qt::Key_F8);
    Settle(d);
    QCOMPARE(f.App().Options.HexEditor, other.toStdString());

    // A cancelled choice, then Cancel: nothing changes.
    OnOptions(d, [](TForm3* dlg) { Click(dlg->Button3); });
    d.Cancel();
    OnOptions(d, [&](TForm3* dlg) {
        QCOMPARE(dlg->HexEditorPath(), other.toStdString());
        Click(dlg->Button2);
    });
    Press(f, Qt::Key_F8);
    Settle(d);
    QCOMPARE(f.App().Options.HexEditor, other.toStdString());
}

void FormsTest::saveAsTextThroughTheMenu()
{
    EditWindow w;
    TForm1& f = *w.f;
    QVERIFY(f.Action("SaveAsText1")->isEnabled());
    QVERIFY(f.Menu("SaveAsText1")->actions().contains(f.Action("SectionTree1")));
    // A name without extension gets ".txt".
    ModalDriver d;
    d.File(w.env.file("tree"));
    f.Action("SectionTree1")->trigger();
    Settle(d);
    QCOMPARE(d.Seen.back().name, QString("DlgSaveAsText"));
    const QByteArray tree = ReadAll(w.env.file("tree.txt"));
    QCOMPARE(tree, QByteArray::fromStdString(f.App().TreeText()));
    QVERIFY(tree.startsWith("Clump  ("));
    QCOMPARE(tree.count("\r\n"), qsizetype(f.App().Doc.Tree.Count()));

    // The value list of the selected frame list's struct, written over the tree's file without a question.
    ClickNode(f, w.Node(3));
    QVERIFY(f.vlData->model()->rowCount() > 0);
    d.File(w.env.file("tree.txt"));
    f.Action("ValueList1")->trigger();
    Settle(d);
    QCOMPARE(d.Seen.size(), size_t(2));
    QCOMPARE(ReadAll(w.env.file("tree.txt")), QByteArray::fromStdString(ValueListText(f.App().Display.vlData)));

    // A file that cannot be created reaches the error box; nothing is written.
    const QString missing = w.env.file("missing/out.txt");
    d.File(missing);
    d.Button(QMessageBox::Ok);
    f.Action("SectionTree1")->trigger();
    Settle(d);
    QCOMPARE(d.Seen.back().name, QString("ErrorBox"));
    QVERIFY2(d.Seen.back().text.contains(missing), qPrintable(d.Seen.back().text));
    QVERIFY(!QFile::exists(missing));
}

void FormsTest::modelViewTakesTheDataViewsPlaceOrSaysWhyItCannot()
{
    Env env;
    TForm1 f({ QString::fromStdString(CorpusDir() + "/gtasa_lamppost1.dff") });
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    TSecTree& t = f.App().Doc.Tree;
    // The clump: the model view in the data view's place. The offscreen platform gives no OpenGL, which
    // the view says in its place, its buttons off; a display with OpenGL draws the model there.
    f.App().SelectSection(t.Item(0));
    QTRY_VERIFY(f.modelView->isVisible());
    QVERIFY(!f.memoData->isVisible());
    auto* frame = f.modelView->findChild<QToolButton*>("modelFrame");
    QVERIFY(frame);
    // In the narrow panel of the window's first size the buttons wrap: each whole and inside the view,
    // none over another.
    const QList<QToolButton*> buttons = f.modelView->findChildren<QToolButton*>();
    QCOMPARE(buttons.size(), 7);
    for (QToolButton* b : buttons) {
        QVERIFY2(f.modelView->rect().contains(b->geometry()), qPrintable(b->objectName()));
        QVERIFY2(b->width() >= b->sizeHint().width(), qPrintable(b->objectName()));
        for (QToolButton* o : buttons)
            if (o != b) QVERIFY2(!b->geometry().intersects(o->geometry()), qPrintable(b->objectName() + " " + o->objectName()));
    }
    if (TModelView::OpenGlAvailable()) {
        QVERIFY(f.modelView->Canvas());
        QVERIFY(f.modelView->Model());
        QVERIFY(f.modelView->Model()->Triangles() > 0);
        QVERIFY(frame->isEnabled());
    } else {
        QVERIFY(!f.modelView->Canvas());
        QVERIFY(f.modelView->Note()->text().contains("no OpenGL 3.3 context"));
        QVERIFY(!frame->isEnabled());
    }
    // A section of the model that has a data text of its own keeps the data view.
    const TSecNode* frames = nullptr;
    for (TSecNode* n = t.GetFirstNode(); n; n = t.GetNext(n))
        if (n->Rec.SecType == 0x01 && n->Parent() && n->Parent()->Rec.SecType == 0x0E) frames = n;
    QVERIFY(frames);
    f.App().SelectSection(const_cast<TSecNode*>(frames));
    QTRY_VERIFY(f.memoData->isVisible());
    QVERIFY(!f.modelView->isVisible());
}

void FormsTest::textureViewShowsTheSelectedTexture()
{
    Env env;
    TForm1 f({ QString::fromStdString(CorpusDir() + "/gta3mod_sewers.txd") });
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    TSecTree& t = f.App().Doc.Tree;
    // The first texture native's Struct: its picture with eight levels instead of the data view.
    f.App().SelectSection(t.Item(3));
    QTRY_VERIFY(f.texView->isVisible());
    QVERIFY(!f.memoData->isVisible());
    QCOMPARE(f.texView->cbxLevel->count(), 8);
    QCOMPARE(f.texView->lblInfo->text(), QString("128 x 128  PAL8 888"));
    QVERIFY(f.Action("ExportTexture1")->isVisible()); // the popup offers the PNG export
    f.texView->cbxLevel->setCurrentIndex(2);
    QCOMPARE(f.texView->lblInfo->text(), QString("32 x 32  PAL8 888"));
    QImage shown = f.texView->grab().toImage();
    QVERIFY(!shown.isNull());
    // The native itself shows the same; its Extension the data view again.
    f.App().SelectSection(t.Item(2));
    QVERIFY(f.texView->isVisible());
    QCOMPARE(f.texView->lblInfo->text(), QString("128 x 128  PAL8 888"));
    f.App().SelectSection(t.Item(4));
    QTRY_VERIFY(f.memoData->isVisible());
    QVERIFY(!f.texView->isVisible());
    QVERIFY(!f.Action("ExportTexture1")->isVisible());
}

#include "forms_test.moc"

// A texture not decoded within the frame budget shows "Decoding..." and then its picture; a result that
// comes after another texture was selected is dropped.
void FormsTest::textureDecodedOffTheUiThread()
{
    Env env;
    auto native = [](const char* name, uint16_t w, uint16_t h) {
        ByteWriter b;
        b.U32(8).U32(0x1102).Fixed(name, 32).Fixed("", 32).U32(0x500).U32(1).U16(w).U16(h).U8(32).U8(1).U8(4).U8(0);
        b.U32(uint32_t(w) * h * 4);
        for (uint32_t i = 0; i < uint32_t(w) * h; ++i) b.U32(0xFF000000u | i);
        return b.Take();
    };
    ChunkBuilder c;
    c.Begin(0x16).Data(0x01, { 2, 0, 1, 0 });
    c.Begin(0x15).Data(0x01, native("big", 1024, 1024)).Begin(0x03).End().End();
    c.Begin(0x15).Data(0x01, native("small", 4, 2)).Begin(0x03).End().End();
    // A 1024 x 1024 DXT1 with its eleven levels.
    ByteWriter dxt;
    dxt.U32(9).U32(0x1102).Fixed("mipped", 32).Fixed("", 32).U32(0x8200).U32(0x31545844);
    dxt.U16(1024).U16(1024).U8(16).U8(11).U8(4).U8(0x08);
    for (uint32_t side = 1024, seed = 1; side >= 1; side /= 2) {
        const uint32_t bytes = ((side + 3) / 4) * ((side + 3) / 4) * 8;
        dxt.U32(bytes);
        for (uint32_t i = 0; i < bytes; ++i) dxt.U8(uint8_t((seed = seed * 1103515245 + 12345) >> 16));
    }
    c.Begin(0x15).Data(0x01, dxt.Take()).Begin(0x03).End().End();
    c.Begin(0x03).End().End();
    Write(env.file("two.txd"), c.Take());
    TForm1 f({ env.file("two.txd") });
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    TSecTree& t = f.App().Doc.Tree;
    f.App().SelectSection(t.Item(6));
    QTRY_VERIFY(f.texView->isVisible());
    f.texView->FrameBudgetMs = 0; // every texture goes to the worker
    // The worker waits until the view has been looked at: a busy machine may otherwise run it to the end
    // before the view's own next line.
    f.texView->HoldWorkers = std::make_shared<std::atomic<bool>>(true);
    f.texView->ShowTexture(t.Item(2));
    QCOMPARE(f.texView->lblInfo->text(), QString("Decoding..."));
    QVERIFY(f.texView->Decoding());
    *f.texView->HoldWorkers = false;
    QTRY_COMPARE(f.texView->lblInfo->text(), QString("1024 x 1024  8888"));
    QVERIFY(!f.texView->Decoding());
    QCOMPARE(f.texView->Image().Levels.at(0).Width, 1024u);

    // The big one again, and the small one before the big one is done: the small one stays.
    f.App().SelectSection(t.Item(0));
    QTRY_VERIFY(f.memoData->isVisible());
    f.App().SelectSection(t.Item(2));
    QCoreApplication::processEvents();
    f.App().SelectSection(t.Item(6));
    QTRY_COMPARE(f.texView->lblInfo->text(), QString("4 x 2  8888"));
    QTRY_VERIFY(!f.texView->Decoding());
    QTest::qWait(300);
    QCOMPARE(f.texView->lblInfo->text(), QString("4 x 2  8888"));
    QCOMPARE(f.texView->Image().Levels.at(0).Width, 4u);

    // A texture with mip levels shows the level the view needs first: the chooser waits for the others.
    f.App().SelectSection(t.Item(9));
    for (QDeadlineTimer limit(5000); !(f.texView->isVisible() && !f.texView->Image().Levels.empty()) && !limit.hasExpired();)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    QVERIFY(f.texView->isVisible() && !f.texView->Image().Levels.empty());
    QCOMPARE(f.texView->lblInfo->text(), QString("1024 x 1024  DXT1"));
    if (f.texView->Decoding()) {
        QCOMPARE(f.texView->Image().Levels.size(), 1u);
        QVERIFY(f.texView->Image().FirstLevel > 0);
        QVERIFY(!f.texView->cbxLevel->isEnabled());
    }
    QTRY_VERIFY(!f.texView->Decoding());
    QCOMPARE(f.texView->Image().Levels.size(), 11u);
    QCOMPARE(f.texView->cbxLevel->count(), 11);
    QVERIFY(f.texView->cbxLevel->isEnabled());
    f.texView->cbxLevel->setCurrentIndex(10);
    QCOMPARE(f.texView->lblInfo->text(), QString("1 x 1  DXT1"));
    QCOMPARE(f.texView->LevelImage(10).size(), QSize(1, 1));

    // With the usual budget a small texture never shows "Decoding...".
    f.texView->FrameBudgetMs = 16;
    f.App().SelectSection(t.Item(0));
    QTRY_VERIFY(f.memoData->isVisible());
    f.App().SelectSection(t.Item(6));
    QTRY_VERIFY(f.texView->isVisible());
    QCOMPARE(f.texView->lblInfo->text(), QString("4 x 2  8888"));
}

// Export texture as PNG from the popup: Qt's image writer writes the full-size level the view shows.
void FormsTest::exportTextureThroughThePopup()
{
    Env env;
    TForm1 f({ QString::fromStdString(CorpusDir() + "/gta3mod_sewers.txd") });
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    f.App().SelectSection(f.App().Doc.Tree.Item(3));
    QTRY_VERIFY(f.texView->isVisible() && !f.texView->Decoding());
    QVERIFY(f.Action("ExportTexture1")->isVisible());
    ModalDriver d;
    d.File(env.file("wall")); // the PNG filter's extension is added
    f.Action("ExportTexture1")->trigger();
    Settle(d);
    QImage written(env.file("wall.png"));
    QCOMPARE(written.size(), QSize(128, 128));
    QCOMPARE(written.convertToFormat(QImage::Format_RGBA8888), f.texView->LevelImage(0));
}

// Every entry of both menus is a command of the table, with its caption, keys and hint; every command
// stands in one menu.
void FormsTest::menusShowTheCommandTable()
{
    Env env;
    TForm1 f({});
    std::set<std::string_view> placed;
    for (auto menu : { MainMenu(), PopupMenu() }) {
        for (const MenuDef& d : menu) {
            if (d.flags & (mfSeparator | mfSubmenu)) continue;
            const TCommandDef* c = FindCommand(d.name);
            QVERIFY2(c, d.name);
            QVERIFY2(placed.insert(c->Id).second, d.name);
            QAction* a = f.Action(d.name);
            QVERIFY2(a, d.name);
            QCOMPARE(a->text(), QString::fromUtf8(c->Caption.data(), qsizetype(c->Caption.size())));
            QStringList keys;
            for (const QKeySequence& k : a->shortcuts()) keys << k.toString();
            QCOMPARE(keys.join(';'), QString::fromUtf8(c->Shortcut.data(), qsizetype(c->Shortcut.size())));
            QCOMPARE(a->statusTip().toStdString(), c->HintText(f.App()));
        }
    }
    QCOMPARE(placed.size(), Commands().size());
    // The hints follow the state: Undo names no step yet, the homepage entry names the homepage.
    QCOMPARE(f.Action("Undo1")->statusTip(), QString("Undo"));
    QCOMPARE(f.Action("Open1")->statusTip(), QString("Open a RenderWare stream file"));
}

// For each section the popup shows the entries that belong to it and enables exactly those the command
// table says can run, whether the section was chosen with the right mouse button or selected otherwise,
// and again after an edit of the selected section.
void FormsTest::popupOffersWhatTheCommandsCanDo()
{
    Env env;
    Write(env.file("ped.dff"), MakeSkinnedPed());
    Write(env.file("old.dff"), MakeOldUserDataModel());
    Write(env.file("tex.txd"), MakeDxtTxd());
    auto check = [](TForm1& f, TSecNode* node) {
        for (const MenuDef& d : PopupMenu()) {
            if (d.flags & mfSeparator) continue;
            const TCommandDef& c = *FindCommand(d.name);
            QAction* a = f.Action(d.name);
            const QByteArray what = QByteArray(d.name) + " on " + QByteArray::number(node->Rec.SecType, 16);
            QVERIFY2(a->isVisible() == c.Visible(f.App(), node), what);
            QVERIFY2(a->isEnabled() == c.CanRun(f.App(), node), what);
            QVERIFY2(a->font().bold() == c.IsDefault(f.App(), node), what);
        }
    };
    auto rightClick = [](TForm1& f, TSecNode* n) {
        f.tree->scrollTo(f.Model().IndexOf(n));
        QTimer::singleShot(50, &f, [&f] { f.popup->close(); });
        ClickNode(f, n, Qt::RightButton);
        QCOMPARE(f.App().Doc.Tree.Selected(), n);
        QTRY_VERIFY(!f.popup->isVisible());
    };
    auto first = [](TForm1& f, uint32_t type) {
        TSecNode* n = f.App().Doc.Tree.GetFirstNode();
        while (n && n->Rec.SecType != type) n = f.App().Doc.Tree.GetNext(n);
        return n;
    };
    {
        TForm1 f({ env.file("ped.dff") });
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        for (uint32_t type : { 0x10u, 0x01u, 0x0253F2FEu, 0x116u, 0x0Eu, 0x11Eu }) {
            rightClick(f, first(f, type));
            check(f, first(f, type));
            if (QTest::currentTestFailed()) return;
        }
        // The skin at RW 3.3 offers its matrices, not the repair.
        rightClick(f, first(f, 0x116));
        QVERIFY(f.Action("ExportIBMData1")->isVisible() && f.Action("ExportIBMData1")->isEnabled());
        QVERIFY(!f.Action("MakeValidSkin1")->isVisible());
        // Cleared by its key, the frame list's struct has nothing left to export or clear.
        TSecNode* data = f.App().Doc.Tree.Item(1);
        rightClick(f, data);
        QVERIFY(f.Action("ExportSectionData1")->isEnabled());
        f.tree->setFocus();
        Press(f, Qt::Key_Delete, Qt::ControlModifier);
        QVERIFY(!data->Rec.HasData);
        check(f, data);
        QVERIFY(!f.Action("ExportSectionData1")->isEnabled());
        QVERIFY(!f.Action("ClearSection1")->isEnabled());
        QVERIFY(f.Action("AddSection1")->isEnabled());
    }
    {
        TForm1 f({ env.file("old.dff") });
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        for (uint32_t type : { 0x116u, 0x11Fu }) {
            f.App().SelectSection(first(f, type));
            check(f, first(f, type));
        }
        // A user data section with data that names its frame: offered. The repair, for the 0x310 skin.
        QVERIFY(f.Action("ConverttoFrame1")->isVisible() && f.Action("ConverttoFrame1")->isEnabled());
        rightClick(f, first(f, 0x116));
        QVERIFY(f.Action("MakeValidSkin1")->isVisible() && f.Action("MakeValidSkin1")->isEnabled());
        QVERIFY(!f.Action("ExportIBMData1")->isVisible());
        Shot(f, "popup-old-skin");
    }
    {
        TForm1 f({ env.file("tex.txd") });
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        for (size_t i : { 0, 1, 2, 3, 4 }) {
            rightClick(f, f.App().Doc.Tree.Item(i));
            check(f, f.App().Doc.Tree.Item(i));
        }
    }
}

namespace {
bool HasCyrillic(const QString& s)
{
    return std::any_of(s.begin(), s.end(), [](QChar c) { return c.unicode() >= 0x400 && c.unicode() < 0x530; });
}

// Every menu entry's caption and hint, and every control's hint, of the window.
QStringList WindowTexts(TForm1& f)
{
    QStringList texts;
    for (QAction* a : f.findChildren<QAction*>()) texts << a->text() << a->statusTip();
    for (QMenu* m : f.findChildren<QMenu*>()) texts << m->title();
    for (QWidget* w : f.findChildren<QWidget*>()) texts << w->toolTip();
    return texts;
}
} // namespace

void FormsTest::windowSpeaksTheChosenLanguage()
{
    Env env;
    // English: no Russian left in the menus, the popup, the hints and the options dialog; undo names
    // its step after its caption.
    env.writeSettings("[Options]\nLanguage=en\n[About]\nHomepage=https://example.org/strandel\n");
    {
        TForm1 f({ env.file("a.dff") });
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        QCOMPARE(f.Menu("File1")->title(), QString("&File"));
        QCOMPARE(f.Action("Open1")->text(), QString("&Open..."));
        QCOMPARE(f.Action("DeleteSection1")->text(), QString("&Delete Section"));
        QCOMPARE(f.Action("VisitHomepage1")->statusTip(), QString("Visit https://example.org/strandel"));
        for (const QString& t : WindowTexts(f)) QVERIFY2(!HasCyrillic(t), qPrintable(t));
        f.Action("RecalculateSectionSizes1")->trigger();
        QCOMPARE(f.Action("Undo1")->text(), QString("&Undo Recalculate Section Sizes"));
        f.Action("Undo1")->trigger();
        QCOMPARE(f.Action("Undo1")->text(), QString("&Undo"));
        QCOMPARE(f.Action("Redo1")->text(), QString("&Redo Recalculate Section Sizes"));

        ModalDriver d;
        QStringList dialogTexts;
        OnOptions(d, [&](TForm3* dlg) {
            for (QWidget* w : dlg->findChildren<QWidget*>()) {
                if (auto* b = qobject_cast<QAbstractButton*>(w)) dialogTexts << b->text();
                if (auto* g = qobject_cast<QGroupBox*>(w)) dialogTexts << g->title();
                if (auto* l = qobject_cast<QLabel*>(w)) dialogTexts << l->text();
            }
            dialogTexts << dlg->windowTitle();
            QCOMPARE(dlg->cbxLanguage->currentData().toString(), QString("en"));
            dlg->reject();
        });
        f.Action("Options1")->trigger();
        Settle(d);
        QVERIFY(dialogTexts.contains(" Language "));
        for (const QString& t : dialogTexts) QVERIFY2(!HasCyrillic(t), qPrintable(t));

        // Choosing Russian there changes the window at once, and is kept.
        OnOptions(d, [&](TForm3* dlg) {
            dlg->cbxLanguage->setCurrentIndex(dlg->cbxLanguage->findData(QString("ru")));
            Click(dlg->Button1);
        });
        f.Action("Options1")->trigger();
        Settle(d);
        QCOMPARE(f.Menu("File1")->title(), QString::fromUtf8("&Файл"));
        QCOMPARE(f.Action("Redo1")->text(), QString::fromUtf8("&Повторить: Пересчитать размеры секции"));
        QVERIFY(f.close());
    }
    QVERIFY(ReadAll(env.settings()).contains("Language=ru"));
    // Russian, as the system's language (the tests' locale): the captions as they were written, the step
    // in Russian, the homepage's hint as written.
    env.writeSettings("[About]\nHomepage=https://example.org/strandel\n");
    {
        TForm1 f({ env.file("a.dff") });
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        QCOMPARE(f.Action("Open1")->text(), QString::fromUtf8("&Открыть..."));
        QCOMPARE(f.Action("VisitHomepage1")->statusTip(), QString::fromUtf8("Посетить https://example.org/strandel"));
        f.Action("RecalculateSectionSizes1")->trigger();
        QCOMPARE(f.Action("Undo1")->text(), QString::fromUtf8("&Отменить: Пересчитать размеры секции"));
        QCOMPARE(f.Action("Undo1")->statusTip(), QString("Undo Recalculate Section Sizes"));
    }
    // Any other system language: English.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    {
        TForm1 f({});
        QCOMPARE(f.Action("Open1")->text(), QString("&Open..."));
    }
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    InstallLanguage("ru");
}

void FormsTest::saveAndReopenKeepTheView()
{
    Env env;
    QFile::copy(QString::fromStdString(CorpusDir() + "/gtasa_wuzimu.dff"), env.file("ped.dff"));
    TForm1 f({ env.file("ped.dff") });
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    TSecTree& t = f.App().Doc.Tree;
    QVERIFY(t.Count() > 60);
    // Select a section far down, collapse a small branch elsewhere, scroll somewhere in between.
    const size_t selectedAt = t.Count() - 3;
    auto holdsSelected = [&](const TSecNode* n) {
        for (const TSecNode* p = t.Item(selectedAt); p; p = p->Parent())
            if (p == n) return true;
        return false;
    };
    TSecNode* branch = nullptr;
    for (size_t i = t.Count() / 2; i < t.Count() && !branch; ++i)
        if (t.Item(i)->HasChildren() && t.Item(i)->ChildCount() < 5 && !holdsSelected(t.Item(i))) branch = t.Item(i);
    QVERIFY(branch);
    const size_t branchAt = t.IndexOf(branch);
    f.tree->collapse(f.Model().IndexOf(branch));
    f.App().SelectSection(t.Item(selectedAt));
    QScrollBar* bar = f.tree->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 10);
    bar->setValue(bar->maximum() / 2);
    const int scroll = bar->value();

    auto same = [&](const char* how) {
        QCOMPARE(t.IndexOf(t.Selected()), selectedAt);
        QVERIFY2(!f.tree->isExpanded(f.Model().IndexOf(t.Item(branchAt))), how);
        QTRY_COMPARE(bar->value(), scroll);
    };
    // Reopen (F5): the same file in the same shape.
    f.Action("Reopen1")->trigger();
    same("reopen");
    // A save that reads the file back as it was.
    f.Action("RecalculateSectionSizes1")->trigger();
    f.Action("Save1")->trigger();
    QVERIFY(!f.App().Doc.Modified);
    same("save");
    // Another file: it opens as every file does, expanded, nothing of the last view kept.
    f.App().OpenFile(false, env.file("a.dff").toStdString());
    QCOMPARE(f.App().Doc.Tree.Selected(), nullptr);
    QVERIFY(f.tree->isExpanded(f.Model().IndexOf(t.Item(0))));
}

void FormsTest::allFilesMeansEveryFile()
{
    // The file dialogs' "All Files" lists names without an extension too.
    QCOMPARE(QtFilter("RenderWare Files (*.dff; *.txd)|*.dff; *.txd|All Files (*.*)|*.*"),
        QString("RenderWare Files (*.dff *.txd);;All Files (*)"));
}

void FormsTest::messageBoxesShowTheirWholeTitle()
{
    // A question with a short text under a longer title: the box is as wide as its title needs.
    Env env;
    TForm1 f({ env.file("a.dff") });
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    ModalDriver d;
    int width = 0, needed = 0;
    d.Then([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        QFont bold = box->font();
        bold.setBold(true);
        needed = QFontMetrics(bold).horizontalAdvance(box->windowTitle());
        width = box->width();
        box->reject();
    });
    f.App().Ui.MessageBox(TMsgId::SaveChanges, "Strandel - A Rather Long Title For So Short A Question", "Go on?",
        TMsgIcon::Question, mbYes | mbNo, mbYes);
    Settle(d);
    QVERIFY(needed > 200);
    QVERIFY2(width >= needed + 100, qPrintable(QString("%1 < %2").arg(width).arg(needed)));
}

void FormsTest::checkShowsProblemsUnderTheTree()
{
    // A clump whose Struct counts one atomic, holding two: F7 opens the problems panel with the finding;
    // a click on it selects the clump; deleting an atomic leaves nothing to find. The clump also holds a
    // material whose texture's name (32 bytes) only the SA-MP host refuses.
    Env env;
    ChunkBuilder b;
    b.Begin(0x10).Data(0x01, Bytes { 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 });
    for (int i = 0; i < 2; ++i) b.Begin(0x14).Data(0x01, Bytes(16, 0)).End();
    Bytes material(16, 0);
    material[12] = 1;
    b.Begin(0x07).Data(0x01, material).Begin(0x06).Data(0x01, Bytes { 6, 0x11, 0, 0 });
    b.Data(0x02, RwString(std::string(32, 'n'))).End().End();
    b.End();
    Write(env.file("bad.dff"), b.Take());
    TForm1 f({ env.file("bad.dff") });
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    QVERIFY(!f.problems->isVisible());
    const int treeHeight = f.tree->height();
    Press(f, Qt::Key_F7);
    QTRY_COMPARE(f.problems->List->topLevelItemCount(), 1);
    QVERIFY(f.problems->isVisible());
    QVERIFY(f.tree->height() < treeHeight); // the panel is under the tree, in its room
    QTreeWidgetItem* row = f.problems->List->topLevelItem(0);
    QCOMPARE(row->text(0), QString("its Struct counts 1 atomics; it holds 2"));
    QCOMPARE(row->text(1), QString("Clump"));
    QCOMPARE(row->text(2), QString("structure.struct-count"));
    // The file's stamp (3.6) chose San Andreas; the clump is marked in the tree with its finding.
    QCOMPARE(f.problems->CheckFor->currentText(), QString("San Andreas"));
    const QModelIndex clump = f.tree->model()->index(0, 0);
    QCOMPARE(clump.data(Qt::ForegroundRole).value<QColor>(), QColor(190, 0, 0));
    QCOMPARE(clump.data(Qt::ToolTipRole).toString(), QString("its Struct counts 1 atomics; it holds 2"));
    QVERIFY(!f.tree->model()->index(0, 0, clump).data(Qt::ForegroundRole).isValid());
    TSecTree& t = f.App().Doc.Tree;
    f.App().SelectSection(t.Item(3));
    QTest::mouseClick(f.problems->List->viewport(), Qt::LeftButton, {}, f.problems->List->visualItemRect(row).center());
    QCOMPARE(t.IndexOf(t.Selected()), 0u);

    // The panel follows the document: the second atomic deleted, the clump is sound.
    f.App().SelectSection(t.Item(4));
    ModalDriver d;
    d.Button(QMessageBox::Yes);
    f.Action("DeleteSection1")->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(f.problems->List->topLevelItemCount(), 0, 5000);
    QTRY_COMPARE(f.statusBar()->currentMessage(), QString("No problems found."));
    QVERIFY(!f.tree->model()->index(0, 0).data(Qt::ForegroundRole).isValid());

    // Checked for the SA-MP host, a texture name of 32 bytes is an error; the panel's close button hides
    // the panel and the marks.
    const int samp = f.problems->CheckFor->findText("SA-MP host");
    QVERIFY(samp > 0);
    f.problems->CheckFor->setCurrentIndex(samp);
    emit f.problems->CheckFor->activated(samp);
    QTRY_COMPARE(f.problems->List->topLevelItemCount(), 1);
    QCOMPARE(f.problems->List->topLevelItem(0)->text(2), QString("texture.name-length"));
    // (The texture: the second child of the material, now the clump's third.)
    const QModelIndex texture = f.tree->model()->index(1, 0, f.tree->model()->index(2, 0, f.tree->model()->index(0, 0)));
    QCOMPARE(texture.data(Qt::ForegroundRole).value<QColor>(), QColor(190, 0, 0));
    QTest::mouseClick(f.problems->findChild<QToolButton*>("btnCloseProblems"), Qt::LeftButton);
    QVERIFY(!f.problems->isVisible());
}

void FormsTest::repairFromTheProblemsAndCompareWithTheFile()
{
    // A clump whose Struct counts one atomic, holding two: the finding's "fix" link repairs the count in
    // one step (a report says what changed) and the finding goes; the repair's menu entry is disabled
    // then. Compared with its file, the document differs in that count, and the value list's hint gives
    // the file's value.
    Env env;
    ChunkBuilder b;
    b.Begin(0x10).Data(0x01, Bytes { 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 });
    for (int i = 0; i < 2; ++i) b.Begin(0x14).Data(0x01, Bytes(16, 0)).End();
    b.End();
    Write(env.file("bad.dff"), b.Take());
    TForm1 f({ env.file("bad.dff") });
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    QMenu* repairs = f.Menu("Repair1");
    QVERIFY(repairs);
    emit repairs->aboutToShow();
    QVERIFY(f.Action("RepairStructCounts1")->isEnabled());
    QVERIFY(!f.Action("RepairBinMesh1")->isEnabled());
    QVERIFY(f.Action("RepairStrip1")->isEnabled());

    Press(f, Qt::Key_F7);
    QTRY_COMPARE(f.problems->List->topLevelItemCount(), 1);
    QTreeWidgetItem* row = f.problems->List->topLevelItem(0);
    QCOMPARE(row->text(3), QString("fix"));
    ModalDriver d;
    d.Button(QMessageBox::Ok);
    const QRect link = f.problems->List->visualItemRect(row);
    const int x = f.problems->List->header()->sectionViewportPosition(3) + 4;
    QTest::mouseClick(f.problems->List->viewport(), Qt::LeftButton, {}, QPoint(x, link.center().y()));
    Settle(d);
    QCOMPARE(d.Seen.size(), size_t(1));
    QCOMPARE(d.Seen[0].name, QString("ReportBox"));
    QCOMPARE(d.Seen[0].text, QString("1 change."));
    QCOMPARE(d.Seen[0].lines, QStringList({ "Clump > Struct (index 1): atomics counted 1, now 2" }));
    QTRY_COMPARE_WITH_TIMEOUT(f.problems->List->topLevelItemCount(), 0, 5000);
    QCOMPARE(f.App().Doc.History.UndoName(), std::string("Repair Struct Counts"));
    emit repairs->aboutToShow();
    QVERIFY(!f.Action("RepairStructCounts1")->isEnabled());

    // File > Сравнить с... the file on disk: one section differs, by one value.
    ModalDriver d2;
    d2.File(env.file("bad.dff"));
    f.Action("CompareWith1")->trigger();
    Settle(d2);
    QTRY_VERIFY(f.differences->isVisible());
    QCOMPARE(f.differences->List->topLevelItemCount(), 1);
    QTreeWidgetItem* diff = f.differences->List->topLevelItem(0);
    QCOMPARE(diff->text(0), QString("changed: Clump > Struct"));
    QCOMPARE(diff->childCount(), 1);
    QVERIFY2(diff->child(0)->text(0).endsWith(": 2 \u2192 1"), qPrintable(diff->child(0)->text(0)));
    TSecTree& t = f.App().Doc.Tree;
    f.App().SelectSection(t.Item(2));
    QTest::mouseClick(f.differences->List->viewport(), Qt::LeftButton, {}, f.differences->List->visualItemRect(diff).center());
    QCOMPARE(t.IndexOf(t.Selected()), 1u);
    // The value list's row of that value has the file's value in its hint.
    const std::string name = f.differences->Diffs()[0].Rows[0].Name;
    QString hint;
    for (int r = 0; r < f.vlData->model()->rowCount(); ++r)
        if (FieldName(f.vlData->model()->index(r, 0).data().toString().toStdString()) == name)
            hint = f.vlData->model()->index(r, 1).data(Qt::ToolTipRole).toString();
    QVERIFY2(hint.endsWith("bad.dff: 1"), qPrintable(hint));
    // Undone, the document equals the file again.
    f.Action("Undo1")->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(f.differences->List->topLevelItemCount(), 0, 5000);
    QTest::mouseClick(f.differences->findChild<QToolButton*>("btnCloseDifferences"), Qt::LeftButton);
    QVERIFY(!f.differences->isVisible());
}

void FormsTest::archivesListAndOpenTheirEntries()
{
    // An archive named on the command line lists its entries in a window of its own; the filter narrows
    // the list as it is typed; an entry opens as the document "ARCHIVE:ENTRY", and saving it writes it
    // back into the archive; the recent files remember it; renaming works from the list.
    Env env;
    const std::string img = env.file("models.img").toStdString();
    {
        TImgArchive a = CreateImg(img, TImgVersion::V2);
        AddEntry(a, "a.dff", Model());
        AddEntry(a, "hydrant.dff", Model());
        AddEntry(a, "hydrant.txd", Bytes(100, 7));
    }
    TForm1 f({ QString::fromStdString(img) });
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    QTRY_VERIFY(f.archiveWindow && f.archiveWindow->isVisible());
    TArchiveWindow& w = *f.archiveWindow;
    QCOMPARE(w.List->model()->rowCount(), 3);
    QCOMPARE(f.App().Doc.Tree.Count(), 0u); // no document opened
    QTest::keyClicks(w.Filter, "HYDR");
    QCOMPARE(w.List->model()->rowCount(), 2);
    QTest::keyClicks(w.Filter, "ant.d");
    QCOMPARE(w.List->model()->rowCount(), 1);
    w.List->setCurrentIndex(w.List->model()->index(0, 0));
    w.List->selectionModel()->select(w.List->model()->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    w.OpenSelected();
    QCOMPARE(f.App().Doc.FileName, img + ":hydrant.dff");
    QVERIFY(f.windowTitle().endsWith("models.img:hydrant.dff"));
    QCOMPARE(f.App().RecentFiles[0], img + ":hydrant.dff");

    // An edit saved goes into the archive.
    const size_t sections = f.App().Doc.Tree.Count();
    TSecTree& t = f.App().Doc.Tree;
    f.App().SelectSection(t.Item(t.Count() - 1));
    f.Action("DeleteSection1")->trigger();
    f.Action("Save1")->trigger();
    QCOMPARE(f.App().Doc.FileName, img + ":hydrant.dff");
    QVERIFY(!f.App().Doc.Modified);
    {
        const TImgArchive a = OpenImg(img);
        std::vector<uint8_t> bytes = ReadEntry(a, a.Entries[*FindEntry(a, "hydrant.dff")]);
        bytes.resize(ContainedLength(bytes));
        QVERIFY(bytes != Model());
        QCOMPARE(f.App().Doc.Tree.Count(), sections - 1);
    }

    // Renamed from the list's popup.
    w.Filter->clear();
    w.Reload();
    QCOMPARE(w.List->model()->rowCount(), 3);
    for (int r = 0; r < 3; ++r)
        if (w.List->model()->index(r, 0).data().toString() == "a.dff")
            w.List->selectionModel()->select(w.List->model()->index(r, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ModalDriver d2;
    d2.Input("b.dff");
    w.RenameSelected();
    Settle(d2);
    QVERIFY(FindEntry(OpenImg(img), "b.dff"));
    QVERIFY(!FindEntry(OpenImg(img), "a.dff"));

    // Deleting the entry the main window holds with unsaved changes asks first; No keeps it.
    f.App().SelectSection(t.Item(t.Count() - 1));
    f.Action("DeleteSection1")->trigger();
    QVERIFY(f.App().Doc.Modified);
    auto selectEntry = [&](const QString& name) {
        for (int r = 0; r < w.List->model()->rowCount(); ++r)
            if (w.List->model()->index(r, 0).data().toString() == name)
                w.List->selectionModel()->select(
                    w.List->model()->index(r, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    };
    selectEntry("hydrant.dff");
    ModalDriver d3;
    d3.Button(QMessageBox::Yes);
    d3.Button(QMessageBox::No);
    w.DeleteSelected();
    Settle(d3);
    QCOMPARE(d3.Seen.size(), size_t(2));
    QVERIFY(d3.Seen[1].text.startsWith("hydrant.dff is open with unsaved changes."));
    QVERIFY(FindEntry(OpenImg(img), "hydrant.dff"));

    // A conversion over the archive from the popup's submenu: the entries of its extension listed, the
    // window's changes asked about first (dropped here), each entry converted in place.
    QAction* convert = w.Popup->findChild<QAction*>("actConvertEntries_dff-rw34");
    QVERIFY(convert);
    ModalDriver d4;
    d4.Button(QMessageBox::Yes);
    d4.Button(QMessageBox::No);
    d4.Button(QMessageBox::Ok);
    convert->trigger();
    Settle(d4);
    QCOMPARE(d4.Seen.size(), size_t(3));
    QCOMPARE(d4.Seen[0].lines, QStringList({ "b.dff", "hydrant.dff" }));
    QCOMPARE(d4.Seen[2].text, QString("The DFF to RW 3.4 conversion is done: 2 converted, 0 unchanged, 0 failed."));
    QCOMPARE(f.App().Doc.Tree.Count(), 0u);
    {
        const TImgArchive a = OpenImg(img);
        const std::vector<uint8_t> bytes = ReadEntryFile(a, a.Entries[*FindEntry(a, "b.dff")]);
        QCOMPARE(U32LE(bytes.data() + 8), 0x1003FFFFu);
    }
    QVERIFY(w.Popup->findChild<QAction*>("actRepairEntries_bin-mesh"));
    w.close();
}

namespace {
// Puts the value list's cursor on the row of that key and gives the list the focus.
int ValueRow(TForm1& f, const QString& key)
{
    for (int r = 0; r < f.vlData->model()->rowCount(); ++r)
        if (f.vlData->model()->index(r, 0).data().toString() == key) {
            f.vlData->setFocus();
            f.vlData->setCurrentIndex(f.vlData->model()->index(r, 0));
            return r;
        }
    return -1;
}
} // namespace

void FormsTest::valueEditorsWriteThroughKeys()
{
    EditWindow w(OneMaterialModel());
    TForm1& f = *w.f;
    TSecNode* material = w.Node(5);
    ClickNode(f, material);
    QCOMPARE(f.App().Display.ShownNode, material);
    auto colour = [&] {
        const uint8_t* p = material->Rec.Data.Memory() + 4;
        return std::vector<int> { p[0], p[1], p[2], p[3] };
    };

    // Enter on the colour: four channels; the red one typed over, Enter writes it as one step.
    ModalDriver d;
    QString title;
    d.Then([&](QWidget* dlg) {
        auto* e = qobject_cast<TValueEditor*>(dlg);
        QVERIFY(e && e->Channels[0] && e->ChooseColour);
        title = e->windowTitle();
        QCOMPARE(e->Channels[1]->value(), 20);
        e->Channels[0]->setFocus();
        e->Channels[0]->selectAll();
        QTest::keyClicks(e->Channels[0], "200");
        QTest::keyClick(e->Channels[0], Qt::Key_Return);
    });
    QVERIFY(ValueRow(f, "Color RGBA:") >= 0);
    QTest::keyClick(f.vlData, Qt::Key_Return);
    Settle(d);
    QCOMPARE(title, QString("Edit Color RGBA"));
    QCOMPARE(colour(), (std::vector<int> { 200, 20, 30, 255 }));
    QCOMPARE(f.Action("Undo1")->statusTip(), QString("Undo Edit Color RGBA"));
    QVERIFY(f.windowTitle().endsWith("*"));
    QCOMPARE(f.vlData->model()->index(f.vlData->currentIndex().row(), 0).data().toString(), QString("Color RGBA:"));
    // The list and the hex view follow at once.
    QCOMPARE(f.vlData->model()->index(ValueRow(f, "Color RGBA:"), 1).data().toString(), QString("200; 20; 30; 255"));
    QVERIFY(QString::fromStdString(HexViewText(f.App())).contains(" C8 14 1E FF"));

    // Escape after a change: nothing changes, no step.
    d.Then([&](QWidget* dlg) {
        auto* e = qobject_cast<TValueEditor*>(dlg);
        e->Channels[2]->setValue(1);
        QTest::keyClick(e->Channels[2], Qt::Key_Escape);
    });
    ValueRow(f, "Color RGBA:");
    QTest::keyClick(f.vlData, Qt::Key_Return);
    Settle(d);
    QCOMPARE(colour(), (std::vector<int> { 200, 20, 30, 255 }));
    QCOMPARE(f.Action("Undo1")->statusTip(), QString("Undo Edit Color RGBA"));

    // A double click on the lighting: a list of three numbers; two are refused with the range, the dialog
    // stays, and a third number goes through.
    QStringList messages;
    d.Then([&](QWidget* dlg) {
        auto* e = qobject_cast<TValueEditor*>(dlg);
        QVERIFY(e && e->Edit);
        QCOMPARE(e->Edit->text(), QString("1; 0; 1"));
        e->Edit->setText("0.5; 0.25");
        // The refusal is a modal box of its own: Return is pressed once this answer has returned, so that
        // the driver can answer the box.
        QTimer::singleShot(0, e, [e] { QTest::keyClick(e->Edit, Qt::Key_Return); });
    });
    d.Then([&](QWidget* box) {
        messages << qobject_cast<QMessageBox*>(box)->text();
        qobject_cast<QMessageBox*>(box)->accept();
        QTimer::singleShot(0, [] {
            auto* e = qobject_cast<TValueEditor*>(QApplication::activeModalWidget());
            QVERIFY(e);
            e->Edit->setText("0.5; 0.25; 0.75");
            QTest::keyClick(e->Edit, Qt::Key_Return);
        });
    });
    const int lighting = ValueRow(f, "Unknown:");
    const QRect cell = f.vlData->visualRect(f.vlData->model()->index(lighting, 1));
    // A real double click: press, release, then the second press that arrives as the double click.
    QTest::mouseClick(f.vlData->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(f.vlData->viewport(), Qt::LeftButton, {}, cell.center());
    Settle(d);
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages[0].contains("3 numbers"), qPrintable(messages[0]));
    // (The window writes the locale's decimal separator; the editor reads either.)
    QCOMPARE(f.vlData->model()->index(lighting, 1).data().toString().replace(',', '.'), QString("0.500; 0.250; 0.750"));

    // A row that steers the layout opens nothing and says why.
    ValueRow(f, "Texture Count:");
    QTest::keyClick(f.vlData, Qt::Key_Return);
    QTest::qWait(20);
    QCOMPARE(d.Seen.size(), size_t(4));
    QVERIFY2(f.statusBar()->currentMessage().contains("cannot be edited"), qPrintable(f.statusBar()->currentMessage()));

    // The texture's name: limited to single-byte characters; a name changes the section's size.
    ClickNode(f, w.Node(8));
    d.Then([&](QWidget* dlg) {
        auto* e = qobject_cast<TValueEditor*>(dlg);
        QVERIFY(e && e->Edit);
        QCOMPARE(e->Edit->maxLength(), 255);
        e->Edit->setText(QString::fromUtf8("whe\xC4\x9Bl"));
        QTimer::singleShot(0, e, [e] { QTest::keyClick(e->Edit, Qt::Key_Return); });
    });
    d.Then([&](QWidget* box) {
        messages << qobject_cast<QMessageBox*>(box)->text();
        qobject_cast<QMessageBox*>(box)->accept();
        QTimer::singleShot(0, [] {
            auto* e = qobject_cast<TValueEditor*>(QApplication::activeModalWidget());
            QVERIFY(e);
            e->Edit->selectAll();
            QTest::keyClicks(e->Edit, "wheel_chrome");
            QTest::keyClick(e->Edit, Qt::Key_Return);
        });
    });
    ValueRow(f, "String:");
    QTest::keyClick(f.vlData, Qt::Key_Return);
    Settle(d);
    QVERIFY2(messages.last().contains("single-byte"), qPrintable(messages.last()));
    QCOMPARE(w.Node(8)->Rec.Size, 16u);
    QCOMPARE(f.Action("Undo1")->statusTip(), QString("Undo Edit String"));

    // Undo by keys takes the three steps back: the file's bytes as read.
    f.tree->setFocus();
    for (int i = 0; i < 3; ++i) Press(f, Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(!f.Action("Undo1")->isEnabled());
    const std::vector<uint8_t> now = [&] {
        TMemoryStream s = f.App().Doc.WriteStream();
        return std::vector<uint8_t>(s.Memory(), s.Memory() + s.Size());
    }();
    QCOMPARE(now, OneMaterialModel());
}
