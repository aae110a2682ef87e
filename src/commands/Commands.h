// The editor's commands, each one once: its id (the component name of its menu entry), caption, hint,
// shortcut, when it can run and what it runs. The main menu, the tree's popup menu, their keys and the
// command-line tool read this table; the menu layouts only place commands by id.
//
// A command's CanRun is true exactly when running it would do something: change the document, write its
// file, start the hex editor, open or close a branch. (Commands of the whole document keep the rule of the
// open document: their own steps say when there is nothing to change.) Each command's own function checks
// again, and agrees: where CanRun is false it changes nothing. The repairs are document commands that
// can run only where they would change something (cfOnMenuShow: a window asks when their menu opens).
#pragma once

#include "App.h"

#include <span>
#include <string>
#include <string_view>

namespace strandel {

// What a command works on.
enum class TCommandScope {
    Section, // the node it is given (the selected section); the entries of the tree's popup menu
    Document, // the open document: it runs while one is open (DocCommands)
    Program, // neither
};

// What running it does when it can run.
enum class TCommandEffect {
    Edit, // changes the document in one undoable step
    Output, // writes a file, the document stays as it is
    View, // changes what the window shows of the tree (expansion, selection)
    Other, // opens, saves or closes documents, asks or reports, leads out of the program
};

enum TCommandFlags : unsigned {
    cfDefault = 1, // the default entry of its menu, drawn bold
    cfFrontEnd = 2, // the front end runs it with a window of its own (the table has no Action for it)
    // Whether it can run reads the whole document (a repair plans its changes): a window works it out when
    // the entry's menu opens, not at every change of the selection.
    cfOnMenuShow = 4,
};

using TCommandTest = bool (*)(const TApp& app, const TSecNode* node);

struct TCommandDef {
    std::string_view Id = {};
    std::string_view Caption = {}; // UTF-8, '&' before the access key
    std::string_view Hint = {};
    std::string_view Shortcut = {}; // key sequences as Qt writes them ("Ctrl+Del"), separated by ';'
    TCommandScope Scope = TCommandScope::Program;
    TCommandEffect Effect = TCommandEffect::Other;
    unsigned Flags = 0;
    // Whether the entry belongs to this kind of section at all (none: to every kind). A menu hides an entry
    // that does not belong and disables one that belongs but cannot run.
    TCommandTest Shown = nullptr;
    // What the node (or the document) must offer beyond the scope for the command to do something (none:
    // nothing more).
    TCommandTest Condition = nullptr;
    // Whether it is the default entry for the node (none: cfDefault says).
    TCommandTest Preferred = nullptr;
    // A hint that follows the state of the program (none: Hint).
    std::string (*StateHint)(const TApp& app) = nullptr;
    // The undo step the command would take back or make again, named after its caption in the menu
    // (none, or empty: the caption alone).
    std::string (*StepName)(const TApp& app) = nullptr;
    // Runs it on the node (the selected section; Section commands only use it). It checks its own
    // preconditions again: where CanRun is false it changes nothing.
    void (*Action)(TApp& app, TSecNode* node) = nullptr;

    bool Visible(const TApp& app, const TSecNode* node) const;
    bool CanRun(const TApp& app, const TSecNode* node) const;
    bool IsDefault(const TApp& app, const TSecNode* node) const;
    std::string HintText(const TApp& app) const;
    // Runs the Action when CanRun allows; returns whether it ran. (A front-end command is run by the
    // front end.)
    bool Run(TApp& app, TSecNode* node) const;
};

// Every command, main menu first, then the tree's popup menu, each in menu order.
std::span<const TCommandDef> Commands();
// The command with that id; none when there is no such command.
const TCommandDef* FindCommand(std::string_view id);

} // namespace strandel
