#include "QtUi.h"

#include "Translate.h"

#include <QDesktopServices>
#include <QGridLayout>
#include <QListWidget>
#include <QSpacerItem>
#include <QUrl>

#include "App.h"
#include "ListDialog.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>

namespace strandel {

QString FromPath(const std::string& s) { return QFile::decodeName(QByteArray::fromStdString(s)); }
std::string ToPath(const QString& s) { return QFile::encodeName(s).toStdString(); }
QString FromText(const std::string& s) { return QString::fromLatin1(s.data(), qsizetype(s.size())); }

namespace {
// Message texts break lines with CR LF; a Qt label wants LF alone.
// A message in the window's language: its translation when there is one, else the text itself (which
// may hold a path's bytes).
QString Translated(const std::string& text)
{
    const QString found = Tr(text);
    return found != QString::fromUtf8(text.data(), qsizetype(text.size())) ? found : FromPath(text);
}

QString MessageText(const std::string& text)
{
    QString t = Translated(text);
    t.replace("\r\n", "\n");
    return t;
}

QStringList MessageLines(const std::vector<std::string>& lines)
{
    QStringList out;
    out.reserve(qsizetype(lines.size()));
    for (const std::string& l : lines) out << MessageText(l);
    return out;
}

QMessageBox::Icon QtIcon(TMsgIcon icon)
{
    switch (icon) {
    case TMsgIcon::Information:
        return QMessageBox::Information;
    case TMsgIcon::Warning:
        return QMessageBox::Warning;
    case TMsgIcon::Error:
        return QMessageBox::Critical;
    case TMsgIcon::Question:
        return QMessageBox::Question;
    case TMsgIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}
} // namespace

QString QtFilter(const std::string& vclFilter)
{
    QStringList parts = QString::fromStdString(vclFilter).split('|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString name = parts[i];
        int paren = name.lastIndexOf(" (");
        if (paren >= 0) name = name.left(paren);
        QStringList patterns = parts[i + 1].split(';', Qt::SkipEmptyParts);
        for (QString& p : patterns) {
            p = p.trimmed();
            // "*.*" is every file on Windows; here it would leave out the names without an extension.
            if (p == "*.*") p = "*";
        }
        out << name + " (" + patterns.join(' ') + ")";
    }
    return out.join(";;");
}

TQtUi::TQtUi(QWidget* owner)
    : owner_(owner)
{
}

void FitTitle(QMessageBox& box)
{
    // A message box is as wide as its text; a window system cuts a longer title ("Strandel - Reimport
    // Section Data" over "Yes"). The box is made wide enough for the title in a bold caption font, with
    // room for the frame's buttons.
    QFont caption = box.font();
    caption.setBold(true);
    const int want = QFontMetrics(caption).horizontalAdvance(box.windowTitle()) + 120;
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(want, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
            grid->columnCount());
}

void ShowError(QWidget* parent, const std::string& text)
{
    QMessageBox box(QMessageBox::Critical, FromText(AppTitle), FromPath(text), QMessageBox::Ok, parent);
    box.setObjectName("ErrorBox");
    FitTitle(box);
    box.exec();
}

void TQtUi::ShowMessage(const std::string& text)
{
    QMessageBox box(QMessageBox::NoIcon, FromText(AppTitle), MessageText(text), QMessageBox::Ok, owner_);
    box.setObjectName("MessageBox");
    FitTitle(box);
    box.exec();
}

TMsgButton TQtUi::MessageBox(TMsgId, const std::string& caption, const std::string& text, TMsgIcon icon, unsigned buttons,
    TMsgButton defaultButton)
{
    const QMessageBox::Icon qi = QtIcon(icon);
    const std::pair<TMsgButton, QMessageBox::StandardButton> map[] = { { mbOK, QMessageBox::Ok },
        { mbYes, QMessageBox::Yes }, { mbNo, QMessageBox::No }, { mbCancel, QMessageBox::Cancel } };
    QMessageBox box(qi, Translated(caption), MessageText(text), QMessageBox::NoButton, owner_);
    box.setObjectName("MessageBox");
    for (auto [b, q] : map)
        if (buttons & b) box.addButton(q);
    for (auto [b, q] : map)
        if (b == defaultButton) box.setDefaultButton(q);
    // Closing the box counts as Cancel, or as No when there is no Cancel.
    if (!(buttons & mbCancel) && (buttons & mbNo)) box.setEscapeButton(QMessageBox::No);
    FitTitle(box);
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    for (auto [b, q] : map)
        if (clicked && clicked == box.button(q)) return b;
    return (buttons & mbCancel) ? mbCancel : (buttons & mbNo) ? mbNo : mbOK;
}

TMsgButton TQtUi::AskWithList(TMsgId, const std::string& caption, const std::string& text,
    const std::vector<std::string>& lines, TMsgIcon icon, unsigned buttons, TMsgButton defaultButton)
{
    const std::pair<TMsgButton, QDialogButtonBox::StandardButton> map[] = { { mbOK, QDialogButtonBox::Ok },
        { mbYes, QDialogButtonBox::Yes }, { mbNo, QDialogButtonBox::No }, { mbCancel, QDialogButtonBox::Cancel } };
    QDialogButtonBox::StandardButtons qbuttons;
    QDialogButtonBox::StandardButton qdefault = QDialogButtonBox::NoButton;
    for (auto [b, q] : map) {
        if (buttons & b) qbuttons |= q;
        if (b == defaultButton) qdefault = q;
    }
    // Closing the box counts as Cancel, or as No when there is no Cancel (as in MessageBox).
    const TMsgButton closed = (buttons & mbCancel) ? mbCancel : (buttons & mbNo) ? mbNo : mbOK;
    QDialogButtonBox::StandardButton qclosed = QDialogButtonBox::Ok;
    for (auto [b, q] : map)
        if (b == closed) qclosed = q;
    TListDialog box(
        owner_, FromPath(caption), MessageText(text), MessageLines(lines), QtIcon(icon), qbuttons, qdefault, qclosed);
    box.setObjectName("ListQuestion");
    box.exec();
    for (auto [b, q] : map)
        if (box.Answer() == q) return b;
    return closed;
}

void TQtUi::ShowReport(
    const std::string& caption, const std::string& text, const std::vector<std::string>& lines, TMsgIcon icon)
{
    TListDialog box(owner_, FromPath(caption), MessageText(text), MessageLines(lines), QtIcon(icon),
        QDialogButtonBox::Ok, QDialogButtonBox::Ok, QDialogButtonBox::Ok);
    box.setObjectName("ReportBox");
    box.exec();
}

bool TQtUi::ChooseItems(
    const std::string& caption, const std::string& prompt, const std::vector<std::string>& items, std::vector<bool>& ticked)
{
    TListDialog box(owner_, FromPath(caption), MessageText(prompt), MessageLines(items), QMessageBox::Question,
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel, QDialogButtonBox::Ok, QDialogButtonBox::Cancel);
    box.setObjectName("ChooseItemsBox");
    // Each line gets its box; a click on the line ticks it too.
    for (int i = 0; i < box.List->count(); ++i) {
        QListWidgetItem* item = box.List->item(i);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(size_t(i) < ticked.size() && ticked[size_t(i)] ? Qt::Checked : Qt::Unchecked);
    }
    QObject::connect(box.List, &QListWidget::itemActivated, &box, [](QListWidgetItem* item) {
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    });
    box.exec();
    if (box.Answer() != QDialogButtonBox::Ok) return false;
    ticked.assign(items.size(), false);
    for (int i = 0; i < box.List->count() && size_t(i) < items.size(); ++i)
        ticked[size_t(i)] = box.List->item(i)->checkState() == Qt::Checked;
    return true;
}

namespace {
// Runs the dialog; the files it was accepted with, none when it was cancelled. They are taken as it accepts:
// asked afterwards, the dialog answers from its list, where a folder read in the background may just have
// selected the preset file over the name typed.
QStringList ExecForFiles(QFileDialog& fd)
{
    QStringList chosen;
    QObject::connect(&fd, &QFileDialog::filesSelected, &fd, [&chosen](const QStringList& files) { chosen = files; });
    if (fd.exec() != QDialog::Accepted) return {};
    return chosen;
}
} // namespace

bool TQtUi::FileDialog(TFileDialog& dlg, bool save)
{
    QFileDialog fd(owner_, FromText(dlg.Title), FromPath(dlg.InitialDir), QtFilter(dlg.Filter));
    fd.setObjectName(QString::fromStdString(dlg.Name));
    fd.setOption(QFileDialog::DontUseNativeDialog);
    fd.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    fd.setFileMode(save ? QFileDialog::AnyFile : (dlg.MustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile));
    if (save && !dlg.OverwritePrompt) fd.setOption(QFileDialog::DontConfirmOverwrite);
    if (dlg.ProgramsOnly) fd.setFilter(QDir::AllDirs | QDir::Files | QDir::Executable | QDir::NoDotAndDotDot);
    if (!dlg.DefaultExt.empty()) fd.setDefaultSuffix(QString::fromStdString(dlg.DefaultExt));
    if (!dlg.FileName.empty()) fd.selectFile(FromPath(dlg.FileName));
    const QStringList chosen = ExecForFiles(fd);
    if (chosen.isEmpty()) return false;
    dlg.FileName = ToPath(chosen.first());
    return true;
}

bool TQtUi::OpenDialog(TFileDialog& dlg) { return FileDialog(dlg, false); }
bool TQtUi::SaveDialog(TFileDialog& dlg) { return FileDialog(dlg, true); }

std::string TQtUi::InputBox(const std::string& caption, const std::string& prompt, const std::string& preset)
{
    QInputDialog dlg(owner_);
    dlg.setObjectName("InputBox");
    dlg.setWindowTitle(Translated(caption));
    dlg.setLabelText(FromText(prompt));
    dlg.setTextValue(FromPath(preset));
    if (dlg.exec() != QDialog::Accepted) return preset;
    return ToPath(dlg.textValue());
}

std::string TQtUi::ChooseFolder(const std::string& prompt, const std::string& start)
{
    if (folderChooser_) return folderChooser_(prompt, start);
    QFileDialog fd(owner_, FromText(prompt), FromPath(start));
    fd.setObjectName("ChooseFolder");
    fd.setOption(QFileDialog::DontUseNativeDialog);
    fd.setFileMode(QFileDialog::Directory);
    fd.setOption(QFileDialog::ShowDirsOnly);
    if (!start.empty()) fd.setDirectory(FromPath(start));
    const QStringList chosen = ExecForFiles(fd);
    if (chosen.isEmpty()) return {};
    return ToPath(chosen.first());
}

bool TQtUi::StartProgram(const std::string& program, const std::string& file, std::string& error)
{
    // The program gets the file as its one argument; no shell sees either.
    QProcess p;
    p.setProgram(FromPath(program));
    p.setArguments({ FromPath(file) });
    if (p.startDetached()) return true;
    error = ToPath(p.errorString());
    return false;
}

bool TQtUi::RunProgram(const std::string& program, const std::vector<std::string>& args, std::string& error)
{
    QStringList list;
    for (const std::string& a : args) list << FromPath(a);
    QProcess p;
    p.setProgram(FromPath(program));
    p.setArguments(list);
    if (p.startDetached()) return true;
    error = ToPath(p.errorString());
    return false;
}

bool TQtUi::ShellOpen(const std::string& target, std::string& error)
{
    QUrl url;
    if (!target.empty() && target[0] == '/') url = QUrl::fromLocalFile(FromPath(target));
    else if (target.rfind("mailto:", 0) == 0) url = QUrl::fromEncoded(QByteArray::fromStdString(target));
    else url = QUrl::fromUserInput(FromPath(target));
    if (url.isValid() && QDesktopServices::openUrl(url)) return true;
    error = url.isValid() ? "No program is set up to open it." : "It is not a valid address.";
    return false;
}

void TQtUi::SetProgress(int percent)
{
    if (!progress_) return;
    // The bar would paint itself at once for every change that shows, and with it whatever else of the
    // window waits to be painted: its value is set with updates held, and it is painted as follows.
    progress_->setUpdatesEnabled(false);
    progress_->setValue(percent);
    progress_->setUpdatesEnabled(true);
    // A long load runs without the event loop, so the bar is painted here: a few times a second, once
    // the work has taken a quarter of a second. Painting it for every percent of every small file costs
    // more than reading the file (a batch conversion opens thousands).
    if (percent == 0) {
        progressStarted_.start();
        return;
    }
    if (progressStarted_.isValid() && progressStarted_.elapsed() < 250) return;
    if (!progressShown_.isValid() || progressShown_.elapsed() >= 100) {
        progressShown_.start();
        progress_->repaint();
    }
}

void TQtUi::SetBusy(bool busy)
{
    if (busy) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else QGuiApplication::restoreOverrideCursor();
}

// Pending events run (repaints, timers), but not the user's input: a click or key handled in the middle of
// showing a section could delete the very section being decoded.
void TQtUi::ProcessMessages() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

void TQtUi::SetStatus(const std::string& text)
{
    if (status_) status_(FromText(text));
}

void TQtUi::DisplayChanged()
{
    if (displayChanged_) displayChanged_();
}

} // namespace strandel
