/*
 * Runs three dialogs around the search for a CAD platform: a detection window driven by a timer, a
 * list to pick a platform from, and a message for when no CAD program is found running. Detection
 * does one step of the shared tick object per timer shot and ends with mrOk once a step reports
 * Closed. Breaking it off sets the platform to cadNone, asks the link host for the platform choice
 * and then ends with mrCancel. The list is filled from the preferred platforms in the shared link
 * state, and a pick sets the platform and its name before the settings are loaded. Texts that
 * depend on language or platform are mostly set at show time, not in the constructors.
 */
#include "cadlink/windows/Hookplanedetect.h"

#include "cadlink/CadConnect.h"
#include "cadlink/CadDetection.h"
#include "cadlink/CadLinkState.h"
#include "cadlink/CadSettings.h"
#include "cadlink/CadLinkUi.h"
#include "core/MessageText.h"
#include "core/widgets/RUrllabel.h"
#include "core/widgets/TarnwellApplication.h"
#include "core/widgets/VtLang.h"
#include "platform/os/DebugLog.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/Tick.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// Scales relative to the widget's own font, so a 10 pt label becomes 12 pt and follows the
// system's font size.
QFont Larger(QFont font)
{
    font.setPointSizeF(font.pointSizeF() * 1.2);
    return font;
}

// Works on the native window, because QWidget::setWindowFlags would hide a window that is already
// visible. Before the native window exists there is no handle and the call does nothing, which is
// why the dialogs call it from showEvent.
void StayOnTop(QWidget* w, bool on)
{
    if (QWindow* handle = w->windowHandle())
        handle->setFlag(Qt::WindowStaysOnTopHint, on);
}

} // namespace

// Only the exact language name "Polski" leads to the Polish page; every other name, an empty one
// included, gets the English page.
QString SupportPage(const QString& languageName)
{
    return QString::fromLatin1(kMakerWebSite)
           + (languageName == QLatin1String("Polski") ? QStringLiteral("/pomoc-techniczna") : QStringLiteral("/en/support"));
}

// --- The detection window ---

THookplanedetectFrm::THookplanedetectFrm(hookplane::DetectionTicks& ticks, QWidget* parent)
    : ui::Form(parent, QStringLiteral("HookplanedetectFrm"), QStringLiteral("THookplanedetectFrm")), ticks_(ticks)
{
    // With CustomizeWindowHint and only a title asked for, the window has no close button, so the
    // user leaves through the button or through reject().
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    auto* column = new QVBoxLayout(this);
    Label1 = Add(new QLabel, QStringLiteral("Label1"), QStringLiteral("TLabel"));
    Label1->setWordWrap(true);
    Label1->setFont(Larger(Label1->font()));
    glProgress1 = Add(new QProgressBar, QStringLiteral("glProgress1"), QStringLiteral("TglProgress"));
    glProgress1->setRange(0, 100);
    glProgress1->setValue(0);
    BitBtn1 = Add(new QPushButton(QStringLiteral("Przerwij, samodzielnie wybiorę platformę CAD...")), QStringLiteral("BitBtn1"),
                  QStringLiteral("TBitBtn"));
    column->addWidget(Label1);
    column->addWidget(glProgress1);
    column->addWidget(BitBtn1);
    Timer1 = Add(new QTimer(this), QStringLiteral("Timer1"), QStringLiteral("TTimer"));
    Timer1->setInterval(ui::TickMs(100));
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    setMinimumSize(334, 120);
    resize(minimumSizeHint().expandedTo(QSize(334, 120)));
    setWindowTitle(QApplication::applicationDisplayName());
    Label1->setText(TranslateMsg(QStringLiteral("HookplanedetectFrmMsg1"), QStringLiteral("Wykrywanie platformy CAD...")));
}

void THookplanedetectFrm::showEvent(QShowEvent* event)
{
    ui::Form::showEvent(event);
    StayOnTop(this, true);
    // A probe can serve messages, so a show event may arrive in the middle of a tick. Starting the
    // timer then would let a second tick run inside the first.
    if (!Timer1->isActive() && !inTick_)
        Timer1->start();
}

void THookplanedetectFrm::closeEvent(QCloseEvent* event)
{
    Timer1->stop();
    ui::Form::closeEvent(event);
}

// Takes the same path as the button, so Esc also leads to the platform choice and waits for a
// running tick to finish.
void THookplanedetectFrm::reject()
{
    BitBtn1Click();
}

void THookplanedetectFrm::SetTopMost(bool on)
{
    StayOnTop(this, on);
}

