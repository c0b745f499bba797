/*
 * Asks for a map sheet's designation, offering the caller's default, and has SheetNameToExtent
 * turn it into a sheet. Cancel or an empty name returns nullopt silently; an unrecognised name
 * warns first.
 */
#include "mainwindow/grid/AskMapSheet.h"

#include "core/widgets/VtDialogs.h"
#include "core/widgets/VtLang.h"
#include "platform/os/LogCaught.h"
#include "platform/ui/DialogService.h"

std::optional<TMapSheet> AskMapSheet(const QString& defaultName)
{
    QString name = defaultName;
    if (!InputQueryDialog(TranslateMsg(QStringLiteral("GenSiatkiFmsg3"), QStringLiteral("Obliczanie rozmiaru sekcji")),
                          TranslateMsg(QStringLiteral("GenSiatkiFmsg4"), QStringLiteral("Wpisz godło mapy")), name) ||
        name.isEmpty())
        return std::nullopt;
    TMapSheet sheet;
    try {
        sheet = SheetNameToExtent(name);
    } catch (...) {
        LogCaught("AskMapSheet");
        // Drops anything half set, so that an exception ends in the same Scale test and warning.
        sheet = {};
    }
    if (sheet.Scale == 0) {
        ui::MessageDlg(TranslateMsg(QStringLiteral("GenSiatkiFmsg5"), QStringLiteral("Nie rozpoznano numeru sekcji")),
                       ui::MsgDlgType::Warning, ui::mbOK);
        return std::nullopt;
    }
    return sheet;
}
