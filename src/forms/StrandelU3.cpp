/*
 * Edits the application's options in a fixed layout of controls. The constructor fills the
 * controls from a working copy, Work gathers them into a TOptions again, and Execute passes that
 * to ApplyOptions only after OK, so Cancel drops the edits. The hex editor path has no editable
 * control: it lives in hexEditor_, and its label is just a view that ShowHexEditor must refresh
 * after each change. Clearing the recent files goes straight to the application and is not undone
 * by Cancel.
 */
#include "StrandelU3.h"

#include "OptionsDialog.h"
#include "QtUi.h"
#include "Translate.h"
#include "Widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace strandel {

// Drops leading components one at a time until the rest fits. "/home/a/b/c.txt" splits into five
// parts, the first one empty, so the tries run ".../home/a/b/c.txt", ".../a/b/c.txt",
// ".../b/c.txt", ".../c.txt"; after those the bare name is cut. A name without a slash has one
// part, skips the loop and is cut at once.
QString ElideLeadingFolders(const QString& path, const QFontMetrics& fm, int width)
{
    if (fm.horizontalAdvance(path) <= width) return path;
    const QStringList parts = path.split('/');
    for (int keep = int(parts.size()) - 1; keep >= 1; --keep) {
        QString s = ".../" + parts.mid(parts.size() - keep).join('/');
        if (fm.horizontalAdvance(s) <= width) return s;
    }
    return fm.elidedText(parts.last(), Qt::ElideMiddle, width);
}

namespace {

QCheckBox* CheckBox(QWidget* parent, const char* name, const char* caption, QRect r)
{
    auto* c = new QCheckBox(Tr(caption), parent);
    c->setObjectName(name);
    c->setGeometry(r);
    return c;
}

// The parent owns the returned box, and controls placed in it take coordinates relative to the
// box, not to the dialog.
QGroupBox* Group(QWidget* parent, const char* name, const char* caption, QRect r)
{
    auto* g = new QGroupBox(Tr(caption), parent);
    g->setObjectName(name);
    g->setGeometry(r);
    return g;
}

// A number that only its arrows (and the arrow keys) change, as a read-only edit with an up-down control.
QSpinBox* UpDown(QWidget* parent, const char* name, int min, int max, QRect r)
{
    auto* s = new QSpinBox(parent);
    s->setObjectName(name);
    s->setRange(min, max);
    s->setGeometry(r);
    // Only the inner edit is made read-only: a read-only spin box would refuse its arrows as well.
    // The edit is looked up as a child because QSpinBox gives no public access to it.
    if (auto* edit = s->findChild<QLineEdit*>()) edit->setReadOnly(true);
    return s;
}

} // namespace

