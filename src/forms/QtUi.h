// The Ui port over Qt: message boxes (with a list: TListDialog), file dialogs, the input box, progress,
// hourglass and status text.
#pragma once

#include "Ui.h"

#include <QElapsedTimer>
#include <QString>
#include <functional>

class QMessageBox;
class QWidget;
class QProgressBar;
class QStatusBar;

namespace strandel {

// Text of the document logic and of files: paths are in the local 8-bit encoding (UTF-8); texts from
// stream files and the catalogue are single-byte (Latin-1, byte n is U+00nn).
QString FromPath(const std::string& s);
std::string ToPath(const QString& s);
QString FromText(const std::string& s);
// Widens a message box to show its whole title.
void FitTitle(QMessageBox& box);
// "Name (*.a; *.b)|*.a; *.b|..." to Qt's "Name (*.a *.b);;...".
QString QtFilter(const std::string& vclFilter);

class TQtUi : public TUi {
public:
    explicit TQtUi(QWidget* owner);
    void SetProgressBar(QProgressBar* bar) { progress_ = bar; }
    // Shows a status text (the window keeps it until the pointer moves onto another control).
    void SetStatusShow(std::function<void(const QString&)> f) { status_ = std::move(f); }
    void SetDisplayChanged(std::function<void()> f) { displayChanged_ = std::move(f); }
    // Answers the folder browser instead of showing it (for a benchmark that runs without anyone).
    void SetFolderChooser(std::function<std::string(const std::string&, const std::string&)> f) { folderChooser_ = std::move(f); }
    // The window that runs the section type chooser.
    void SetChooser(std::function<bool(const std::string&, uint32_t&)> f) { chooser_ = std::move(f); }
    bool ChooseSecType(const std::string& caption, uint32_t& type) override
    {
        return chooser_ && chooser_(caption, type);
    }

    void ShowMessage(const std::string& text) override;
    TMsgButton MessageBox(TMsgId id, const std::string& caption, const std::string& text, TMsgIcon icon,
        unsigned buttons, TMsgButton defaultButton) override;
    TMsgButton AskWithList(TMsgId id, const std::string& caption, const std::string& text,
        const std::vector<std::string>& lines, TMsgIcon icon, unsigned buttons, TMsgButton defaultButton) override;
    void ShowReport(const std::string& caption, const std::string& text, const std::vector<std::string>& lines,
        TMsgIcon icon) override;
    bool ChooseItems(const std::string& caption, const std::string& prompt, const std::vector<std::string>& items,
        std::vector<bool>& ticked) override;
    bool OpenDialog(TFileDialog& dlg) override;
    bool SaveDialog(TFileDialog& dlg) override;
    std::string InputBox(const std::string& caption, const std::string& prompt, const std::string& preset) override;
    bool StartProgram(const std::string& program, const std::string& file, std::string& error) override;
    bool RunProgram(const std::string& program, const std::vector<std::string>& args, std::string& error) override;
    bool ShellOpen(const std::string& target, std::string& error) override;
    std::string ChooseFolder(const std::string& prompt, const std::string& start) override;
    void SetProgress(int percent) override;
    void SetBusy(bool busy) override;
    void ProcessMessages() override;
    void SetStatus(const std::string& text) override;
    void DisplayChanged() override;

private:
    bool FileDialog(TFileDialog& dlg, bool save);
    QWidget* owner_;
    QProgressBar* progress_ = nullptr;
    QElapsedTimer progressShown_, progressStarted_;
    std::function<void(const QString&)> status_;
    std::function<void()> displayChanged_;
    std::function<bool(const std::string&, uint32_t&)> chooser_;
    std::function<std::string(const std::string&, const std::string&)> folderChooser_;
};

// Shows an error in the one error box of the program (caption "Strandel").
void ShowError(QWidget* parent, const std::string& text);

} // namespace strandel
