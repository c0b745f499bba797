#include "core/MessageText.h"
#include "core/widgets/TarnwellApplication.h"

#include "core/AppIniFile.h"
#include "core/widgets/DlgResources_INT.h"
#include "core/FileBounds.h"
#include "core/IniFile.h"
#include "core/LAMWcommon.h"
#include "core/MyUtls.h"
#include "core/widgets/VtLang.h"
#include "core/_Funkcje.h"
#include "core/vtDebug.h"
#include "platform/os/Clock.h"
#include "platform/os/FileNumbers.h"
#include "platform/os/TextCodec.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/Dispatcher.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>
#include <QUrl>

namespace {

const QString kUpdates = QStringLiteral("Updates");
// Placeholders in a reserved domain until the owner sets the maker's addresses.
const QString kDefaultUpdateServer = QStringLiteral("https://updates.sheetsmith.example");
const QString kDefaultWebAddress = QStringLiteral("https://www.sheetsmith.example");

QString ProgramFolder()
{
    return QFileInfo(AppProgramPath()).absolutePath();
}

} // namespace

TAppIdentity& AppIdentity()
{
    static TAppIdentity identity;
    return identity;
}

void FillAppIdentity()
{
    const QString name = QStringLiteral("Sheetsmith");
    AppIdentity().AppName = AppLanguageName() == QLatin1String("Polski") ? name : name.left(7);
}

QString& AppLanguageName()
{
    static QString name = QStringLiteral("Polski");
    return name;
}

QString& AppHelpFile()
{
    static QString file;
    return file;
}

void InitApplicationLanguage(const QString& defaultHelpFile)
{
    const QString folder = ProgramFolder();
    const TVtIniFile languages(folder + QStringLiteral("/Languages.ini"));
    AppLanguageName() = languages.ReadString(QStringLiteral("Language"), QStringLiteral("Name"), QStringLiteral("Polski"));
    AppHelpFile().clear();
    if (!defaultHelpFile.isEmpty()) {
        // No viewer for the help format here: the name is kept only when the file exists.
        const QString help = folder + QLatin1Char('/') +
                             languages.ReadString(QStringLiteral("Language"), QStringLiteral("HelpFile"), defaultHelpFile);
        if (QFileInfo(help).isFile())
            AppHelpFile() = help;
    }
    const QString languageFile = folder + QLatin1Char('/') + AppLanguageName() + QStringLiteral(".lng");
    if (QFileInfo(languageFile).isFile()) {
        // A file past a language file's bound is refused: the windows stay Polish.
        QString text, refusal;
        if (ReadBoundedText(languageFile, bounds::kLanguageFile, text, &refusal)) {
            GlobalLanguage().SetLanguageFile(languageFile);
            GlobalLanguage().Translate();
        } else if (!refusal.isEmpty()) {
            ui::MessageDlg(refusal, ui::MsgDlgType::Error, ui::mbOK);
        }
    }
    if (AppLanguageName() == QLatin1String("Polski"))
        TranslateStockDialogs(QStringLiteral("PL"));
    else
        TranslateStockDialogs(TranslateMsg(QStringLiteral("ISO_639_1_LanguageCode"), QStringLiteral("EN")));
}

QString UpdateServerAddress()
{
    return AppIniReadString(kUpdates, QStringLiteral("UpdateServer"), kDefaultUpdateServer);
}

QString MakerWebAddress()
{
    return AppIniReadString(kUpdates, QStringLiteral("WebAddress"), kDefaultWebAddress);
}

double DateTimeToDays(const QDateTime& dateTime)
{
    const QDateTime base(QDate(1899, 12, 30), QTime(0, 0), dateTime.timeSpec());
    return double(base.msecsTo(dateTime)) / 86400000.0;
}

// ---------------------------------------------------------------- checker

TUpdatesChecker::TUpdatesChecker()
{
    RecentCheckAge = TextToFloat(AppIniReadString(kUpdates, QStringLiteral("RecentCheckAge"), QStringLiteral("0")));
    IgnoredVersion = TextToFloat(AppIniReadString(kUpdates, QStringLiteral("IgnoredVersion"), QStringLiteral("0")));
}

TUpdatesChecker::~TUpdatesChecker()
{
    DiscardDownload();
}

void TUpdatesChecker::DiscardDownload()
{
    if (!UpdateInfoFilePath.isEmpty())
        QFile::remove(UpdateInfoFilePath);
}

QString TUpdatesChecker::BaseAddress() const
{
    const QString link = AppIdentity().UpdateLinkData;
    QString base = link.isEmpty() ? UpdateServerAddress() + QStringLiteral("/download/upd/") : link + QLatin1Char('/');
    if (!base.startsWith(QLatin1String("htt")))
        base = QStringLiteral("http://") + base;
    return base;
}

void TUpdatesChecker::PrepareUrls()
{
    const QString base = BaseAddress();
    const QString internal = AppIdentity().AppInternalName;
    auto address = [&](const QString& language) { return base + internal + QLatin1Char('.') + language + QStringLiteral(".upd"); };
    const QString language = AppLanguageName();
    URLs.clear();
    if (!language.isEmpty()) {
        URLs << address(language);
        if (language != QLatin1String("English"))
            URLs << address(QStringLiteral("English"));
        if (language != QLatin1String("Polski"))
            URLs << address(QStringLiteral("Polski"));
    } else {
        URLs << base + internal + QStringLiteral(".upd") << address(QStringLiteral("Polski"));
    }
    RecentCheckAge = DateTimeToDays(os::CurrentClock().Now()) + QRandomGenerator::global()->bounded(3);
    try {
        AppIniWriteFloat(kUpdates, QStringLiteral("RecentCheckAge"), RecentCheckAge);
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("Update check: %1").arg(e.what()));
    }
    DiscardDownload();
    try {
        UpdateInfoFilePath = UniqueTempFileName();
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("Update check: %1").arg(e.what()));
        UpdateInfoFilePath.clear();
    }
}

