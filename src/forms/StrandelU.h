// The main window: section tree, inspection area, main menu and the tree's popup menu. Handlers are thin:
// they call the document logic of the application object and mirror its display record.
#pragma once

#include "App.h"
#include "HexView.h"
#include "QtUi.h"
#include "SecTreeModel.h"
#include "ModelView.h"
#include "TextureView.h"
#include "Widgets.h"

#include "Check.h"

#include <QFutureWatcher>
#include <QMainWindow>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>

class QAction;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QFrame;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QSplitter;
class QTableView;

class QTimer;

namespace strandel {

class TStreamSnapshot;

struct TCommandDef;
class TProblemsPanel;
class TDiffPanel;
class TArchiveWindow;
class TTreeView;

// Application-wide settings of the editor: title, and the compact sans-serif font the window layout was
// made for (Liberation Sans has the metrics of the classic Windows dialog font).
void SetupApplication();

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    // args: the command line after the program name.
    explicit TForm1(const QStringList& args, QWidget* parent = nullptr);
    ~TForm1() override;

    TApp& App() { return *app_; }
    TSecTreeModel& Model() { return *model_; }
    TQtUi& QtUi() { return *ui_; }
    QAction* Action(const QString& name) const;
    // No check of the problems panel is waiting or running.
    bool CheckIdle() const;
    QMenu* Menu(const QString& name) const;

    // Controls, by their component names.
    TTreeView* tree = nullptr;
    THexView* memoHex = nullptr;
    TPathLabel* lblFile = nullptr;
    QLabel* lblFileSize = nullptr;
    TClickLabel* lblFileVersion = nullptr;
    TClickLabel* lblSecID = nullptr;
    QLabel* lblSecName = nullptr;
    QFrame* Panel1 = nullptr;
    QPlainTextEdit* MemoSecPath = nullptr;
    TClickLabel* lblSecSize = nullptr;
    TClickLabel* lblSecOffset = nullptr;
    QFrame* pnlSec = nullptr;
    QLabel* lblSecInfo = nullptr;
    QProgressBar* prg = nullptr;
    QTableView* vlData = nullptr;
    QPlainTextEdit* memoData = nullptr;
    // In memoData's place while a texture native (or its Struct) is shown: its picture.
    TTextureView* texView = nullptr;
    TModelView* modelView = nullptr;
    QMenu* popup = nullptr;
    // The splitters: tree and hex view | labels, value list and data view; within each side, the bottom
    // views (one height for both).
    QSplitter* splitMain = nullptr;
    QSplitter* splitLeft = nullptr;
    QSplitter* splitRight = nullptr;
    QSplitter* splitTree = nullptr; // the tree over the problems panel
    TProblemsPanel* problems = nullptr;
    TDiffPanel* differences = nullptr;

    // The designed layout, which is the smallest: the tree's width and height, the labels' block, the
    // height of the hex and data views.
    static constexpr int DesignTreeWidth = 329, DesignTreeHeight = 345;
    static constexpr int DesignInfoWidth = 209, DesignInfoHeight = 176;
    static constexpr int DesignViewHeight = 137;

    // Brings the window in line with the display record.
    void SyncDisplay();
    void UpdateRecentMenu();
    // Sets every caption and hint in the language installed now; Retranslate also refreshes what shows them.
    void SetTexts();
    void Retranslate();
    // The selection colours of the tree follow the ColorBG option.
    void ApplyTreeColors();
    // Runs a command; an error reaches the one error box and the window returns to the event loop.
    void Run(const std::function<void()>& command);
    // Opens the editor of a value-list row (or says in the status bar why the row cannot be edited).
    void EditValue(int row);

protected:
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    // A file dragged from the desktop onto the window opens as if chosen in the open dialog.
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    void FormCreate(const QStringList& args);
    void FormClose();
    // The window's place, size and panes from the settings, and back into them.
    void RestorePlacement();
    void KeepPlacement();
    void ApplyKeptPanes();
    // Checks a copy of the document off the window's thread; the panel shows the newest result.
    void RunCheck();
    void CompareWith1Click();
    // Stops the check on its way: the copy being made, the one waiting to start, and the result of one
    // running (dropped when it comes).
    void CancelCheck();
    // Copies a slice of the document for the check on its way; once whole, starts the check.
    void StepSnapshot();
    std::unique_ptr<TStreamSnapshot> snapshot_;
    QTimer* snapshotStep_ = nullptr;
    // Marks the sections of the findings in the tree.
    void MarkFindings(const std::vector<TFinding>& found);
    std::string suggestedFor_; // the file the problems panel last chose a game for
    std::string CheckKey() const;
    QTimer* recheck_ = nullptr;
    QTimer* rediff_ = nullptr;
    std::string diffedKey_; // the state of the document the differences were found for
    QFutureWatcher<std::vector<TFinding>>* checkWatcher_ = nullptr;
    uint64_t checkGeneration_ = 0;
    std::string checkedKey_;
    void BuildControls();
    void BuildMenus();
    // Runs each menu entry's command when it is chosen.
    void BindCommands();
    void treeChange(TSecNode* node);
    bool treeMouseDown(QMouseEvent* e);
    void PreparePopup(TSecNode* node);
    void ToggleFormat(bool TOptions::*field);
    void ExpandNode(TSecNode* node, bool expand, bool recursive);
    // A save or reopen that reads the same file back in the same shape keeps the selected section, the
    // collapsed branches and the tree's scroll position.
    void KeepView();
    void RestoreView();
    struct TKeptView {
        bool Valid = false;
        std::string File;
        uint64_t Shape = 0;
        size_t Selected = size_t(-1);
        std::vector<size_t> Collapsed;
        int Scroll = 0;
    };
    TKeptView kept_;
    std::string loadedFile_; // the file the tree shows
    void Options1Click();
    void About1Click();
    // Shows a command's status text, kept until the pointer moves onto another control or menu entry.
    void ShowStatus(const QString& text, int timeout = 0);
    void LayOutLabels();
    // While a batch runs over many documents the window follows none of them: the tree is detached from
    // the document, and of the display only the file's name is shown (a few times a second, when the run
    // lets the window's events through), beside the progress bar.
    void BatchRunning(bool running);
    bool batching_ = false;
    QTimer* batchShow_ = nullptr;
    // Gives the hex view and the data view this height.
    void SetViewHeight(int height);
    bool statusHeld_ = false;
    bool hexClicked_ = false; // the value row being selected was chosen by a click in the hex view
    bool panesPending_ = false; // the kept panes wait for the window's kept size
    QPoint statusHeldAt_;

    std::unique_ptr<TQtUi> ui_;
    std::unique_ptr<TApp> app_;
    // Documents inside IMG archives, and the window that lists an archive's entries.
    std::unique_ptr<TDocumentStore> store_;
public:
    TArchiveWindow* archiveWindow = nullptr;
    void ShowArchive(const std::string& path);

private:
    TSecTreeModel* model_ = nullptr;
    TValueListModel* values_ = nullptr;
    TAnchorPanel* info_ = nullptr; // the labels above the value list
    std::map<QString, QAction*> actions_;
    std::map<QString, QMenu*> menus_;
    std::map<QAction*, const TCommandDef*> commands_; // the command of each entry
    uint64_t shownViews_ = ~uint64_t(0);
};

} // namespace strandel
