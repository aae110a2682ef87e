/*
 * Builds a dialog for one row of the value list and writes the result back into the node's record.
 * The constructor reads the field's current bytes and creates just one kind of editor for them,
 * leaving the other editor pointers null. ValueText later relies on that: it finds the editor that
 * exists and turns its state into text. On OK, accept passes this text to SetValue and closes the
 * dialog only when the write succeeds. EditValueRow is the way in, checking that the row exists
 * and may be edited before it constructs the dialog.
 */
#include "ValueEditor.h"

#include "Translate.h"
#include "Values.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QVBoxLayout>

#include <charconv>
#include <cstring>

namespace strandel {

namespace {

// Each byte becomes the character of the same code. The length is passed along because a
// string_view need not end in a NUL.
QString Latin1(std::string_view s)
{
    return QString::fromLatin1(s.data(), qsizetype(s.size()));
}

// The shortest text that reads back as the same float: the value list shows three decimals, which an
// editor must not round the value to when only another part of it is changed.
std::string FloatText(float v)
{
    char buf[64];
    // to_chars writes no terminating NUL, so the string is built from the range up to end. A float
    // nearest to 0.1 comes out as "0.1".
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

} // namespace

// The node must not be null and the row must exist, since both are used here unchecked;
// EditValueRow tests them first.
TValueEditor::TValueEditor(TApp& app, TSecNode* node, size_t row, QWidget* parent)
    : QDialog(parent)
    , app_(app)
    , node_(node)
    , row_(row)
{
    setObjectName("ValueEditor");
    const TValueList& rows = app.Display.vlData;
    field_ = rows.Field(row);
    name_ = FieldName(rows.Key(row));
    const std::string value(rows.Value(row));
    setWindowTitle(Tr("Edit") + " " + Latin1(name_));

    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    const uint8_t* bytes = node->Rec.Data.Memory() + field_.Offset;
    const TFieldType t = field_.Type;
    const bool hex = t == TFieldType::Hex32 || t == TFieldType::Hex16 || t == TFieldType::Hex8;
    const QString label = Latin1(name_) + ":";

    // The order of these cases matters: named values win over the field's type, then named bits. A
    // hex field with neither falls through to the plain text field at the end, which starts with
    // the text from the value list.
    if (!field_.Names.empty()) {
        Choice = new QComboBox;
        Choice->setObjectName("Choice");
        Choice->setEditable(true);
        const int64_t now = WholeAt(t, bytes);
        int current = -1;
        for (const TNamedValue& n : field_.Names) {
            // The count before the item is added is the index it is about to get. If two names
            // share the value, the later one is selected.
            if (int64_t(n.Value) == now) current = Choice->count();
            Choice->addItem(QString::fromLatin1(n.Name) + " (" + QString::number(n.Value) + ")");
        }
        // A value without a name is shown as a bare number, so that opening the dialog does not
        // switch it to a named one.
        if (current >= 0)
            Choice->setCurrentIndex(current);
        else
            Choice->setEditText(QString::number(now));
        form->addRow(label, Choice);
    } else if (hex && !field_.Bits.empty()) {
        const uint32_t now = uint32_t(WholeAt(t, bytes));
        uint32_t named = 0;
        auto* box = new QWidget;
        auto* bitsLayout = new QVBoxLayout(box);
        bitsLayout->setContentsMargins(0, 0, 0, 0);
        for (const TNamedValue& b : field_.Bits) {
            auto* check = new QCheckBox(QString::fromLatin1(b.Name));
            check->setObjectName(QString("Bit%1").arg(b.Value, 0, 16));
            check->setChecked(now & b.Value);
            // Bits that decide which data follow stay as they are.
            check->setEnabled(!(b.Value & field_.FixedBits));
            named |= b.Value;
            bitsLayout->addWidget(check);
            BitBoxes.push_back(check);
        }
        // With 0x13 stored and names for 0x1 and 0x2, this keeps 0x10; clearing the box for 0x2
        // then gives 0x11.
        otherBits_ = now & ~named;
        form->addRow(label, box);
    } else if ((t == TFieldType::I32 || t == TFieldType::I16 || t == TFieldType::U16 || t == TFieldType::I8
                   || t == TFieldType::U8)) {
        Spin = new QSpinBox;
        Spin->setObjectName("Spin");
        const TWholeRange range = WholeRange(t);
        // The range has to be set before the value, because a spin box clamps to its current
        // range, which is 0 to 99 by default.
        Spin->setRange(int(range.Min), int(range.Max));
        Spin->setValue(int(WholeAt(t, bytes)));
        form->addRow(label, Spin);
    } else if (t == TFieldType::U32) {
        Wide = new QDoubleSpinBox;
        Wide->setObjectName("Wide");
        Wide->setDecimals(0);
        Wide->setRange(0, 4294967295.0);
        // A double holds every 32-bit whole number exactly, so nothing is lost on the way in or
        // out.
        Wide->setValue(double(uint32_t(WholeAt(t, bytes))));
        form->addRow(label, Wide);
    } else if (t == TFieldType::Rgba) {
        auto* box = new QWidget;
        auto* row4 = new QHBoxLayout(box);
        row4->setContentsMargins(0, 0, 0, 0);
        const char* names[] = { "Red", "Green", "Blue", "Alpha" };
        for (int i = 0; i < 4; ++i) {
            Channels[size_t(i)] = new QSpinBox;
            Channels[size_t(i)]->setObjectName(names[i]);
            Channels[size_t(i)]->setRange(0, 255);
            Channels[size_t(i)]->setValue(bytes[i]);
            Channels[size_t(i)]->setToolTip(Tr(names[i]));
            row4->addWidget(Channels[size_t(i)]);
        }
        ChooseColour = new QPushButton(Tr("Choose..."));
        ChooseColour->setObjectName("ChooseColour");
        // Keeps Enter from pressing this button instead of OK.
        ChooseColour->setAutoDefault(false);
        connect(ChooseColour, &QPushButton::clicked, this, &TValueEditor::ChooseColourClicked);
        row4->addWidget(ChooseColour);
        form->addRow(label, box);
    } else {
        Edit = new QLineEdit;
        Edit->setObjectName("Edit");
        std::string text = value;
        if (t == TFieldType::F32) {
            float v;
            // Copied bytewise, as the field's offset in the record need not be aligned for a
            // float.
            std::memcpy(&v, bytes, 4);
            text = FloatText(v);
        } else if (t == TFieldType::F32List) {
            text.clear();
            for (uint32_t i = 0; i < field_.Count; ++i) {
                float v;
                std::memcpy(&v, bytes + 4 * i, 4);
                if (i) text += "; ";
                text += FloatText(v);
            }
        } else if (t == TFieldType::Text || t == TFieldType::String) {
            const char* c = reinterpret_cast<const char*>(node->Rec.Data.Memory() + field_.Offset);
            const size_t n = t == TFieldType::Text ? field_.Count : node->Rec.Data.Size();
            // The text ends at the first NUL, or after n bytes when there is none.
            text.assign(c, strnlen(c, n));
            // A name keeps a NUL after it in its field; a String section's text is at most 255 bytes.
            Edit->setMaxLength(t == TFieldType::Text ? int(field_.Count ? field_.Count - 1 : 0) : 255);
            Edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[\\x{20}-\\x{FF}]*"), Edit));
        }
        Edit->setText(Latin1(text));
        form->addRow(label, Edit);
    }

    // The reason for the lock is added only when some bits are fixed and the field has a text for
    // it.
    auto* range = new QLabel(Tr("Allowed:") + " " + Latin1(FieldRange(field_))
        + (field_.FixedBits && field_.Lock ? "\n" + Latin1(field_.Lock) : QString()));
    range->setObjectName("Range");
    range->setWordWrap(true);
    layout->addWidget(range);
    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(Buttons, &QDialogButtonBox::accepted, this, &TValueEditor::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &TValueEditor::reject);
    layout->addWidget(Buttons);
}

std::string TValueEditor::ValueText() const
{
    if (Choice) return Choice->currentText().toStdString();
    if (!BitBoxes.empty()) {
        // Starts from the unnamed bits. Boxes and field_.Bits were filled in the same order, so
        // one index serves both, and a disabled box still contributes its bit.
        uint32_t v = otherBits_;
        for (size_t i = 0; i < BitBoxes.size(); ++i)
            if (BitBoxes[i]->isChecked()) v |= field_.Bits[i].Value;
        return "0x" + QString::number(v, 16).toUpper().toStdString();
    }
    if (Spin) return std::to_string(Spin->value());
    if (Wide) return std::to_string(uint64_t(Wide->value()));
    if (Channels[0]) {
        return std::to_string(Channels[0]->value()) + "; " + std::to_string(Channels[1]->value()) + "; "
            + std::to_string(Channels[2]->value()) + "; " + std::to_string(Channels[3]->value());
    }
    if (Edit) {
        const QString text = Edit->text();
        std::string out;
        // A character beyond Latin-1 becomes a NUL, which accept takes as the sign to refuse the
        // text. Number fields need this too, as they have no validator.
        for (QChar c : text) out += c.unicode() <= 0xFF ? char(c.unicode()) : '\0';
        return out;
    }
    return {};
}

// Leaving without calling QDialog::accept is what keeps the dialog open after a refusal, with the
// input intact.
void TValueEditor::accept()
{
    std::string text = ValueText();
    std::string error;
    if (Edit && text.find('\0') != std::string::npos) {
        error = "'" + name_ + "' must hold single-byte characters only (Latin-1)";
    } else if (SetValue(app_, node_, app_.Display.vlData, row_, text, error)) {
        written_ = true;
        QDialog::accept();
        return;
    }
    app_.Ui.ShowMessage(error);
}

void TValueEditor::ChooseColourClicked()
{
    const QColor now(Channels[0]->value(), Channels[1]->value(), Channels[2]->value(), Channels[3]->value());
    const QColor c = QColorDialog::getColor(now, this, windowTitle(), QColorDialog::ShowAlphaChannel);
    // Cancelling the chooser yields an invalid colour, and the channels stay as they were. A
    // chosen colour only fills the spin boxes; the record changes on OK.
    if (!c.isValid()) return;
    Channels[0]->setValue(c.red());
    Channels[1]->setValue(c.green());
    Channels[2]->setValue(c.blue());
    Channels[3]->setValue(c.alpha());
}

// With no node shown or a row past the end, nothing opens and the result is empty as well, so an
// empty result does not prove that an editor was shown.
std::string EditValueRow(TApp& app, size_t row, QWidget* parent)
{
    TSecNode* node = app.Display.ShownNode;
    const TValueList& rows = app.Display.vlData;
    if (!node || row >= rows.size()) return {};
    const std::string reason = ReadOnlyReason(rows, row);
    if (!reason.empty()) return FieldName(rows.Key(row)) + " cannot be edited: " + reason;
    TValueEditor editor(app, node, row, parent);
    // Blocks until the dialog closes, so the editor can live on the stack. Whether a value was
    // written is not reported to the caller.
    editor.exec();
    return {};
}

} // namespace strandel
