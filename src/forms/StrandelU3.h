// The options dialog ("Preference Settings"): the display and behaviour options on a working copy that
// only OK hands back, the hex editor program, the length of the recent-files list and a button that
// clears that list at once.
#pragma once

#include "App.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace strandel {

// The path shown whole when it fits the width, else "..." and as many of its trailing components as fit
// (the file name always kept; a file name wider than the label is cut in its middle).
QString ElideLeadingFolders(const QString& path, const QFontMetrics& fm, int width);

class TForm3 : public QDialog {
    Q_OBJECT
public:
    TForm3(TApp& app, QWidget* parent = nullptr);

    // Options1Click: runs the dialog over the application's options and applies them on OK. True when
    // confirmed.
    static bool Execute(QWidget* owner, TApp& app);

    // The working copy as the controls hold it.
    TOptions Work() const;
    // The hex editor path the dialog would store (the whole path, whatever the label shows).
    const std::string& HexEditorPath() const { return hexEditor_; }

    QGroupBox* GroupBox1 = nullptr; // decimal numbers
    QCheckBox* cbxDecSize = nullptr;
    QCheckBox* cbxDecOffset = nullptr;
    QCheckBox* cbxDecSecType = nullptr;
    QGroupBox* GroupBox2 = nullptr; // hex view
    QCheckBox* cbxEnableHex = nullptr;
    QCheckBox* cbxAbsOffset = nullptr;
    QLabel* LabeledEdit1 = nullptr; // caption of the section size number
    QSpinBox* udMaxSecLength = nullptr;
    QGroupBox* GroupBox3 = nullptr; // value list
    QCheckBox* cbxSkipCoords = nullptr;
    QGroupBox* GroupBox4 = nullptr; // hex editor
    QLabel* lblHexEditor = nullptr;
    QPushButton* Button3 = nullptr;
    QGroupBox* GroupBox5 = nullptr; // recent files
    QLabel* LabeledEdit2 = nullptr; // caption of the recent count
    QSpinBox* udMaxNumRecent = nullptr;
    QCheckBox* cbxLoadLastFile = nullptr;
    QPushButton* Button4 = nullptr;
    QGroupBox* GroupBox6 = nullptr; // section tree
    QCheckBox* cbxColorBG = nullptr;
    QGroupBox* GroupBox7 = nullptr; // language
    QComboBox* cbxLanguage = nullptr;
    QPushButton* Button1 = nullptr; // OK
    QPushButton* Button2 = nullptr; // Cancel

    // The language group below the recent files: the dialog is this much taller than its design.
    static constexpr int LanguageRoom = 40;

private:
    void Button3Click();
    void Button4Click();
    void ShowHexEditor();
    TApp& app_;
    std::string hexEditor_;
};

} // namespace strandel
