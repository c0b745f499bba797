// The update check's answer: downloaded as the input, read within its bound and evaluated, in the
// background and on request, with dialogs that answer by themselves.
#include "core/AppIniFile.h"
#include "core/LAMWcommon.h"
#include "core/widgets/TarnwellApplication.h"
#include "fuzz/FuzzSupport.h"
#include "platform/ui/DialogService.h"

#include <QFile>
#include <QFileInfo>

namespace {

QByteArray g_answer;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::EnsureApplication();
    // The settings file goes beside the inputs.
    SetAppProgramPath(QFileInfo(fuzz::InputFile(nullptr, 0, QStringLiteral("Sheetsmith.ini"))).absolutePath() +
                      QStringLiteral("/Sheetsmith"));
    AppIdentity().UpdateLinkData = QStringLiteral("https://updates.example.org");
    SetUrlDownloader([](const QString&, const QString& destination, qint64 maxBytes) {
        if (g_answer.size() > maxBytes)
            return false;
        QFile file(destination);
        return file.open(QIODevice::WriteOnly) && file.write(g_answer) == g_answer.size();
    });
    SetWebAddressOpener([](const QString&) { return true; });
    SetConnectionProbe([] { return true; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    g_answer = fuzz::Bytes(data, size);
    ui::BatchPolicy quiet;
    ui::ScopedDialogPolicy policy(quiet);
    CheckForUpdatesNow();
    TUpdatesChecker background;
    background.InBackgroundMode = true;
    background.CheckForUpdates();
    return 0;
}
