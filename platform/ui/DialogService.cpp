#include "platform/ui/DialogService.h"

#include "platform/ui/WaitGuard.h"

#include "platform/ui/Component.h"
#include "platform/ui/StockTexts.h"

#include <QApplication>
#include <QFileDialog>
#include <QRegularExpression>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLibraryInfo>
#include <QTranslator>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <atomic>
#include <optional>

namespace ui {

namespace {

struct ButtonInfo {
    MsgDlgBtn button;
    const char* stock;
    int result;
    const char* name;
};

// In the order the class library places them.
constexpr ButtonInfo kButtons[] = {
    {mbYes, "&Yes", mrYes, "Yes"},
    {mbNo, "&No", mrNo, "No"},
    {mbOK, "OK", mrOk, "OK"},
    {mbCancel, "Cancel", mrCancel, "Cancel"},
    {mbAbort, "&Abort", mrAbort, "Abort"},
    {mbRetry, "&Retry", mrRetry, "Retry"},
    {mbIgnore, "&Ignore", mrIgnore, "Ignore"},
    {mbAll, "&All", mrAll, "All"},
    {mbNoToAll, "N&o to All", mrNoToAll, "NoToAll"},
    {mbYesToAll, "Yes to &All", mrYesToAll, "YesToAll"},
    {mbHelp, "&Help", mrNone, "Help"},
};

InteractivePolicy& TheInteractivePolicy()
{
    static InteractivePolicy policy;
    return policy;
}

std::atomic<DialogPolicy*>& Current()
{
    static std::atomic<DialogPolicy*> current{&TheInteractivePolicy()};
    return current;
}

QString KindName(DialogKind kind)
{
    switch (kind) {
    case DialogKind::Message: return QStringLiteral("message");
    case DialogKind::Input: return QStringLiteral("input");
    case DialogKind::OpenFile: return QStringLiteral("open file");
    case DialogKind::SaveFile: return QStringLiteral("save file");
    case DialogKind::Form: return QStringLiteral("window");
    }
    return {};
}

// The stock message window: Esc and the close box give the safe answer.
class MessageForm final : public Form {
public:
    MessageForm(int escapeResult) : Form(nullptr, QStringLiteral("MessageDlg"), QStringLiteral("TMessageForm")), escape_(escapeResult)
    {
        SetShownHookEnabled(false); // its texts come from the stock-text table
    }
    void reject() override { done(escape_); }

private:
    int escape_;
};

int DefaultButtonResult(MsgDlgButtons buttons)
{
    if (buttons & mbOK)
        return mrOk;
    if (buttons & mbYes)
        return mrYes;
    for (const ButtonInfo& b : kButtons)
        if ((buttons & b.button) && b.result != mrNone)
            return b.result;
    return mrNone;
}

QString WithDefaultExtension(const QString& file, const QString& ext)
{
    if (file.isEmpty() || ext.isEmpty() || !QFileInfo(file).suffix().isEmpty())
        return file;
    return file + QLatin1Char('.') + ext;
}

// Runs a window modally and applies a scripted answer once its loop runs.
int ExecWithAnswer(const DialogRequest& request, const ScriptedPolicy::Answer* answer)
{
    QDialog* form = request.form;
    if (answer) {
        const ScriptedPolicy::Answer a = *answer;
        const auto setValue = request.setValue;
        QTimer::singleShot(0, form, [form, a, setValue] {
            if (a.act)
                a.act(form);
            if (!a.value.isEmpty() && setValue)
                setValue(a.value);
            if (a.result == mrNone || !form->isVisible())
                return;
            for (QAbstractButton* b : form->findChildren<QAbstractButton*>())
                if (ModalResultOf(b) == a.result && b->isVisible() && b->isEnabled()) {
                    b->click();
                    return;
                }
            form->done(a.result);
        });
    }
    return form->exec();
}

} // namespace

// ---------------------------------------------------------------- interactive

DialogAnswer InteractivePolicy::Run(const DialogRequest& request)
{
    DialogAnswer answer;
    if (request.form) {
        answer.result = request.form->exec();
        return answer;
    }
    switch (request.kind) {
    case DialogKind::OpenFile:
    case DialogKind::SaveFile: {
        QFileDialog dialog(QApplication::activeWindow(), request.caption, request.folder, QtFileFilter(request.filter));
        dialog.setAcceptMode(request.kind == DialogKind::SaveFile ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog.setFileMode(request.kind == DialogKind::SaveFile ? QFileDialog::AnyFile
                           : request.multiSelect                ? QFileDialog::ExistingFiles
                                                                : QFileDialog::ExistingFile);
        dialog.setDefaultSuffix(request.defaultExt);
        dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.overwritePrompt);
        if (!request.value.isEmpty())
            dialog.selectFile(request.value);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
            answer.result = mrOk;
            answer.value = dialog.selectedFiles().first();
            answer.values = dialog.selectedFiles();
        } else {
            answer.result = mrCancel;
        }
        return answer;
    }
    default: {
        std::unique_ptr<Form> form = CreateMessageForm(request.text, request.type, request.buttons, request.caption);
        if (request.position.x() >= 0 && request.position.y() >= 0)
            form->move(request.position);
        answer.result = form->exec();
        return answer;
    }
    }
}