bool TUpdatesChecker::ReadUpdateInfo(UpdateInfo& info)
{
    QString text;
    if (!ReadBoundedText(UpdateInfoFilePath, bounds::kSideFile, text))
        return false;
    const QStringList lines = os::SplitLines(text);
    info.versionText = lines.value(0).trimmed();
    // Only a version number counts: an error page served as a file is a failed download.
    QString strict = info.versionText;
    strict.replace(QLatin1Char(','), QLatin1Char('.'));
    if (!os::ParseFileDouble(strict))
        return false;
    info.version = TextToFloat(info.versionText);
    info.webPage = lines.value(1).trimmed();
    info.description = lines.value(2);
    info.description.replace(QStringLiteral("#13"), QStringLiteral("\n"));
    return true;
}

bool TUpdatesChecker::DownloadUpdateInfo()
{
    if (UpdateInfoFilePath.isEmpty())
        return false;
    while (!URLs.isEmpty()) {
        const QString url = URLs.takeFirst();
        if (DownloadUrlToFile(url, UpdateInfoFilePath, bounds::kSideFile) && ReadUpdateInfo(info_)) {
            sourceUrl_ = url;
            DiscardDownload();
            return true;
        }
        DebugLog(QStringLiteral("Update file not found at %1").arg(url));
    }
    DiscardDownload();
    return false;
}

void TUpdatesChecker::CheckForUpdates()
{
    PrepareUrls();
    if (DownloadUpdateInfo())
        EvaluateUpdateInfo(info_);
    else
        ReportNoConnection();
}

void TUpdatesChecker::CheckForUpdatesAsync()
{
    PrepareUrls();
    QThread* thread = QThread::create([this] {
        const bool ok = DownloadUpdateInfo();
        ui::PostToUi([this, ok] {
            if (ok)
                EvaluateUpdateInfo(info_);
            else
                ReportNoConnection();
            delete this;
        });
    });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

void TUpdatesChecker::CheckForUpdatesInBackground(bool async)
{
    if (DateTimeToDays(os::CurrentClock().Now()) - RecentCheckAge > 7.0 && IsInternetConnected()) {
        InBackgroundMode = true;
        if (async)
            CheckForUpdatesAsync();
        else
            CheckForUpdates();
    }
}

void TUpdatesChecker::EvaluateUpdateInfo(const UpdateInfo& info)
{
    const double installed = AppIdentity().AppInternalVersion;
    if (info.version == installed) {
        if (!InBackgroundMode)
            ui::MessageDlg(TranslateMsg(QStringLiteral("updmsg1"),
                                        QString::fromUtf8("Masz zainstalowaną najnowszą wersję programu.")),
                           ui::MsgDlgType::Information, ui::mbOK);
        return;
    }
    if (info.version < installed) {
        if (!InBackgroundMode)
            ui::MessageDlg(TranslateMsg(QStringLiteral("updmsg2"),
                                        QString::fromUtf8("Używasz najnowszej, jeszcze niepublikowanej wersji!")),
                           ui::MsgDlgType::Information, ui::mbOK);
        return;
    }
    if (InBackgroundMode && info.version == IgnoredVersion)
        return;
    QString text = TranslateMsg(QStringLiteral("updmsg3a"), QString::fromUtf8("Jest dostępna aktualizacja programu do wersji %s"));
    text = FilledMessage(text, {info.versionText});
    if (!info.description.isEmpty())
        text += QStringLiteral("\n\n") + info.description;
    text += QStringLiteral("\n\n") + TranslateMsg(QStringLiteral("updmsg5"), QString::fromUtf8("Czy chcesz dowiedzieć się więcej?"));
    const int answer = ui::MessageDlg(text, ui::MsgDlgType::Information,
                                      InBackgroundMode ? ui::mbYes | ui::mbNo | ui::mbIgnore : ui::mbYes | ui::mbNo);
    if (answer == ui::mrYes) {
        OpenWebPage(info.webPage);
    } else if (answer == ui::mrIgnore && InBackgroundMode) {
        IgnoredVersion = info.version;
        try {
            AppIniWriteFloat(kUpdates, QStringLiteral("IgnoredVersion"), info.version);
        } catch (const std::exception& e) {
            DebugLog(QStringLiteral("Update check: %1").arg(e.what()));
        }
    }
}

void TUpdatesChecker::OpenWebPage(const QString& page)
{
    // Only a web page on the host that served the update file.
    const QUrl url(page, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    const QString host = QUrl(sourceUrl_).host();
    if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !host.isEmpty() &&
        url.host().compare(host, Qt::CaseInsensitive) == 0)
        OpenWebAddress(page);
    else
        DebugLog(QStringLiteral("Update check: web page not opened: %1").arg(page));
}

void TUpdatesChecker::ReportNoConnection()
{
    if (!InBackgroundMode)
        ui::MessageDlg(TranslateMsg(QStringLiteral("updmsg6"), QString::fromUtf8("Nie mogę połączyć się z serwerem")),
                       ui::MsgDlgType::Error, ui::mbOK);
}

void CheckForUpdatesNow()
{
    TUpdatesChecker checker;
    checker.CheckForUpdates();
}

void CheckForUpdatesAtExit()
{
    TUpdatesChecker checker;
    checker.CheckForUpdatesInBackground(false);
}
