// A message over a scrollable list: a question about many files (the batch conversion's list) or a report
// of many lines (the problems that refuse a dictionary, what a batch run did). However many lines there
// are, the dialog keeps to the screen and its buttons stay in view; the lines can be selected and copied.
#pragma once

#include <QDialog>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QStringList>

class QLabel;
class QListWidget;

namespace strandel {

class TListDialog : public QDialog {
    Q_OBJECT
public:
    // An empty list is not shown. Closing the dialog otherwise than by a button counts as escapeButton.
    TListDialog(QWidget* parent, const QString& caption, const QString& text, const QStringList& lines,
        QMessageBox::Icon icon, QDialogButtonBox::StandardButtons buttons,
        QDialogButtonBox::StandardButton defaultButton, QDialogButtonBox::StandardButton escapeButton);

    // The button the dialog was closed with.
    QDialogButtonBox::StandardButton Answer() const { return answer_; }
    QMessageBox::Icon Icon() const { return icon_; }
    QString Text() const;
    QStringList Lines() const;

    QLabel* IconLabel = nullptr;
    QLabel* TextLabel = nullptr;
    QListWidget* List = nullptr;
    QDialogButtonBox* Buttons = nullptr;

private:
    void FitToScreen();
    void CopySelection();
    QMessageBox::Icon icon_;
    QDialogButtonBox::StandardButton answer_;
};

} // namespace strandel
