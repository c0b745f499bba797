/*
 * Waits for a file to reach a state, first without a window and then, if that gives no result,
 * behind a modal one. The window's timer probes the file on each tick and closes the form with the
 * state reached, which becomes the answer; zero means the wait was given up. With option 1 the
 * window starts off-screen and comes into view only when the limit is hit.
 */
#include "core/widgets/Wait.h"

#include "core/widgets/VtLang.h"
#include "platform/os/DebugLog.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/Tick.h"
#include "platform/ui/WaitGuard.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

TWaitFrm::TWaitFrm() : ui::Form(nullptr, QStringLiteral("WaitFrm"), QStringLiteral("TWaitFrm"))
{
    setWindowTitle(QStringLiteral("Oczekiwanie..."));
    SetShownHookEnabled(false); // translated when created, before the caller's texts
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(this);
    Info = Add(new QLabel(QStringLiteral("Operacja w toku..."), this), QStringLiteral("Info"), QStringLiteral("TLabel"));
    Info->setTextFormat(Qt::PlainText);
    Info->setWordWrap(true);
    Info->setMinimumWidth(300);
    layout->addWidget(Info);
    BitBtn1 = Add(new QPushButton(QStringLiteral("Przerwij"), this), QStringLiteral("BitBtn1"), QStringLiteral("TBitBtn"));
    ui::SetModalResult(BitBtn1, ui::mrAbort);
    layout->addWidget(BitBtn1, 0, Qt::AlignHCenter);
    Timer1 = Add(new QTimer(this), QStringLiteral("Timer1"), QStringLiteral("TTimer"));
    Timer1->setInterval(ui::TickMs(1000));
    connect(Timer1, &QTimer::timeout, this, &TWaitFrm::Timer1Timer);
}

// The original x is kept in fleft before the move, so that Timer1Timer can bring the window back
// to where it was first placed.
void TWaitFrm::showEvent(QShowEvent* event)
{
    ui::Form::showEvent(event);
    fleft = x();
    if (foptions == 1)
        move(kOffScreenLeft, y());
    Timer1->start();
}

void TWaitFrm::Timer1Timer()
{
    ++ftime;
    // Time is counted in ticks, and the equality makes this run once: with a limit of 5 it acts on
    // the fifth tick and the sixth leaves the text alone.
    if (foptions == 1 && ftime == flimit) {
        // A window that is no longer at the off-screen position keeps its place.
        if (x() == kOffScreenLeft)
            move(fleft, y());
        setWindowTitle(QApplication::applicationDisplayName());
        if (!finfo2.isEmpty())
            Info->setText(finfo2);
        else
            Info->setText(Info->text() + QLatin1Char(' ')
                          + TranslateMsg(QStringLiteral("WaitFrmMsg1"),
                                         QStringLiteral("Limit czasu został przekroczony, możesz przerwać tę "
                                                        "operację, jeśli nie można jej wykonać.")));
    }
    // The file is probed on the limit tick as well, and waiting goes on after it until the file is
    // ready or the user breaks off.
    if (const int reached = ProbeWaitedFile(filetowait, filestatetowait)) {
        Timer1->stop();
        fresult = reached;
        done(ui::mrOk);
    }
}

int WaitForFileInWindow(const QString& file, int state, const QString& info, int options, int limit,
                        const QString& info2)
{
    ui::WaitScope wait;
    if (const int reached = WaitForFileSilently(file, state, options, limit))
        return reached;
    // Option 2 never opens the window: the silent wait above was the whole attempt.
    if (options == 2)
        return 0;
    if (ui::NoPersonAnswers()) {
        // Nobody can break the window: wait as long as it would before it says the limit is exceeded.
        if (const int reached = WaitForFileSilently(file, state, 1, limit))
            return reached;
        DebugLog(QStringLiteral("No answer from the CAD and nobody to wait for it, given up: ") + file
                 + QStringLiteral(": ") + info);
        return 0;
    }

    TWaitFrm form;
    GlobalLanguage().Translate();
    form.Info->setText(info);
    form.finfo2 = info2;
    form.ftime = 0;
    form.flimit = limit;
    form.foptions = options;
    form.filetowait = file;
    form.filestatetowait = state;
    form.fresult = 0;

    ui::DialogRequest request;
    request.kind = ui::DialogKind::Form;
    request.text = info;
    request.buttons = ui::mbAbort;
    request.closesItself = true;
    const int result = ui::ShowModal(form, request);
    form.Timer1->stop();
    // fresult is still 0 if the window was closed without a successful probe, so closing it by its
    // title bar also answers 0.
    return result == ui::mrAbort ? 0 : form.fresult;
}
