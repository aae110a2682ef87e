/*
 * Asks for a section type number in a fixed-size dialog with two exclusive ways in, a list and a
 * typed number. ChooseSecType builds the dialog, presets it from the caller's number and runs it.
 * Button2Click lets OK through only with a selected row or a readable number, so ChooseSecType can
 * take the result without checking it. Rows stand in the order of the catalogue's SecTypes, which
 * is how a row index leads back to an ID.
 */
#include "StrandelU2.h"

#include "Translate.h"

#include "Widgets.h"

#include "App.h"
#include "QtUi.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>

namespace strandel {

// The catalogue is held by reference and must outlive the dialog; options is read only here, for
// the number format of the list.
TForm2::TForm2(const TSecCatalogue& catalogue, const TOptions& options, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowCloseButtonHint)
    , catalogue_(catalogue)
{
    setObjectName("Form2");
    // The prompt takes three lines in this font (two in the dialog font the layout was made for).
    setFixedSize(251, 147);
    ClassicGroupFrames(this);

    Label1 = new QLabel(Tr("Choose the section type either from the list box or by typing the value (dec/hex) into "
                           "the edit box."),
        this);
    Label1->setObjectName("Label1");
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setWordWrap(true);
    Label1->setGeometry(4, 2, 243, 44);

    rgrSecID = new QGroupBox(Tr(" Section Type "), this);
    rgrSecID->setObjectName("rgrSecID");
    rgrSecID->setGeometry(4, 48, 243, 66);
    itemList = new QRadioButton(rgrSecID);
    itemList->setGeometry(8, 18, 16, 18);
    itemTyped = new QRadioButton(rgrSecID);
    itemTyped->setGeometry(8, 42, 16, 18);
    cbxSecID = new QComboBox(rgrSecID);
    cbxSecID->setObjectName("cbxSecID");
    cbxSecID->setEditable(false);
    cbxSecID->setGeometry(28, 16, 207, 21);
    edtSecID = new QLineEdit(rgrSecID);
    edtSecID->setObjectName("edtSecID");
    edtSecID->setGeometry(28, 40, 207, 21);

    Button1 = new QPushButton(Tr("&Cancel"), this);
    Button1->setObjectName("Button1");
    Button1->setGeometry(88, 118, 75, 25);
    // Otherwise a focused Cancel button would answer Enter in place of OK.
    Button1->setAutoDefault(false);
    Button2 = new QPushButton(Tr("&OK"), this);
    Button2->setObjectName("Button2");
    Button2->setGeometry(172, 118, 75, 25);
    Button2->setDefault(true);

    connect(itemList, &QRadioButton::toggled, this, [this] { rgrSecIDClick(); });
    connect(itemTyped, &QRadioButton::toggled, this, [this] { rgrSecIDClick(); });
    connect(Button1, &QPushButton::clicked, this, &QDialog::reject);
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });

    itemTyped->setChecked(true);
    rgrSecIDClick();
    for (const TSecType& t : catalogue_.SecTypes)
        cbxSecID->addItem(FromText("[" + FormatNum(t.ID, options.DecSecType) + "] " + t.Name));
    // The first item added to an empty combo box becomes current by itself; -1 undoes that, so no
    // row counts as chosen until someone picks it.
    cbxSecID->setCurrentIndex(-1);
    // Without a catalogue only a typed number can be chosen.
    if (catalogue_.SecTypes.empty()) rgrSecID->setEnabled(false);
}

void TForm2::rgrSecIDClick()
{
    cbxSecID->setEnabled(itemList->isChecked());
    edtSecID->setEnabled(itemTyped->isChecked());
}

void TForm2::Button2Click()
{
    if (itemList->isChecked()) {
        // With no row chosen, OK does nothing and the dialog stays open.
        if (cbxSecID->currentIndex() >= 0) accept();
        return;
    }
    auto type = ReadTypedSecType(ToPath(edtSecID->text()));
    if (!type) {
        QMessageBox box(QMessageBox::NoIcon, FromText(AppTitle), Tr("Not a valid number!"), QMessageBox::Ok, this);
        box.exec();
        return;
    }
    // ChooseSecType reads this text back with toUInt, which takes decimal here, so a typed
    // hexadecimal 1F has to become 31 before the dialog closes.
    edtSecID->setText(QString::number(*type));
    accept();
}

bool TForm2::ChooseSecType(QWidget* owner, const TSecCatalogue& catalogue, const TOptions& options,
    const QString& caption, uint32_t& type)
{
    TForm2 dlg(catalogue, options, owner);
    dlg.setWindowTitle(caption);
    dlg.edtSecID->setText(FromText(FormatNum(type, options.DecSecType)));
    const auto& types = catalogue.SecTypes;
    for (size_t i = 0; i < types.size(); ++i)
        if (types[i].ID == type) {
            // With several entries of the number, the last one stays selected.
            dlg.cbxSecID->setCurrentIndex(int(i));
            // Checking this button unchecks itemTyped, its sibling in the group, and the toggled
            // signals then swap which field is enabled.
            dlg.itemList->setChecked(true);
        }
    if (dlg.exec() != QDialog::Accepted) return false;
    if (dlg.itemList->isChecked()) type = types[size_t(dlg.cbxSecID->currentIndex())].ID;
    else type = dlg.edtSecID->text().toUInt();
    return true;
}

} // namespace strandel
