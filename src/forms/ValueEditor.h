// The editor of one decoded value: a small dialog over the value list, fitted to the row's field -- a spin
// box with the type's range for whole numbers, a number field for floats and vectors, a check box per
// named bit of a flag word, a list of the named values of an enumeration, four channels and a colour
// chooser for a colour, a text field limited to the name's length and to single-byte characters. Enter
// writes the value as one undoable step named after the field; Escape leaves everything as it was; a
// value the field cannot hold is refused with a message naming the range, and the dialog stays.
#pragma once

#include "App.h"
#include "Display.h"

#include <QDialog>

#include <array>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QDoubleSpinBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace strandel {

class TValueEditor : public QDialog {
    Q_OBJECT
public:
    // Edits row of the value list the display shows for node.
    TValueEditor(TApp& app, TSecNode* node, size_t row, QWidget* parent);

    // The value the editor holds, in the value list's notation (single-byte text).
    std::string ValueText() const;
    // Whether the last accept wrote the value (a refusal leaves the dialog open and this false).
    bool Written() const { return written_; }

    // The editors; those the field does not use are null.
    QSpinBox* Spin = nullptr; // 8, 16 and 32-bit signed whole numbers
    QDoubleSpinBox* Wide = nullptr; // 32-bit unsigned whole numbers (beyond a QSpinBox's int)
    QLineEdit* Edit = nullptr; // floats, lists, names, texts
    QComboBox* Choice = nullptr; // named values
    std::vector<QCheckBox*> BitBoxes; // one per named bit
    std::array<QSpinBox*, 4> Channels {}; // red, green, blue, alpha
    QPushButton* ChooseColour = nullptr;
    QDialogButtonBox* Buttons = nullptr;

    void accept() override;

private:
    void ChooseColourClicked();
    TApp& app_;
    TSecNode* node_;
    size_t row_;
    TRowField field_;
    std::string name_;
    uint32_t otherBits_ = 0; // the current bits without a name, kept as they are
    bool written_ = false;
};

// Opens the editor on the row when the row may be edited; otherwise says why in the status text (returned,
// empty when the editor was opened).
std::string EditValueRow(TApp& app, size_t row, QWidget* parent);

} // namespace strandel
