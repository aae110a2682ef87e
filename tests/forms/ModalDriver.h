// Answers modal dialogs in GUI tests: an armed answer waits for the next modal widget, acts on it, and
// records what it saw. A watchdog rejects a dialog nobody answers, so a test fails instead of hanging.
#pragma once

#include "ListDialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <deque>
#include <functional>
#include <map>

namespace strandel::test {

// Types a whole path into a file dialog's name box and accepts it. A file the dialog selected in its list
// (its preset, selected once its folder has been read) would win over the typed name, so the list's
// selection is cleared first; all in one go, so that no reading of the folder comes between.
inline void AcceptFileDialogWith(QFileDialog* fd, const QString& path)
{
    for (QAbstractItemView* view : fd->findChildren<QAbstractItemView*>())
        if (view->selectionModel()) view->clearSelection();
    if (auto* edit = fd->findChild<QLineEdit*>("fileNameEdit")) edit->setText(path);
    else fd->selectFile(path);
    QMetaObject::invokeMethod(fd, "accept", Qt::DirectConnection);
}

struct SeenDialog {
    QString type; // QMessageBox, TListDialog, QFileDialog, QInputDialog
    QString name;    // object name
    QString title;
    QString text;    // message text or input label
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QString preset;  // input dialog text
    QStringList lines; // the list of a TListDialog
};

class ModalDriver : public QObject {
public:
    using Action = std::function<void(QWidget*)>;
    std::vector<SeenDialog> Seen;
    int Unanswered = 0;

    ModalDriver()
    {
        timer_.setInterval(10);
        connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
        timer_.start();
    }
    // Queue an answer for the next modal dialog.
    void Then(Action a) { queue_.push_back(std::move(a)); }
    void Button(QMessageBox::StandardButton b)
    {
        Then([b](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            auto* list = qobject_cast<TListDialog*>(w);
            // The two kinds of box number their standard buttons alike.
            QAbstractButton* button = box ? box->button(b)
                : list                    ? list->Buttons->button(QDialogButtonBox::StandardButton(b))
                                          : nullptr;
            if (button)
                button->click();
            else if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
        });
    }
    void File(const QString& path)
    {
        Then([path](QWidget* w) {
            auto* fd = qobject_cast<QFileDialog*>(w);
            if (!fd) return qobject_cast<QDialog*>(w)->reject();
            // Type the whole path into the name box and accept, in one go once the dialog has settled
            // (it fills the box with its preset when its folder has been read).
            QTimer::singleShot(50, fd, [fd, path] { AcceptFileDialogWith(fd, path); });
        });
    }
    void Cancel()
    {
        Then([](QWidget* w) {
            if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
        });
    }
    void Input(const QString& text)
    {
        Then([text](QWidget* w) {
            auto* in = qobject_cast<QInputDialog*>(w);
            if (!in) return qobject_cast<QDialog*>(w)->reject();
            in->setTextValue(text);
            in->accept();
        });
    }
    bool Done() const { return queue_.empty(); }

private:
    void Poll()
    {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible() || w == last_) return;
        // A dialog is answered from its own event loop. When a dialog it opened has just been answered, that
        // one's loop may still be unwinding (the rest of its pass runs this timer): the command behind it
        // has not returned yet, so the outer dialog waits for its own loop.
        const int level = QThread::currentThread()->loopLevel();
        if (const auto it = levels_.find(w); it != levels_.end() && level > it->second) return;
        if (!levels_.contains(w)) {
            levels_[w] = level;
            connect(w, &QObject::destroyed, this, [this, w] { levels_.erase(w); });
        }
        if (queue_.empty()) {
            // Nobody answers this one: give the test a moment to arm an answer, then reject it.
            if (!since_.isValid()) since_.start();
            if (since_.elapsed() < 3000) return;
            Record(w);
            ++Unanswered;
            Act(w, [](QWidget* d) { qobject_cast<QDialog*>(d)->reject(); });
            return;
        }
        Record(w);
        Action a = std::move(queue_.front());
        queue_.pop_front();
        Act(w, a);
    }
    void Act(QWidget* w, const Action& a)
    {
        since_.invalidate();
        last_ = w;
        connect(w, &QObject::destroyed, this, [this, w] {
            if (last_ == w) last_ = nullptr;
        });
        a(w);
    }
    void Record(QWidget* w)
    {
        SeenDialog s;
        s.name = w->objectName();
        s.title = w->windowTitle();
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            s.type = "QMessageBox";
            s.text = box->text();
            s.icon = box->icon();
            s.buttons = box->standardButtons();
            s.defaultButton = box->defaultButton() ? box->standardButton(box->defaultButton()) : QMessageBox::NoButton;
        } else if (auto* list = qobject_cast<TListDialog*>(w)) {
            s.type = "TListDialog";
            s.text = list->Text();
            s.lines = list->Lines();
            s.icon = list->Icon();
            s.buttons = QMessageBox::StandardButtons(int(list->Buttons->standardButtons()));
            for (QAbstractButton* b : list->Buttons->buttons())
                if (auto* p = qobject_cast<QPushButton*>(b); p && p->isDefault())
                    s.defaultButton = QMessageBox::StandardButton(list->Buttons->standardButton(b));
        } else if (auto* in = qobject_cast<QInputDialog*>(w)) {
            s.type = "QInputDialog";
            s.text = in->labelText();
            s.preset = in->textValue();
        } else if (qobject_cast<QFileDialog*>(w)) {
            s.type = "QFileDialog";
        }
        Seen.push_back(s);
    }
    QTimer timer_;
    std::deque<Action> queue_;
    QWidget* last_ = nullptr;
    QElapsedTimer since_;
    std::map<QWidget*, int> levels_; // the event loop level each dialog was first seen at: its own loop's
};

} // namespace strandel::test