// ---------------------------------------------------------------- batch

BatchPolicy::BatchPolicy(Logger log) : log_(std::move(log)) {}

DialogAnswer BatchPolicy::Run(const DialogRequest& request)
{
    DialogAnswer answer;
    if (request.form && request.closesItself) {
        answer.result = request.form->exec();
        return answer;
    }
    answer.result = (request.kind == DialogKind::OpenFile || request.kind == DialogKind::SaveFile)
                        ? int(mrCancel)
                        : SafeDefault(request.buttons);
    if (request.kind == DialogKind::Message && request.type == MsgDlgType::Error)
        errors_.append(request.text);
    if (log_)
        log_(QStringLiteral("batch %1 \"%2\": %3 -> %4")
                 .arg(KindName(request.kind), request.caption, request.text)
                 .arg(answer.result));
    return answer;
}

QStringList BatchPolicy::TakeErrors()
{
    QStringList errors;
    errors.swap(errors_);
    return errors;
}

// ---------------------------------------------------------------- scripted

void ScriptedPolicy::Queue(int result, QString value)
{
    Answer a;
    a.result = result;
    a.value = std::move(value);
    answers_.push_back(std::move(a));
}

void ScriptedPolicy::Queue(Answer answer)
{
    answers_.push_back(std::move(answer));
}

int ScriptedPolicy::Unanswered() const
{
    int n = 0;
    for (const Shown& s : shown_)
        n += s.answered ? 0 : 1;
    return n;
}

DialogAnswer ScriptedPolicy::Run(const DialogRequest& request)
{
    std::optional<Answer> answer;
    if (!answers_.empty()) {
        answer = std::move(answers_.front());
        answers_.pop_front();
    }
    shown_.append(Shown{request.kind, request.type, request.buttons, request.caption, request.text, request.value,
                        request.form ? request.form->objectName() : QString(),
                        answer.has_value() || (request.form && request.closesItself), request.position});
    DialogAnswer result;
    if (request.form && (answer || request.closesItself)) {
        result.result = ExecWithAnswer(request, answer ? &*answer : nullptr);
        return result;
    }
    if (answer) {
        result.result = answer->result;
        result.value = answer->value;
        return result;
    }
    result.result = (request.kind == DialogKind::OpenFile || request.kind == DialogKind::SaveFile)
                        ? int(mrCancel)
                        : SafeDefault(request.buttons);
    return result;
}

// ---------------------------------------------------------------- service

DialogPolicy& CurrentDialogPolicy()
{
    return *Current().load();
}

bool NoPersonAnswers()
{
    return dynamic_cast<BatchPolicy*>(&CurrentDialogPolicy()) != nullptr;
}

void SetDialogPolicy(DialogPolicy* policy)
{
    Current().store(policy ? policy : &TheInteractivePolicy());
}

ScopedDialogPolicy::ScopedDialogPolicy(DialogPolicy& policy) : previous_(Current().exchange(&policy)) {}

ScopedDialogPolicy::~ScopedDialogPolicy()
{
    Current().store(previous_);
}

int SafeDefault(MsgDlgButtons buttons)
{
    for (MsgDlgBtn b : {mbCancel, mbNo, mbAbort, mbOK})
        if (buttons & b)
            for (const ButtonInfo& info : kButtons)
                if (info.button == b)
                    return info.result;
    for (const ButtonInfo& info : kButtons)
        if ((buttons & info.button) && info.result != mrNone)
            return info.result;
    return mrCancel;
}

namespace {

// Every box and modal window of the service runs marked as one.
DialogAnswer RunDialog(const DialogRequest& request)
{
    const ModalScope modal;
    return CurrentDialogPolicy().Run(request);
}

} // namespace

int MessageDlg(const QString& text, MsgDlgType type, MsgDlgButtons buttons, const QString& caption)
{
    DialogRequest request;
    request.kind = DialogKind::Message;
    request.type = type;
    request.buttons = buttons;
    request.caption = caption.isEmpty() ? StockCaption(type) : caption;
    request.text = text;
    return RunDialog(request).result;
}

int MessageDlgPos(const QString& text, MsgDlgType type, MsgDlgButtons buttons, int x, int y)
{
    DialogRequest request;
    request.kind = DialogKind::Message;
    request.type = type;
    request.buttons = buttons;
    request.caption = QApplication::applicationDisplayName();
    request.text = text;
    request.position = QPoint(x, y);
    return CurrentDialogPolicy().Run(request).result;
}

