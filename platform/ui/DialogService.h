// The one way to anything modal: message boxes, input queries, file dialogs and modal windows all go
// through the current dialog policy:
//   interactive: Qt windows for a person;
//   batch: never waits for a person: logs, answers the safe default, keeps the errors shown so that the
//          command can fail on them;
//   scripted: tests queue answers and read back what was shown.
#pragma once

#include "platform/ui/kinds/MessageKinds.h"

#include <QDialog>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>

namespace ui {

class Form;

// The message boxes' vocabulary (platform/ui/kinds/MessageKinds.h).
SHEETSMITH_MESSAGE_KINDS

enum class DialogKind { Message, Input, OpenFile, SaveFile, Form };

struct DialogRequest {
    DialogKind kind = DialogKind::Message;
    MsgDlgType type = MsgDlgType::Information;
    MsgDlgButtons buttons = mbOK;
    QString caption;
    QString text;       // the message, the prompt, or the label
    QString value;      // the initial input text or file name
    QString filter;     // file dialogs, written "Text files (*.txt)|*.txt|All files|*.*"
    QString defaultExt; // file dialogs, without the dot: added to a name typed without an extension
    QString folder;     // file dialogs: the initial folder
    bool overwritePrompt = false;
    bool multiSelect = false; // open dialogs: several files may be chosen
    // Messages: the top-left corner of the box on the screen (negative: centred on its owner).
    QPoint position = {-1, -1};
    // The program's own window to show modally (for Form, and for messages and queries with own windows).
    QDialog* form = nullptr;
    // The window ends by itself (progress of a worker, a wait for a file), not only by a person.
    bool closesItself = false;
    // Puts a scripted value into the form's edit.
    std::function<void(const QString&)> setValue;
};

struct DialogAnswer {
    int result = mrNone;
    QString value; // the input text or the chosen file name
    QStringList values = {}; // the files chosen in a multi-select open dialog (value: the first)
};

class DialogPolicy {
public:
    virtual ~DialogPolicy() = default;
    virtual DialogAnswer Run(const DialogRequest& request) = 0;
};

class InteractivePolicy final : public DialogPolicy {
public:
    DialogAnswer Run(const DialogRequest& request) override;
};

class BatchPolicy final : public DialogPolicy {
public:
    using Logger = std::function<void(const QString& line)>;
    explicit BatchPolicy(Logger log = {});
    DialogAnswer Run(const DialogRequest& request) override;
    // The error messages shown since the last call; the command that showed them fails.
    QStringList TakeErrors();

private:
    Logger log_;
    QStringList errors_;
};

class ScriptedPolicy final : public DialogPolicy {
public:
    struct Answer {
        int result = mrNone;
        QString value;
        // Runs inside the shown window before the result is given (mrNone: the window ends by itself).
        std::function<void(QDialog* form)> act;
    };
    struct Shown {
        DialogKind kind;
        MsgDlgType type;
        MsgDlgButtons buttons;
        QString caption;
        QString text;
        QString value;
        QString formName;
        bool answered;
        QPoint position = {-1, -1};
    };

    void Queue(int result, QString value = {});
    void Queue(Answer answer);
    QList<Shown> ShownDialogs() const { return shown_; }
    int Unanswered() const;
    int Pending() const { return int(answers_.size()); }
    DialogAnswer Run(const DialogRequest& request) override;

private:
    std::deque<Answer> answers_;
    QList<Shown> shown_;
};

// The policy in use (interactive unless another was set).
DialogPolicy& CurrentDialogPolicy();
// No person answers: the batch policy is in use.
bool NoPersonAnswers();
// Sets the policy for the rest of the run (nullptr: interactive); the caller keeps it alive.
void SetDialogPolicy(DialogPolicy* policy);

// Installs a policy for the guard's lifetime.
class ScopedDialogPolicy {
public:
    explicit ScopedDialogPolicy(DialogPolicy& policy);
    ~ScopedDialogPolicy();
    ScopedDialogPolicy(const ScopedDialogPolicy&) = delete;
    ScopedDialogPolicy& operator=(const ScopedDialogPolicy&) = delete;

private:
    DialogPolicy* previous_;
};

// The answer a person who does nothing gives: Cancel, else No, else Abort, else OK, else the first button.
int SafeDefault(MsgDlgButtons buttons);

// The stock message dialog; answers the modal result. An empty caption takes the kind's stock caption.
int MessageDlg(const QString& text, MsgDlgType type, MsgDlgButtons buttons, const QString& caption = {});
// The stock message dialog with its top-left corner at (x, y) of the screen, under the application's
// title.
int MessageDlgPos(const QString& text, MsgDlgType type, MsgDlgButtons buttons, int x, int y);
// A message text as the box shows it: "#13", CR LF and CR become line breaks.
QString MessageLines(QString text);
// Loads Qt's own translations (standard buttons, file dialogs) for a language code such as "PL" beside
// the program's; answers false when Qt has none for it (English stays).
bool LoadQtTranslations(const QString& languageCode);
// Shows one of the program's own windows modally; answers its modal result.
int ShowModal(QDialog& form, DialogRequest request = {});
// File dialogs; an empty answer means cancelled.
QString OpenFileDialog(DialogRequest request);
QString SaveFileDialog(DialogRequest request);
// An open dialog in which several files may be chosen; empty when cancelled. A scripted answer gives
// the files in its value, one a line.
QStringList OpenFilesDialog(DialogRequest request);

// The interactive window of the stock message dialog (texts from the stock-text table, plain-text labels).
std::unique_ptr<Form> CreateMessageForm(const QString& text, MsgDlgType type, MsgDlgButtons buttons,
                                        const QString& caption = {});
// The stock caption of a dialog kind (the application's name for Custom).
QString StockCaption(MsgDlgType type);
// A filter of the class library ("Name|*.a;*.b|...") as a Qt file-dialog filter.
QString QtFileFilter(const QString& filter);

} // namespace ui
