// The application as a whole: its identity (names, version, release day), the interface language and
// help file chosen at start, and the check for a newer version on the update server.
#pragma once

#include <QString>
#include <QStringList>

struct TAppIdentity {
    QString AppName;
    QString AppVersion = QStringLiteral("2022.7");
    QString AppInternalName = QStringLiteral("sheetsmith2");
    double AppInternalVersion = 2022.07;
    // Days since 30 December 1899: 27 July 2022.
    int AppReleaseDate = 44769;
    // Base address of the update files; empty: the update server of the settings.
    QString UpdateLinkData;
    QString AppNameVer() const { return AppName + QLatin1Char(' ') + AppVersion; }
};
// One object for the run.
TAppIdentity& AppIdentity();
// Sets AppName from the language: "Sheetsmith" for "Polski", else its first seven letters.
void FillAppIdentity();

// The interface language ("Polski" by default) and the help file (empty when there is none).
QString& AppLanguageName();
QString& AppHelpFile();

// Reads "Languages.ini" beside the program, applies the language file, sets the stock dialog texts.
void InitApplicationLanguage(const QString& defaultHelpFile);

// Settings of the maker's addresses (section "Updates"): the update server, whose "/download/upd/"
// holds the update files, and the web address that the about box shows.
QString UpdateServerAddress();
QString MakerWebAddress();

// Date-times as days since 30 December 1899, with the fraction of the day.
double DateTimeToDays(const class QDateTime& dateTime);

class TUpdatesChecker {
public:
    TUpdatesChecker();
    ~TUpdatesChecker();
    TUpdatesChecker(const TUpdatesChecker&) = delete;
    TUpdatesChecker& operator=(const TUpdatesChecker&) = delete;

    void CheckForUpdates();
    // Downloads on a thread of its own, evaluates on the user-interface thread, then deletes itself;
    // the caller must not delete it.
    void CheckForUpdatesAsync();
    // When more than 7 days have passed since the last check and a connection exists.
    void CheckForUpdatesInBackground(bool async);

    QString UpdateInfoFilePath;
    QStringList URLs;
    bool InBackgroundMode = false;
    double RecentCheckAge = 0;
    double IgnoredVersion = 0;

    // The update file's base address and the addresses of the language (exposed for tests).
    QString BaseAddress() const;
    void PrepareUrls();

private:
    struct UpdateInfo {
        QString versionText;
        double version = 0;
        QString webPage;
        QString description;
    };
    // Takes addresses until one gives a readable update file; false when none does.
    bool DownloadUpdateInfo();
    bool ReadUpdateInfo(UpdateInfo& info);
    void EvaluateUpdateInfo(const UpdateInfo& info);
    void OpenWebPage(const QString& page);
    void ReportNoConnection();
    void DiscardDownload();

    QString sourceUrl_;
    UpdateInfo info_;
};

void CheckForUpdatesNow();
void CheckForUpdatesAtExit();
