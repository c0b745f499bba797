#include "calibration/run/CalThread.h"

#include "core/Bitmap.h"
#include "core/widgets/VtLang.h"
#include "core/vtDebug.h"
#include "platform/os/Clock.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/Dispatcher.h"
#include "platform/ui/WaitGuard.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTime>

TCalThread::TCalThread(TCalProgress* form, const TCalJob& job, const std::atomic<bool>& cancel)
    : form_(form), job_(job), cancel_(cancel)
{
}

void TCalThread::run()
{
    const QPointer<TCalProgress> form(form_);
    const TResampleProgress progress = [form, this](int position) {
        if (job_.RowsDone)
            job_.RowsDone(position);
        form_->ProgressPosition = position;
        ui::PostToUi([form] {
            if (form)
                form->SyncProgress();
        });
    };
    TResampleResult result = TResampleResult::Failed;
    try {
        result = job_.BandSink ? RunResamplingInBands(*job_.Source, *job_.Target, job_.Height, job_.Params,
                                                      job_.BandSink, progress, cancel_)
                               : RunResampling(*job_.Source, *job_.Target, job_.Params, progress, cancel_);
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("Resampling failed: %1").arg(QString::fromUtf8(e.what())));
    }
    result_ = result;
    ui::PostToUi([form, result] {
        if (form)
            form->Finished(result);
    });
}

TCalProgress::TCalProgress(QWidget* owner) : ui::Form(owner, QStringLiteral("CalProgress"), QStringLiteral("TCalProgress"))
{
    setWindowTitle(QStringLiteral("Czekaj..."));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(396, 87);
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPixelSize(11);
    setFont(f);
    Label1 = Add(new QLabel(QStringLiteral("Postęp:"), this), QStringLiteral("Label1"), QStringLiteral("TLabel"));
    Label1->setTextFormat(Qt::PlainText);
    Label1->setGeometry(16, 8, 370, 17);
    ProgressBar1 = Add(new QProgressBar(this), QStringLiteral("ProgressBar1"), QStringLiteral("TProgressBar"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setGeometry(8, 32, 377, 17);
    Button1 = Add(new QPushButton(QStringLiteral("Anuluj"), this), QStringLiteral("Button1"), QStringLiteral("TButton"));
    Button1->setGeometry(136, 56, 121, 25);
    connect(Button1, &QPushButton::clicked, this, &TCalProgress::Button1Click);
}

TCalProgress::~TCalProgress()
{
    if (thread_) {
        cancel_ = true;
        thread_->wait();
        delete thread_;
    }
}

void TCalProgress::SetProgress(int32_t p)
{
    if (max <= 0)
        return;
    const int32_t position = static_cast<int32_t>(std::min<int64_t>(int64_t(p) * 100 / max - 1, 100));
    if (position == pos)
        return;
    ProgressBar1->setValue(std::max(position, 0));
    pos = position;
    repaint();
}

void TCalProgress::SyncProgress()
{
    SetProgress(ProgressPosition.load());
}

void TCalProgress::showEvent(QShowEvent* event)
{
    ui::Form::showEvent(event);
    if (!thread_)
        FormShow();
}

void TCalProgress::FormShow()
{
    cancel_ = false;
    ended_ = false;
    if (!job_ || !job_->Source || !job_->Target) {
        ended_ = true;
        ui::PostToUi([form = QPointer<TCalProgress>(this)] {
            if (form)
                form->Finished(TResampleResult::Failed);
        });
        return;
    }
    thread_ = new TCalThread(this, *job_, cancel_);
    thread_->start();
}

void TCalProgress::Finished(TResampleResult result)
{
    ended_ = true;
    if (cancel_.load())
        return; // the button closes the window
    if (result == TResampleResult::Done) {
        const int64_t elapsed = job_ ? os::CurrentClock().TickMs() - job_->StartTick : 0;
        setWindowTitle(TranslateMsg(QStringLiteral("msg26a"), QStringLiteral("Zakończono kalibrację rastra!")));
        Label1->setText(TranslateMsg(QStringLiteral("msg26"),
                                     QStringLiteral("Kalibracja rastra zakończona pomyślnie. Czas:")) +
                        QLatin1Char(' ') + QTime(0, 0).addMSecs(static_cast<int>(elapsed)).toString(QStringLiteral("H:mm:ss")));
        Button1->setText(QStringLiteral("OK"));
        done(ui::mrOk);
    } else {
        done(ui::mrAbort);
    }
}

void TCalProgress::Button1Click()
{
    if (ended_ && !cancel_.load()) {
        done(ui::mrOk);
        return;
    }
    cancel_ = true;
    Button1->setEnabled(false);
    if (thread_)
        ui::WaitForThread(*thread_);
    done(ui::mrCancel);
}

void TCalProgress::reject()
{
    Button1Click();
}

void TCalProgress::closeEvent(QCloseEvent* event)
{
    if (thread_ && thread_->isRunning())
        event->ignore();
    else
        ui::Form::closeEvent(event);
}

TResampleResult TCalProgress::Run(bool batchMode)
{
    ui::WaitScope wait;
    if (batchMode) {
        show();
        ui::WaitUntil([this] { return ended_ && (!thread_ || thread_->isFinished()); });
        if (thread_)
            ui::WaitForThread(*thread_);
        hide();
    } else {
        ui::DialogRequest request;
        request.kind = ui::DialogKind::Form;
        request.closesItself = true;
        ui::ShowModal(*this, request);
        if (thread_)
            ui::WaitForThread(*thread_);
    }
    if (cancel_.load())
        return TResampleResult::Cancelled;
    return thread_ ? thread_->Result() : TResampleResult::Failed;
}