void THookplanedetectFrm::Timer1Timer()
{
    // The tick runs with the timer stopped: a probe that serves messages cannot start the next one.
    Timer1->stop();
    inTick_ = true;
    // Painted at once, because the event loop may not get a turn while the probe blocks. The
    // status callback below does the same for each new text.
    Label1->repaint();
    const auto outcome = ticks_.Tick([this](const QString& text) {
        Label1->setText(text);
        Label1->repaint();
    });
    glProgress1->setValue(ticks_.Progress());
    DebugLog(QStringLiteral("Wykrywanie platformy CAD: takt %1, postęp %2").arg(ticks_.Ticks()).arg(glProgress1->value()));
    inTick_ = false;
    // Checked before the outcome, so a break asked for during the tick wins even if that same tick
    // reports Closed.
    if (breakPending_) {
        Break();
        return;
    }
    if (outcome == hookplane::DetectionTicks::Outcome::Closed) {
        done(ui::mrOk);
        return;
    }
    // A window hidden during the tick does not go on probing; showEvent starts the timer again if
    // it comes back.
    if (isVisible())
        Timer1->start();
}

void THookplanedetectFrm::BitBtn1Click()
{
    // Pressed inside a probe: acts once the tick is over.
    if (inTick_) {
        breakPending_ = true;
        return;
    }
    Break();
}

// The platform is set to cadNone before the choice is offered, since doing it afterwards would
// overwrite what the user picked there. The result is mrCancel even when a platform was picked, so
// a caller has to look at the platform, not at the result.
void THookplanedetectFrm::Break()
{
    breakPending_ = false;
    Timer1->stop();
    hookplane::ChooseCadPlatform(cadNone);
    LinkHost().ShowSelectPlatform();
    done(ui::mrCancel);
}

// --- The platform choice ---