TForm3::TForm3(TApp& app, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , app_(app)
{
    setObjectName("Form3");
    setWindowTitle(Tr("Preference Settings"));
    // The layout was made for the compact dialog font of 11 pixels; the captions are shown whole in it.
    QFont f = font();
    f.setPixelSize(11);
    setFont(f);
    ClassicGroupFrames(this);
    // 269 + 40 = 309: the language group ends at 284, and the buttons, moved down by the same
    // LanguageRoom, run from 286 to 308.
    setFixedSize(313, 269 + LanguageRoom);

    // Left column: decimal numbers, value list, section tree. Right column: hex view, hex editor. Below
    // them the recent files, then the buttons.
    GroupBox1 = Group(this, "GroupBox1", "Десятичные номера ", QRect(4, 2, 170, 72));
    cbxDecSize = CheckBox(GroupBox1, "cbxDecSize", "Размер", QRect(8, 15, 154, 17));
    cbxDecOffset = CheckBox(GroupBox1, "cbxDecOffset", "Код", QRect(8, 33, 154, 17));
    cbxDecSecType = CheckBox(GroupBox1, "cbxDecSecType", "Тип секции", QRect(8, 51, 154, 17));

    GroupBox3 = Group(this, "GroupBox3", " Важный лист ", QRect(4, 78, 170, 38));
    cbxSkipCoords = CheckBox(GroupBox3, "cbxSkipCoords", "Пропустить детали даты", QRect(8, 16, 158, 17));

    GroupBox6 = Group(this, "GroupBox6", " Дерево секций ", QRect(4, 120, 170, 38));
    cbxColorBG = CheckBox(GroupBox6, "cbxColorBG", "Цветной фон", QRect(8, 16, 154, 17));

    // The right column starts four pixels past the left one (4 + 170 + 4 = 178) and ends at 309,
    // four short of the window's width.
    GroupBox2 = Group(this, "GroupBox2", " Hex-вид ", QRect(178, 2, 131, 104));
    cbxEnableHex = CheckBox(GroupBox2, "cbxEnableHex", "Открыть", QRect(8, 15, 119, 17));
    cbxAbsOffset = CheckBox(GroupBox2, "cbxAbsOffset", "Абсолютный код", QRect(8, 33, 119, 17));
    LabeledEdit1 = new QLabel(Tr("Максимальный размер секции (KB)"), GroupBox2);
    LabeledEdit1->setObjectName("LabeledEdit1");
    LabeledEdit1->setWordWrap(true);
    LabeledEdit1->setGeometry(8, 51, 119, 28);
    udMaxSecLength = UpDown(GroupBox2, "udMaxSecLength", MinSecLengthKB, MaxSecLengthKB, QRect(8, 79, 64, 20));
    LabeledEdit1->setBuddy(udMaxSecLength);

    GroupBox4 = Group(this, "GroupBox4", " Hex-редактор ", QRect(178, 108, 131, 58));
    lblHexEditor = new QLabel(GroupBox4);
    lblHexEditor->setObjectName("lblHexEditor");
    lblHexEditor->setGeometry(8, 15, 119, 16);
    Button3 = new QPushButton(Tr("Замена"), GroupBox4);
    Button3->setObjectName("Button3");
    Button3->setGeometry(8, 32, 75, 22);
    Button3->setAutoDefault(false);

    GroupBox5 = Group(this, "GroupBox5", " Недавние файлы", QRect(4, 168, 305, 75));
    LabeledEdit2 = new QLabel(Tr("Недавние файлы в меню Файл:"), GroupBox5);
    LabeledEdit2->setObjectName("LabeledEdit2");
    LabeledEdit2->setGeometry(8, 15, 170, 20);
    udMaxNumRecent = UpDown(GroupBox5, "udMaxNumRecent", MinRecentCount, MaxRecentCount, QRect(180, 15, 48, 20));
    LabeledEdit2->setBuddy(udMaxNumRecent);
    cbxLoadLastFile
        = CheckBox(GroupBox5, "cbxLoadLastFile", "Загружать последний файл при старте", QRect(8, 36, 289, 17));
    Button4 = new QPushButton(Tr("Очистить список недавних файлов"), GroupBox5);
    Button4->setObjectName("Button4");
    Button4->setGeometry(8, 52, 200, 20);
    Button4->setAutoDefault(false);

    // The window's language: the system's, or one chosen for good.
    GroupBox7 = Group(this, "GroupBox7", " Язык ", QRect(4, 244, 305, 40));
    cbxLanguage = new QComboBox(GroupBox7);
    cbxLanguage->setObjectName("cbxLanguage");
    cbxLanguage->setGeometry(8, 14, 140, 20);
    // Each entry carries its language code as item data, empty for the system's language; the code
    // is what gets stored, so captions and their translation can change freely.
    cbxLanguage->addItem(Tr("Как в системе"), QString());
    // The two language names bypass Tr, so a user can find their own language whichever one is
    // installed.
    cbxLanguage->addItem(QString::fromUtf8("Русский"), QString("ru"));
    cbxLanguage->addItem(QString("English"), QString("en"));

    Button1 = new QPushButton(Tr("&OK"), this);
    Button1->setObjectName("Button1");
    Button1->setGeometry(150, 246 + LanguageRoom, 75, 22);
    Button1->setDefault(true);
    Button2 = new QPushButton(Tr("&Отмена"), this);
    Button2->setObjectName("Button2");
    Button2->setGeometry(234, 246 + LanguageRoom, 75, 22);
    Button2->setAutoDefault(false);

    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    connect(Button4, &QPushButton::clicked, this, [this] { Button4Click(); });

    // The controls start from the working copy (numbers outside their ranges at the nearest end).
    const TOptions work = OptionsWorkingCopy(app_.Options);
    cbxDecSize->setChecked(work.DecSize);
    cbxDecOffset->setChecked(work.DecOffset);
    cbxDecSecType->setChecked(work.DecSecType);
    cbxEnableHex->setChecked(work.EnableHex);
    cbxAbsOffset->setChecked(work.AbsOffset);
    cbxSkipCoords->setChecked(work.SkipCoords);
    cbxLoadLastFile->setChecked(work.LoadLastFile);
    cbxColorBG->setChecked(work.ColorBG);
    // The path must be in the member before ShowHexEditor runs, since the label is drawn from it.
    hexEditor_ = work.HexEditor;
    ShowHexEditor();
    udMaxSecLength->setValue(work.MaxSecLength);
    udMaxNumRecent->setMaximum(MaxRecentCount);
    udMaxNumRecent->setValue(work.MaxNumRecent);
    Button4->setEnabled(!app_.RecentFiles.Empty());
    // findData gives -1 for a code that is not in the list, and max turns that into row 0, the
    // system's language.
    cbxLanguage->setCurrentIndex(std::max(0, cbxLanguage->findData(QString::fromStdString(work.Language))));

    // Centred on the window that owns it.
    if (parent) move(parent->window()->geometry().center() - QPoint(width() / 2, height() / 2));
}

// Starts from the application's current options rather than an empty set, so any option without a
// control here passes through OK unchanged.
TOptions TForm3::Work() const
{
    TOptions w = app_.Options;
    w.DecSize = cbxDecSize->isChecked();
    w.DecOffset = cbxDecOffset->isChecked();
    w.DecSecType = cbxDecSecType->isChecked();
    w.AbsOffset = cbxAbsOffset->isChecked();
    w.EnableHex = cbxEnableHex->isChecked();
    w.LoadLastFile = cbxLoadLastFile->isChecked();
    w.ColorBG = cbxColorBG->isChecked();
    w.SkipCoords = cbxSkipCoords->isChecked();
    w.HexEditor = hexEditor_;
    w.MaxSecLength = udMaxSecLength->value();
    // The cast keeps the value only while MaxRecentCount is at most 255.
    w.MaxNumRecent = uint8_t(udMaxNumRecent->value());
    w.Language = cbxLanguage->currentData().toString().toStdString();
    return w;
}

// Also runs in the constructor, before the dialog is shown; that works because the label's width
// of 119 is set explicitly and not left to a layout. The tooltip carries the full path when the
// label shortens it, and is emptied when there is no editor.
void TForm3::ShowHexEditor()
{
    if (hexEditor_.empty()) {
        lblHexEditor->setText(Tr("(none)"));
        lblHexEditor->setToolTip({});
        return;
    }
    const QString path = FromPath(hexEditor_);
    lblHexEditor->setText(ElideLeadingFolders(path, lblHexEditor->fontMetrics(), lblHexEditor->width()));
    lblHexEditor->setToolTip(path);
}

void TForm3::Button3Click()
{
    // The file dialog belongs to this dialog, not to the main window behind it.
    TQtUi ui(this);
    // A new path stays in hexEditor_ until OK; the label is redrawn only when the choice
    // succeeded.
    if (ChooseHexEditor(ui, hexEditor_)) ShowHexEditor();
}

void TForm3::Button4Click()
{
    // At once, whatever closes the dialog afterwards.
    ClearRecentFiles(app_);
    // The list is empty now, the same state in which the constructor disables this button.
    Button4->setEnabled(false);
}

// The dialog is still alive after exec returns, so Work can read the controls of the closed
// window.
bool TForm3::Execute(QWidget* owner, TApp& app)
{
    TForm3 dlg(app, owner);
    if (dlg.exec() != QDialog::Accepted) return false;
    ApplyOptions(app, dlg.Work());
    return true;
}

} // namespace strandel
