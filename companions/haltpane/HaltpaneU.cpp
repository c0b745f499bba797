/*
 * Shows a small tool window with one button and ties it to another program through two files in
 * the private temp folder: the window closes once the busy file is gone or the result file exists.
 * Showing it sets the captions, the position and the timer. The button, the timer and the close
 * box all end in closeEvent, which runs the closing work once and then emits Closed. With a fifth
 * argument that closing work also writes resultValue_ over whatever the result file holds.
 */
#include "companions/haltpane/HaltpaneU.h"

#include "platform/os/DebugLog.h"
#include "platform/os/SafeSave.h"
#include "platform/os/TempFolder.h"
#include "platform/ui/DialogService.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QToolButton>

namespace {

int TickMs()
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("HALTPANE_TICK_MS", &ok);
    // An unset, non-numeric, zero or negative value gives 3000 ms. An interval of 0 would fire on
    // each pass of the event loop.
    return ok && ms > 0 ? ms : 3000;
}

} // namespace

THaltpaneFrm::THaltpaneFrm(const QStringList& arguments)
    : ui::Form(nullptr, QStringLiteral("HaltpaneFrm"), QStringLiteral("THaltpaneFrm")), arguments_(arguments)
{
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(193, 44);
    CancelBtn = Add(new QToolButton(this), QStringLiteral("CancelBtn"), QStringLiteral("TSpeedButton"));
    CancelBtn->setGeometry(8, 8, 177, 33);
    CancelBtn->setAutoRaise(true);
    CancelBtn->setText(QStringLiteral("Przerwij"));
    connect(CancelBtn, &QToolButton::clicked, this, [this] { CancelBtnClick(); });
    Timer1 = new QTimer(this);
    Timer1->setInterval(TickMs());
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
}

QString THaltpaneFrm::BusyFile() const
{
    return arguments_.size() > 2 ? os::PrivateTempDir() + arguments_[2] : QString();
}

QString THaltpaneFrm::ResultFile() const
{
    return arguments_.size() > 3 ? os::PrivateTempDir() + arguments_[3] : QString();
}

void THaltpaneFrm::showEvent(QShowEvent* event)
{
    ui::Form::showEvent(event);
    // The flag is set before FormShow runs, so a later show event, even one arriving while its
    // message box is open, does not repeat the setup.
    if (!std::exchange(shown_, true))
        FormShow();
}

void THaltpaneFrm::FormShow()
{
    if (arguments_.size() < 4) {
        ui::MessageDlg(QStringLiteral("Host app required!"), ui::MsgDlgType::Error, ui::mbOK);
        noHost_ = true;
        // Closing waits for the next pass of the event loop because the show event is still being
        // handled here.
        QTimer::singleShot(0, this, [this] { close(); });
        return;
    }
    setWindowTitle(arguments_[0]);
    QGuiApplication::setApplicationDisplayName(arguments_[0]);
    CancelBtn->setText(arguments_[1]);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        const QRect frame = frameGeometry();
        // QRect::right() is the last pixel inside, hence the + 1: an area of 0 to 1919 and a frame
        // 200 wide give x = 1720, so the frame covers 1720 to 1919.
        move(area.right() + 1 - frame.width(), area.bottom() + 1 - frame.height());
    }
    Timer1->start();
    if (HookMode()) {
        // No input journal exists here: the hook cannot be installed, so the window works as in plain
        // mode and still writes its result value on close.
        resultValue_ = -1;
        DebugLog(QStringLiteral("Haltpane: the input hook cannot be installed here"));
    }
}

void THaltpaneFrm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        event->ignore();
    else
        ui::Form::keyPressEvent(event);
}

void THaltpaneFrm::CancelBtnClick()
{
    const QString result = ResultFile();
    // An existing result file is another party's answer and stays untouched here; in hook mode the
    // close below still replaces it.
    if (!result.isEmpty() && !QFileInfo::exists(result))
        WriteResultFile("#\r\n");
    close();
}

void THaltpaneFrm::Timer1Timer()
{
    if (!QFileInfo::exists(BusyFile()) || QFileInfo::exists(ResultFile()))
        close();
}

void THaltpaneFrm::closeEvent(QCloseEvent* event)
{
    // Setting the flag first keeps a second close event from writing the result again.
    if (!std::exchange(closed_, true))
        FormClose();
    ui::Form::closeEvent(event);
    emit Closed();
}

void THaltpaneFrm::FormClose()
{
    Timer1->stop();
    if (noHost_ || !HookMode())
        return;
    if (overButton_)
        resultValue_ = -1;
    WriteResultFile(QByteArray::number(resultValue_) + "\r\n");
}

void THaltpaneFrm::WriteResultFile(const QByteArray& line)
{
    if (QString error; !os::WriteFileChecked(ResultFile(), line, &error))
        ui::MessageDlg(QStringLiteral("Cannot write the file %1: %2").arg(ResultFile(), error), ui::MsgDlgType::Error,
                       ui::mbOK);
}
