// sheetsmith-screenshots <folder>: the main window beside the simulated CAD (an AutoCAD of the simulator,
// in this process, with the example scan attached in its drawing), pictured as a person sees it: both
// layouts, the calibration page in the compact layout and with the scan and its control points, the
// calibration report, and the CAD link's four windows. Writes one PNG a picture and answers 1 when any
// picture could not be made, a page of the main window in either layout shows a cut text or a glyph
// under 16 pixels, or a link window shows a cut text or texts over each other.
#include "LinkWindowPictures.h"
#include "../FaceCheck.h"
#include "cadlink/CadBackend.h"
#include "cadlink/backend/CadLinkBackend.h"
#include "cadsim/Simulator.h"
#include "cadsim/model/Profile.h"
#include "core/widgets/txtreport.h"
#include "mainwindow/ZevEdu.h"
#include "platform/os/TextCodec.h"
#include "platform/ui/DialogService.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

namespace {

const QString kExamples = QStringLiteral(SHEETSMITH_SOURCE_DIR "/examples");

// Nobody answers: every box takes its safe answer, modal windows that end by themselves run.
class Unattended final : public ui::DialogPolicy {
public:
    ui::DialogAnswer Run(const ui::DialogRequest& request) override
    {
        std::fprintf(stderr, "box: %s\n", qPrintable(request.text.left(200)));
        return batch_.Run(request);
    }

private:
    ui::BatchPolicy batch_;
};

bool Save(QWidget* window, const QString& file)
{
    window->raise();
    QApplication::processEvents();
    const QPixmap picture = window->grab();
    if (picture.isNull() || !picture.save(file, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return false;
    }
    std::printf("%s %dx%d\n", qPrintable(QDir::current().relativeFilePath(file)), picture.width(), picture.height());
    return true;
}

// Settles the window: pending layouts and queued calls run.
void Settle()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sheetsmith"));
    if (argc < 2) {
        std::fprintf(stderr, "usage: sheetsmith-screenshots <folder>\n");
        return 2;
    }
    const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(out);

    // The program's settings, the link's machine and shared files, in a folder of their own.
    QTemporaryDir home;
    qputenv("SHEETSMITH_LOCAL_APPDATA_DIR", home.filePath(QStringLiteral("data")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("SHEETSMITH_MACHINE_DIR", home.filePath(QStringLiteral("machine")).toLocal8Bit());
    qputenv("SHEETSMITH_COMMON_FILES_DIR", home.filePath(QStringLiteral("common")).toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home.path()));
    // The calibration's report and the link's exchange files too, not the user's temporary folder.
    QDir().mkpath(home.filePath(QStringLiteral("tmp")));
    qputenv("TMPDIR", home.filePath(QStringLiteral("tmp")).toLocal8Bit());
    const QString scan = home.filePath(QStringLiteral("scan.png"));
    QFile::copy(kExamples + QStringLiteral("/scan.png"), scan);

    QString why;
    std::optional<cadsim::Profile> profile = cadsim::FindProfile(QStringLiteral("ACAD"), QStringLiteral("autocad"), &why);
    if (!profile) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    cadsim::Simulator sim(*profile);
    // The example drawing, its scan the copy.
    QString drawing;
    if (!os::ReadTextFile(kExamples + QStringLiteral("/drawing.cadsim"), drawing)) {
        std::fprintf(stderr, "cannot read the example drawing\n");
        return 1;
    }
    if (!sim.RunScript(drawing.replace(QStringLiteral("examples/scan.png"), scan), &why)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    sim.Start(home.filePath(QStringLiteral("install")));
    Unattended nobody;
    ui::SetDialogPolicy(&nobody);
    SetCadBackend(std::make_unique<CadLinkBackend>());

    bool ok = true;
    {
        TZevEdu window({QStringLiteral("ACAD")});
        window.FormShow();
        window.move(40, 40);
        window.show();
        Settle();
        auto* pages = window.Find<QTabWidget>(QStringLiteral("PageControl1"));
        // Each page in the layout shown: nothing cut, every glyph drawn at least 16 pixels; the pictures of
        // the README saved.
        const auto look = [&](const char* page, const char* layout, const char* picture) {
            pages->setCurrentWidget(window.Find<QWidget>(QLatin1String(page)));
            Settle();
            const QStringList faults = face::Faults(&window) + face::Glyphs(&window);
            for (const QString& f : faults)
                std::fprintf(stderr, "%s, the %s layout: %s\n", page, layout, qPrintable(f));
            ok &= faults.isEmpty();
            if (picture)
                ok &= Save(&window, out + u'/' + QLatin1String(picture) + QStringLiteral(".png"));
        };
        look("TabSheet2", "compact", "calibration-compact");
        look("TabSheet1", "compact", nullptr);
        look("TabSheet3", "compact", "main-compact");
        window.ToolButton1Click();
        look("TabSheet2", "detailed", nullptr);
        look("TabSheet1", "detailed", nullptr);
        look("TabSheet3", "detailed", "main-detailed");

        // The drawing's scan picked as the calibration's source, one drawing unit a pixel, with the
        // example's points.
        sim.RunScriptLine(QStringLiteral("pick 2A0"));
        window.Rasters().MenuLoadExistingRasterClick();
        const PRas source = window.SourceRaster();
        if (!source || source->Width != 640 || source->Height != 480 || source->dimy != 640 || source->dimx != 480) {
            std::fprintf(stderr, "the drawing's scan does not lie one drawing unit a pixel\n");
            ok = false;
        }
        ok &= window.Batch().LoadCpFromFile(kExamples + QStringLiteral("/scan.kal"));
        window.ShowCalibrationTable();
        look("TabSheet2", "detailed", "calibration");

        window.CalPage().Raport1Click();
        Settle();
        TtxtreportF* report = window.findChild<TtxtreportF*>();
        if (!report)
            std::fprintf(stderr, "no report window\n");
        ok &= report && Save(report, out + QStringLiteral("/report.png"));
    }
    ok &= SaveLinkWindowPictures([&](QWidget* window, const QString& name) { return Save(window, out + u'/' + name + QStringLiteral(".png")); });
    SetCadBackend(nullptr);
    ui::SetDialogPolicy(nullptr);
    return ok ? 0 : 1;
}
