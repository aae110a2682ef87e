// The section type chooser: a small modal dialog in which the user picks a catalogue entry from a list or
// types a type number in decimal or hexadecimal. Used for a new section, a changed type and a search.
#pragma once

#include "Catalogue.h"
#include "Options.h"

#include <QDialog>
#include <cstdint>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QGroupBox;

namespace strandel {

class TForm2 : public QDialog {
    Q_OBJECT
public:
    TForm2(const TSecCatalogue& catalogue, const TOptions& options, QWidget* parent = nullptr);

    // Runs the dialog with the caption, starting at type; true with the chosen type, false (type
    // unchanged) when cancelled.
    static bool ChooseSecType(QWidget* owner, const TSecCatalogue& catalogue, const TOptions& options,
        const QString& caption, uint32_t& type);

    QLabel* Label1 = nullptr;
    QGroupBox* rgrSecID = nullptr;
    QRadioButton* itemList = nullptr;  // item 0: pick from the list
    QRadioButton* itemTyped = nullptr; // item 1: typed number
    QComboBox* cbxSecID = nullptr;
    QLineEdit* edtSecID = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;

private:
    void rgrSecIDClick();
    void Button2Click();
    const TSecCatalogue& catalogue_;
};

} // namespace strandel
