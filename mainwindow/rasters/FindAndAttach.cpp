// "Podłacz rastry z folderu przez wskazanie": the folder's georeferenced rasters are searched on the
// worker thread, then each one that the user points at in the drawing is attached. Every report goes to
// the CAD's prompt area.
#include "mainwindow/rasters/RasterInOut.h"

#include "cadexchange/CadRasters.h"
#include "calibration/CalibrationState.h"
#include "cadlink/CadLink.h"
#include "core/MessageText.h"
#include "core/AppIniFile.h"
#include "core/CadObjDefs.h"
#include "core/KeptValue.h"
#include "core/VTimgcvt.h"
#include "core/VtGeometry.h"
#include "core/shfolders.h"
#include "core/widgets/VtLang.h"
#include "core/widgets/VtThread.h"
#include "mainwindow/rasters/FindAndAttachFrm.h"
#include "mainwindow/rasters/search/FindRasters.h"
#include "platform/ui/DialogService.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QRadioButton>

namespace {

const QString kSetup = QStringLiteral("Setup");
const QString kLastFolder = QStringLiteral("LastFindRasterFolder");

// The worker's parameter block: slot 0 the folder (QString), 1 the file list (QStringList), 2 the
// candidate list (QList<PRas>), 3 the choices (TFindRastersChoice); all owned by the caller.
void FindRastersWorker(P100PointerArray params)
{
    T100PointerArray& p = *params;
    FindRasters(*static_cast<const TFindRastersChoice*>(p[3]), *static_cast<const QString*>(p[0]),
                *static_cast<QStringList*>(p[1]), *static_cast<QList<PRas>*>(p[2]));
}

// The break procedure of that run.
void FindRastersBreak()
{
    SetThreadCaption(TranslateMsg(QStringLiteral("Aborting"), QStringLiteral("Przerywanie")) + QStringLiteral("..."));
    SetBreakRequested(true);
}

QString Title()
{
    return TranslateMsg(QStringLiteral("msg107"), QStringLiteral("Szukanie rastrów"));
}

// The candidates of one command, freed with it whatever happens.
struct TCandidates {
    QList<PRas> list;
    ~TCandidates()
    {
        for (PRas& r : list)
            FreeRas(r);
    }
};

// The image converter reads files in place while the search runs; the setting is changed and put back
// on the user-interface thread, which alone writes it.
bool InsideRect(const TRas& ras, const TRect2D& rect)
{
    std::array<double, 4> xs{}, ys{};
    RasterCorners(ras, xs, ys);
    for (int k = 0; k < 4; ++k)
        if (!Rect2DContains(rect, MakePoint2D(xs[k], ys[k])))
            return false;
    return true;
}

bool UnderPoint(const TRas& ras, double X, double Y)
{
    std::array<double, 4> xs{}, ys{};
    RasterCorners(ras, xs, ys);
    return PointInPolygon(xs, ys, 3, X, Y);
}

} // namespace

void TRasterInOut::WireFindAndAttachCommand()
{
    QObject* target = host_.Component(QStringLiteral("MenuItemFindAndAttach"));
    host_.GuardCommand(target, [this] { MenuItemFindAndAttachClick(); });
    host_.SetCommandsEnabled({"MenuItemFindAndAttach"}, true);
}

void TRasterInOut::MenuItemFindAndAttachClick()
{
    if (!FindAndAttachFrm) {
        FindAndAttachFrm.reset(new TFindAndAttachFrm(&window_));
        GlobalLanguage().Translate();
    }
    TFindAndAttachFrm& form = *FindAndAttachFrm;
    if (form.EditFolder->text().isEmpty())
        form.EditFolder->setText(AppIniReadString(kSetup, kLastFolder, SpecialFolderPath(CSIDL_PERSONAL)));
    if (ui::ShowModal(form) != ui::mrOk)
        return;

    const CadLinkScope link;
    const QString title = Title();
    const QString folder = form.EditFolder->text();
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        ShowCadPrompt(title, TranslateMsg(QStringLiteral("FolderNotFound"), QStringLiteral("Nie znaleziono folderu")) +
                                 u'.');
        return;
    }
    AppIniWriteString(kSetup, kLastFolder, folder);
    ShowCadPrompt(title, TranslateMsg(QStringLiteral("msg108"), QStringLiteral("Tworzenie listy plików...")));

    // What the worker reads of the window is taken here, before it starts.
    TFindRastersChoice choice = form.Choice();
    choice.ListingCaption = TranslateMsg(QStringLiteral("msg112"), QStringLiteral("Szukanie plików..."));
    choice.CheckingCaption = TranslateMsg(QStringLiteral("msg113"), QStringLiteral("Sprawdzanie plików..."));
    choice.ShowCaption = SetThreadCaption;
    const bool pointMode = form.RadioButtonPoint->isChecked();
    const bool repeating = form.CheckBoxRepeating->isChecked();
    QString searched = folder;
    QStringList files;
    TCandidates candidates;
    T100PointerArray params{};
    params[0] = &searched;
    params[1] = &files;
    params[2] = &candidates.list;
    params[3] = &choice;
    bool ended = false;
    {
        const TKeptValue<bool> inPlace(ImageConverterSettings.LoadViaTempCopy, false);
        ended = RunInThread(FindRastersWorker, &params, QString(), FindRastersBreak);
    }
    if (!ended) {
        ShowCadPrompt(title, TranslateMsg(QStringLiteral("Aborted"), QStringLiteral("Przerwano")) + u'.');
        return;
    }
    if (candidates.list.isEmpty()) {
        ShowCadPrompt(title, TranslateMsg(QStringLiteral("msg111"), QStringLiteral("Nie znaleziono żadnych rastrów.")));
        return;
    }

    const QString prompt =
        QStringLiteral(" ") + (pointMode ? TranslateMsg(QStringLiteral("ClickPointDesign"), QStringLiteral("Wskaż punkt na rysunku:"))
                          : TranslateMsg(QStringLiteral("msg44"), QStringLiteral("Wskaż prostokąt:")));
    do {
        double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0, Z = 0;
        if (pointMode ? GetCadPoint(prompt, X1, Y1, Z) < 1 : GetCadRect(prompt, X1, Y1, X2, Y2) < 1)
            break;
        const TRect2D rect = MakeRect2D(X1, Y1, X2, Y2);
        int attached = 0;
        for (qsizetype i = 0; i < candidates.list.size();) {
            PRas ras = candidates.list[i];
            const bool found = (pointMode ? UnderPoint(*ras, X1, Y1) : InsideRect(*ras, rect)) &&
                               !host_.GetRasterFromRasLstByFilePath(ras->FilePath);
            // A raster the CAD refused stays a candidate and is not counted.
            if (found && CadAttachRaster(ras, {.writeWorldFile = CalState().AutoSaveGeoRef}) == crDone) {
                candidates.list.removeAt(i);
                FreeRas(ras);
                ++attached;
            } else {
                ++i;
            }
        }
        if (attached == 0) {
            ShowCadPrompt(title, TranslateMsg(QStringLiteral("msg110"),
                                              QStringLiteral("Nie znaleziono żadnych rastrów w tym miejscu.")));
        } else {
            host_.UpdateRasterList();
            ShowCadPrompt(title, FilledMessage(TranslateMsg(QStringLiteral("msg109"), QStringLiteral("Znaleziono i wstawiono %s rastrów.")),
                                               {QString::number(attached)}));
        }
    } while (repeating);
    if (repeating)
        ShowCadPrompt(QString(), QString());
}