THookplaneselectFrm::THookplaneselectFrm(QWidget* parent)
    : ui::Form(parent, QStringLiteral("HookplaneselectFrm"), QStringLiteral("THookplaneselectFrm"))
{
    setWindowTitle(QStringLiteral("Wybierz platformę CAD"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    auto* column = new QVBoxLayout(this);
    ListBox1 = Add(new QListWidget, QStringLiteral("ListBox1"), QStringLiteral("TListBox"));
    ListBox1->setFont(Larger(ListBox1->font()));
    column->addWidget(ListBox1);
    auto* row = new QHBoxLayout;
    BitBtn1 = Add(new QPushButton(QStringLiteral("OK")), QStringLiteral("BitBtn1"), QStringLiteral("TBitBtn"));
    BitBtn2 = Add(new QPushButton(QStringLiteral("Anuluj")), QStringLiteral("BitBtn2"), QStringLiteral("TBitBtn"));
    BitBtn1->setEnabled(false);
    ui::SetModalResult(BitBtn1, ui::mrOk);
    ui::SetModalResult(BitBtn2, ui::mrCancel);
    row->addStretch();
    row->addWidget(BitBtn1);
    row->addWidget(BitBtn2);
    column->addLayout(row);
    // Both signals are needed: currentRowChanged covers the keyboard, itemClicked covers a click
    // on a row that is already current.
    connect(ListBox1, &QListWidget::itemClicked, this, [this] { ListBox1Click(); });
    connect(ListBox1, &QListWidget::currentRowChanged, this, [this] { ListBox1Click(); });
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    setMinimumSize(254, 194);
    resize(minimumSizeHint().expandedTo(QSize(254, 194)));
}

void THookplaneselectFrm::showEvent(QShowEvent* event)
{
    ui::Form::showEvent(event);
    StayOnTop(this, true);
    FormShow();
}

// Rebuilds the list at every show, in the preferred order and without the disabled platforms. The
// old selection goes with it, so OK is disabled again.
void THookplaneselectFrm::FormShow()
{
    BitBtn2->setText(TranslateMsg(QStringLiteral("Cancel"), QStringLiteral("Anuluj")));
    ListBox1->clear();
    for (int32_t code : CadLink().settings.PreferredPlatforms)
        if (IsPlatformEnabled(code))
            ListBox1->addItem(PlatformLongName(code));
    BitBtn1->setEnabled(false);
}

void THookplaneselectFrm::ListBox1Click()
{
    // The row is -1 when the list has no current item, for example after it is cleared; OK must
    // stay disabled then.
    if (ListBox1->currentRow() >= 0)
        BitBtn1->setEnabled(true);
}

// Finds the platform by its shown name, because row numbers do not match the preferred list once a
// disabled platform is skipped. With three preferred platforms and the second disabled, row 1
// shows the platform at index 2.
void THookplaneselectFrm::BitBtn1Click()
{
    const QListWidgetItem* item = ListBox1->currentItem();
    if (!item)
        return;
    for (int32_t code : CadLink().settings.PreferredPlatforms)
        if (PlatformLongName(code) == item->text()) {
            hookplane::ChooseCadPlatform(code);
            SetCadName(PlatformName(code));
            // Takes no platform argument, so keep the choice and the name set before it.
            LoadCadSettings();
            return;
        }
}

// --- No CAD runs ---

THookplanerunerrFrm::THookplanerunerrFrm(QWidget* parent)
    : ui::Form(parent, QStringLiteral("HookplanerunerrFrm"), QStringLiteral("THookplanerunerrFrm"))
{
    setWindowTitle(QStringLiteral("Nie wykryto uruchomionego programu CAD"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                   | Qt::WindowStaysOnTopHint);
    auto* column = new QVBoxLayout(this);
    Label1 = Add(new QLabel, QStringLiteral("Label1"), QStringLiteral("TLabel"));
    Label1->setWordWrap(true);
    Label1->setFont(Larger(Label1->font()));
    column->addWidget(Label1, 1);
    UrllabelSupport = Add(new TRUrllabel(this), QStringLiteral("UrllabelSupport"), QStringLiteral("TRUrllabel"));
    UrllabelSupport->setText(QStringLiteral("Pomoc techniczna..."));
    column->addWidget(UrllabelSupport);
    auto* row = new QHBoxLayout;
    BitBtn2 = Add(new QPushButton(QStringLiteral("Ustawienia CAD...")), QStringLiteral("BitBtn2"), QStringLiteral("TBitBtn"));
    BitBtn1 = Add(new QPushButton(QStringLiteral("Zakończ")), QStringLiteral("BitBtn1"), QStringLiteral("TBitBtn"));
    ui::SetModalResult(BitBtn1, ui::mrCancel);
    ui::SetModalResult(BitBtn2, ui::mrOk);
    row->addWidget(BitBtn2);
    row->addStretch();
    row->addWidget(BitBtn1);
    column->addLayout(row);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    setMinimumSize(338, 230);
    resize(minimumSizeHint().expandedTo(QSize(338, 230)));
}

void THookplanerunerrFrm::showEvent(QShowEvent* event)
{
    ui::Form::showEvent(event);
    StayOnTop(this, true);
    FormShow();
}

void THookplanerunerrFrm::FormShow()
{
    const QString title = QApplication::applicationDisplayName();
    setWindowTitle(title);
    // The text may hold breaks as a literal #13, as CR LF or as a lone CR. CR LF is replaced
    // before CR, otherwise one break would turn into two.
    QString text = TranslateMsg(
        QStringLiteral("HookplanedetectFrmMsg3"),
        QStringLiteral("Program %s w tej chwili nie jest uruchomiony#13lub nie jest otwarty żaden plik rysunkowy (projekt).#13"
                       "Uruchom %s, otwórz plik rysunkowy#13i ponownie uruchom program %s.#13#13Problem może być również "
                       "spowodowany zbyt niskimi uprawnieniami. Spróbuj uruchomić programy jako administrator."));
    // Line breaks of the message (CR) as the label shows them.
    text.replace(QStringLiteral("#13"), QStringLiteral("\n")).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QString name = CadLink().platform.CadName;
    // The values fill the %s marks in order: platform, platform, application title. A translation
    // has to keep that order. Filling comes after the break replacement, so the inserted names are
    // left as they are.
    text = FilledMessage(text, {name, name, title});
    Label1->setText(text);
    BitBtn1->setText(TranslateMsg(QStringLiteral("Quit"), QStringLiteral("Zakończ")));
    BitBtn2->setText(TranslateMsg(QStringLiteral("Hookplanecadsetup"), QStringLiteral("Ustawienia CAD...")));
    // Reset at each show, so an earlier press of the settings button does not carry over.
    rslt = false;
    UrllabelSupport->SetURL(SupportPage(AppLanguageName()));
    // Runs after all texts are set, since their length varies with language and platform name.
    adjustSize();
    // What the user was told, for support: the message on one line, the buttons and the link.
    DebugLog(QStringLiteral("Okno braku CAD: %1 [%2] [%3] %4")
                 .arg(QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')), BitBtn2->text(), BitBtn1->text(), UrllabelSupport->URL()));
}

// Needs no work of its own: the button's modal result is mrCancel and rslt stays false from
// FormShow.
void THookplanerunerrFrm::BitBtn1Click() {}

// Records that the user asked for the CAD settings rather than to quit.
void THookplanerunerrFrm::BitBtn2Click()
{
    rslt = true;
}