QString MessageLines(QString text)
{
    text.replace(QStringLiteral("#13"), QStringLiteral("\n"));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

bool LoadQtTranslations(const QString& languageCode)
{
    static QTranslator* installed = nullptr;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
        installed = nullptr;
    }
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral("qtbase_") + languageCode.toLower(),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    installed = translator.release();
    QCoreApplication::installTranslator(installed);
    return true;
}

int ShowModal(QDialog& form, DialogRequest request)
{
    request.form = &form;
    if (request.caption.isEmpty())
        request.caption = form.windowTitle();
    return RunDialog(request).result;
}

QString OpenFileDialog(DialogRequest request)
{
    request.kind = DialogKind::OpenFile;
    request.form = nullptr;
    const DialogAnswer a = RunDialog(request);
    return a.result == mrOk ? a.value : QString();
}

QString SaveFileDialog(DialogRequest request)
{
    request.kind = DialogKind::SaveFile;
    request.form = nullptr;
    const DialogAnswer a = RunDialog(request);
    return a.result == mrOk ? WithDefaultExtension(a.value, request.defaultExt) : QString();
}

QStringList OpenFilesDialog(DialogRequest request)
{
    request.kind = DialogKind::OpenFile;
    request.form = nullptr;
    request.multiSelect = true;
    const DialogAnswer a = RunDialog(request);
    if (a.result != mrOk)
        return {};
    if (!a.values.isEmpty())
        return a.values;
    QStringList files = a.value.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return files;
}

QString StockCaption(MsgDlgType type)
{
    switch (type) {
    case MsgDlgType::Warning: return StockText(QStringLiteral("Warning"));
    case MsgDlgType::Error: return StockText(QStringLiteral("Error"));
    case MsgDlgType::Information: return StockText(QStringLiteral("Information"));
    case MsgDlgType::Confirmation: return StockText(QStringLiteral("Confirm"));
    case MsgDlgType::Custom: break;
    }
    return QApplication::applicationDisplayName();
}

std::unique_ptr<Form> CreateMessageForm(const QString& text, MsgDlgType type, MsgDlgButtons buttons,
                                        const QString& caption)
{
    if (!buttons)
        buttons = mbOK;
    auto form = std::make_unique<MessageForm>(SafeDefault(buttons));
    form->setWindowTitle(caption.isEmpty() ? StockCaption(type) : caption);
    form->setModal(true);

    auto* layout = new QVBoxLayout(form.get());
    auto* row = new QHBoxLayout;
    layout->addLayout(row);
    QStyle::StandardPixmap icon = QStyle::SP_CustomBase;
    switch (type) {
    case MsgDlgType::Warning: icon = QStyle::SP_MessageBoxWarning; break;
    case MsgDlgType::Error: icon = QStyle::SP_MessageBoxCritical; break;
    case MsgDlgType::Information: icon = QStyle::SP_MessageBoxInformation; break;
    case MsgDlgType::Confirmation: icon = QStyle::SP_MessageBoxQuestion; break;
    case MsgDlgType::Custom: break;
    }
    if (icon != QStyle::SP_CustomBase) {
        auto* image = form->Add(new QLabel(form.get()), QStringLiteral("Image"), QStringLiteral("TImage"));
        image->setPixmap(form->style()->standardIcon(icon).pixmap(32, 32));
        row->addWidget(image, 0, Qt::AlignTop);
    }
    auto* message = form->Add(new QLabel(form.get()), QStringLiteral("Message"), QStringLiteral("TLabel"));
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    message->setText(MessageLines(text));
    row->addWidget(message, 1);

    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    layout->addLayout(buttonRow);
    const int defaultResult = DefaultButtonResult(buttons);
    Form* owner = form.get();
    for (const ButtonInfo& info : kButtons) {
        if (!(buttons & info.button))
            continue;
        auto* b = form->Add(new QPushButton(StockText(QLatin1String(info.stock)), form.get()),
                            QLatin1String(info.name), QStringLiteral("TButton"));
        if (info.result != mrNone) {
            SetModalResult(b, info.result);
            b->setDefault(info.result == defaultResult);
        } else {
            QObject::connect(b, &QPushButton::clicked, owner, [] {
                MessageDlg(StockText(QStringLiteral("No help available")), MsgDlgType::Information, mbOK,
                           StockText(QStringLiteral("Help")));
            });
        }
        buttonRow->addWidget(b);
    }
    buttonRow->addStretch();
    return form;
}

QString QtFileFilter(const QString& filter)
{
    // A name that shows its patterns already, as "Pliki tekstowe (*.txt)", shows the ones the entry
    // filters by, once.
    static const QRegularExpression shownPatterns(QStringLiteral("\\s*\\([^()]*\\*[^()]*\\)\\s*$"));
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters.append(QString(parts[i]).remove(shownPatterns) + QStringLiteral(" (") + patterns + QLatin1Char(')'));
    }
    return filters.join(QStringLiteral(";;"));
}

} // namespace ui
