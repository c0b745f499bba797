#include "calibration/run/CalNewRasterRun.h"

#include "calibration/run/CalThread.h"
#include "core/MessageText.h"
#include "core/ThreadStart.h"
#include "core/TiffBandWriter.h"
#include "core/VTimgcvt.h"
#include "core/widgets/VtLang.h"
#include "core/vtDebug.h"
#include "platform/os/Clock.h"
#include "platform/os/SafeSave.h"
#include "platform/ui/DialogService.h"

#include <QDir>
#include <QFileInfo>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace {

// Paths name one file when they agree after cleaning; names differing in case are other files here.
bool SamePath(const QString& a, const QString& b)
{
    return !a.isEmpty() && !b.isEmpty() && QDir::cleanPath(a) == QDir::cleanPath(b);
}

// The new raster's record while the run builds it; freed unless handed over.
struct WorkRecord {
    PRas ras = new TRas;
    ~WorkRecord() { FreeRas(ras); }
};

// The new-pixel to source-pixel set: new column and row of each project point, source pixel.
TFitPointArray NewPixelPoints(const TNewRasterRun& run, const TRas& work, int& count)
{
    TFitPointArray points{};
    count = 0;
    for (const TNewRasterPoint& p : run.Points) {
        if (count == MaxFitPoints)
            break;
        TFitPoint& f = points[static_cast<size_t>(++count)];
        WorldToPixel(work, p.ProjectX, p.ProjectY, f.RasterX, f.RasterY);
        f.MapX = p.RasterX * run.AnisotropyFactor;
        f.MapY = p.RasterY;
    }
    return points;
}

// Whether a 1-bit image with these corners is inverted before it is saved: the monochrome polarity for the
// platform and file type.
bool FlipsPolarity(const Bitmap& corners, const QString& name, int cadType)
{
    const bool microStationBmp = (cadType == 1 || cadType == 2) && QFileInfo(name).suffix().compare("BMP", Qt::CaseInsensitive) == 0;
    return microStationBmp == HasWhiteCorners(corners);
}

// The new raster's file options: the converter's defaults for the depth or the source's coding.
TIMG_FILE_INFO NewFileInfo(const TNewRasterRun& run, const TRas& source)
{
    TIMG_FILE_INFO info;
    if (run.UseDefaultImageSetup) {
        SetDefaultImageInfo(*source.Image0, info);
    } else {
        info.Compression = source.fileinfo.Compression;
        info.JPEGQuality = source.fileinfo.JPEGQuality;
    }
    info.Xdpi = source.fileinfo.Xdpi;
    info.Ydpi = source.fileinfo.Ydpi;
    return info;
}

// Whether a file named before the resampling is written while it runs: a TIFF that the band writer makes as
// the converter would.
bool WrittenWhileResampling(const QString& name, int bits, const TIMG_FILE_INFO& info)
{
    const QString suffix = QFileInfo(name).suffix();
    return !name.isEmpty() && name != QStringLiteral("#nul")
           && (suffix.compare("tif", Qt::CaseInsensitive) == 0 || suffix.compare("tiff", Qt::CaseInsensitive) == 0)
           && TTiffBandWriter::Writes(bits, info.Compression);
}

// Hands rows [first, end) of the new image to `take` on a thread of its own as the resampling finishes them,
// in order, so that the resampling never waits for the disk (on the caller's thread when no thread can be
// started). Finish() waits until every row told done was taken.
class TRowsBehind {
public:
    explicit TRowsBehind(std::function<void(int first, int end)> take) : take_(std::move(take))
    {
        try {
            thread_ = StartThread([this] { Run(); });
        } catch (const std::exception&) {
            // no thread: the rows are taken as they are told done
        }
    }
    ~TRowsBehind() { Finish(); }
    TRowsBehind(const TRowsBehind&) = delete;
    TRowsBehind& operator=(const TRowsBehind&) = delete;

    // The rows down to `last` are final.
    void Done(int last)
    {
        if (!thread_.joinable()) {
            if (last + 1 > taken_)
                take_(std::exchange(taken_, last + 1), last + 1);
            return;
        }
        const std::lock_guard lock(mutex_);
        ready_ = std::max(ready_, last + 1);
        changed_.notify_one();
    }
    void Finish()
    {
        if (!thread_.joinable())
            return;
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
            changed_.notify_one();
        }
        thread_.join();
    }

private:
    void Run()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return stop_ || ready_ > taken_; });
            if (ready_ == taken_)
                return;
            const int end = ready_;
            lock.unlock();
            take_(taken_, end);
            lock.lock();
            taken_ = end;
        }
    }

    const std::function<void(int, int)> take_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int ready_ = 0, taken_ = 0;
    bool stop_ = false;
    std::thread thread_;
};

TResampleResult Resample(const TNewRasterRun& run, TCalProgress& progress, TCalJob& job, int height)
{
    progress.max = height;
    job.StartTick = os::CurrentClock().TickMs();
    progress.SetJob(&job);
    const TResampleResult result = progress.Run(run.BatchMode);
    progress.SetJob(nullptr);
    return result;
}

// Whether a 1-bit image is inverted before it is saved under `name`, from its corners as the resampling will
// make them; false for other depths. Empty when the corners cannot be made.
std::optional<bool> FlipsNewImage(const TNewRasterRun& run, TNewRasterServices& services, const TCalJob& job,
                                  int width, int height, const QString& name)
{
    if (job.Source->Bits() != 1 || !run.autoinvras)
        return false;
    const Bitmap corners = ResampledCorners(*job.Source, width, height, job.Params);
    if (corners.IsNull())
        return std::nullopt;
    return FlipsPolarity(corners, name, services.CadType());
}

void CloseSourceRaster(TNewRasterRun& run, TNewRasterServices& services)
{
    if (run.DestinationRaster == run.SourceRaster)
        run.DestinationRaster = nullptr;
    RemoveRasterFromList(run.SourceRaster, services);
    services.ShowNoSource();
}

// Nothing that the new file replaces stays listed or attached.
void ReleaseRastersOf(const QString& name, TNewRasterRun& run, TNewRasterServices& services)
{
    if (run.SourceRaster && SamePath(run.SourceRaster->FilePath, name))
        CloseSourceRaster(run, services);
    if (PRas& dst = run.DestinationRaster) {
        const int index = services.RasterList().indexOf(dst);
        // A destination that became the source of this run keeps its record and image.
        if (dst == run.SourceRaster)
            dst = nullptr;
        else if (SamePath(dst->FilePath, name))
            RemoveRasterFromList(dst, services);
        else if (index < 0)
            services.ReleaseRaster(dst);
        else
            dst->Image0.reset();
        dst = nullptr;
    }
    QList<PRas>& list = services.RasterList();
    for (int i = int(list.size()) - 1; i >= 0; --i)
        if (i < list.size() && list[i] && SamePath(list[i]->FilePath, name)) {
            PRas ras = list[i];
            RemoveRasterFromList(ras, services);
        }
}

TNewRasterResult Failure(const QString& key, const QString& defaultText)
{
    return {TNewRasterStatus::Failed, TranslateMsg(key, defaultText)};
}

TNewRasterResult ResampleFailure()
{
    return Failure(QStringLiteral("msgResampleFailed"), QStringLiteral("Nie udało się przepróbkować rastra."));
}

const QString kNotSaved = QStringLiteral("Nie mogę nadpisać rastra, spróbuj podać inną nazwę pliku.");

// Why the raster could not be saved under the name: its folder does not exist, or the file itself.
QString NotSavedText(const QString& name)
{
    const QFileInfo file(name);
    if (!file.dir().exists())
        return FilledMessage(TranslateMsg(QStringLiteral("msgNoRasterFolder"),
                            QStringLiteral("Nie mogę zapisać rastra, ponieważ folder %s nie istnieje. Podaj nazwę pliku "
                                           "w istniejącym folderze.")), {QDir::toNativeSeparators(file.absolutePath())});
    return TranslateMsg(QStringLiteral("msg23"), kNotSaved);
}

// The new raster saved under `name` (or "#nul") becomes the destination, with its image when it is kept.
TNewRasterResult HandOver(TNewRasterRun& run, TNewRasterServices& services, WorkRecord& work, const QString& name,
                          std::unique_ptr<Bitmap> image)
{
    PRas dst = work.ras;
    work.ras = nullptr;
    dst->Image0 = std::move(image);
    dst->Image1.reset();
    dst->uFile.clear();
    if (name != QStringLiteral("#nul")) {
        run.LastOutputPath = name;
        dst->FilePath = name;
    }
    dst->SavedFilePath = name;
    dst->enabled = true;
    dst->transparent = false;
    dst->color = 0;
    run.DestinationRaster = dst;
    services.SetDstRas(dst);
    // A raster the drawing did not take stays out of the list, and the drawing is not read again: after a CAD
    // that ended inside the attach (told by the attach), that would tell a second time that no CAD runs.
    if (run.SendToCad && services.AttachRaster(dst)) {
        services.RasterList().append(dst);
        services.UpdateRasterList();
    }
    if (!run.BatchMode)
        services.WriteReport(dst);
    return {TNewRasterStatus::Saved, {}};
}

// The new image made band by band into `band` and written to run.OutputPath as it is made; the destination
// keeps no image. A file that cannot be written whole fails the run and leaves the old one as it was.
TNewRasterResult MakeInBands(TNewRasterRun& run, TNewRasterServices& services, TCalProgress& progress,
                             WorkRecord& work, TCalJob& job, Bitmap& band)
{
    const QString name = run.OutputPath;
    run.OutputPath.clear();
    const int height = work.ras->Height;
    const std::optional<bool> flip = FlipsNewImage(run, services, job, band.Width(), height, name);
    if (!flip)
        return ResampleFailure();
    TTiffBandWriter writer;
    bool writeFailed = false;
    job.Target = &band;
    job.Height = height;
    job.BandSink = [&](Bitmap& rows, int count) {
        if (*flip)
            rows.InvertRect(QRect(0, 0, rows.Width(), count));
        writeFailed = !writer.Write(rows, 0, count);
        return !writeFailed;
    };
    TResampleResult result = TResampleResult::Failed;
    const int saved = SaveWithWorldFile(name, *work.ras, [&](const QString& file) {
        QString error;
        const bool written = os::SaveThroughTempFile(
            file,
            [&](const QString& temp) {
                if (!writer.Open(temp, band, height, work.ras->fileinfo)) {
                    writeFailed = true;
                    return false;
                }
                result = Resample(run, progress, job, height);
                if (!writer.Close() && result == TResampleResult::Done)
                    writeFailed = true;
                return result == TResampleResult::Done && !writeFailed;
            },
            &error);
        if (!written)
            DebugLog(QStringLiteral("The calibrated raster could not be written to %1: %2").arg(file, error));
        return written ? imgcvt::Done : imgcvt::TiffWriterFailed;
    });
    if (result == TResampleResult::Cancelled)
        return {TNewRasterStatus::Cancelled, {}};
    if (saved != imgcvt::Done && !writeFailed && result != TResampleResult::Done)
        return ResampleFailure();
    if (saved != imgcvt::Done)
        return {TNewRasterStatus::Failed, NotSavedText(name)};
    ReleaseRastersOf(name, run, services);
    return HandOver(run, services, work, name, nullptr);
}

// The resampling into the whole new image behind the caller's window. A file named before it is written on
// the strip path as the rows are done (a band's rows are final when its progress comes), polarity and all,
// on a thread of its own, so that neither the save waits for the end nor the resampling for the disk;
// `saved` tells whether that file replaced the old one. When it did not, the ordinary save of the image
// follows.
TResampleResult ResampleAndWrite(TNewRasterRun& run, TNewRasterServices& services, TCalProgress& progress,
                                 WorkRecord& work, TCalJob& job, Bitmap& image, bool& saved)
{
    saved = false;
    const QString name = run.OutputPath;
    const int height = image.Height();
    if (!WrittenWhileResampling(name, image.Bits(), work.ras->fileinfo) || UsesBlockPath(job.Params, *job.Source))
        return Resample(run, progress, job, height);
    const std::optional<bool> flip = FlipsNewImage(run, services, job, image.Width(), height, name);
    if (!flip)
        return Resample(run, progress, job, height);
    TTiffBandWriter writer;
    bool writing = false;
    const auto writeRows = [&](int first, int end) {
        if (*flip)
            image.InvertRect(QRect(0, first, image.Width(), end - first));
        if (writing)
            writing = writer.Write(image, first, end - first);
    };
    std::optional<TResampleResult> result;
    saved = SaveWithWorldFile(name, *work.ras, [&](const QString& file) {
        const bool ok = os::SaveThroughTempFile(file, [&](const QString& temp) {
            writing = writer.Open(temp, image, height, work.ras->fileinfo);
            TRowsBehind behind(writeRows);
            job.RowsDone = [&](int last) { behind.Done(last); };
            // Unhooked on every way out, before the rows' thread ends.
            const struct Unhook {
                TCalJob& job;
                ~Unhook() { job.RowsDone = nullptr; }
            } unhook{job};
            result = Resample(run, progress, job, height);
            if (*result == TResampleResult::Done)
                behind.Done(height - 1);
            behind.Finish();
            return writer.Close() && writing && *result == TResampleResult::Done;
        });
        return ok ? imgcvt::Done : imgcvt::TiffWriterFailed;
    }) == imgcvt::Done;
    if (!result) // no temporary file beside the target: the ordinary save tells why
        result = Resample(run, progress, job, height);
    return *result;
}

} // namespace

void RemoveRasterFromList(PRas& Ras, TNewRasterServices& services)
{
    if (!Ras)
        return;
    services.DetachRaster(Ras);
    services.ReleaseRaster(Ras);
}

TNewRasterResult MakeNewRaster(TNewRasterRun& run, TNewRasterServices& services, TCalProgress& progress)
{
    PRas source = run.SourceRaster;
    if (!source || !source->Image0 || source->Image0->IsNull() || run.PixelSize <= 0)
        return {};
    const int bits = source->Image0->Bits();

    // The record, its placement and size, its image. The source record and image keep
    // their geometry: the kernel reads rows by their pitch, so no widening of the source is needed.
    WorkRecord work;
    if (!NewRasterGeometry(run.Rotation, run.PixelSize, run.CornerImages, *work.ras)
        || !SizeNewImage(*work.ras, bits, run.PixelSize))
        return Failure(QStringLiteral("msgRasterTooLarge"),
                       QStringLiteral("Nowy raster byłby zbyt duży: jego liczba kolumn lub wierszy przekracza "
                                      "dopuszczalny zakres. Zwiększ rozmiar piksela."));
    work.ras->fileinfo = NewFileInfo(run, *source);
    const bool banded = !run.KeepNewImage
                        && WrittenWhileResampling(run.OverwriteSource ? source->FilePath : run.OutputPath, bits,
                                                  work.ras->fileinfo);
    const int width = work.ras->Width, height = work.ras->Height;
    const int rows = banded ? std::min(height, ResampleBandRows(width, bits)) : height;
    Bitmap image; // the new image, or the band it is made in
    if (width > 0 && height > 0)
        image = AllocateNewImage(width, rows, *source->Image0,
                                 {[&] {
                                      if (run.DestinationRaster && run.DestinationRaster != source)
                                          services.UnloadRasterResources(run.DestinationRaster);
                                  },
                                  [&] { services.UnloadAllRasterResources(); }});
    if (image.IsNull() || !source->Image0) // the source's own image may have gone with the others
        return Failure(QStringLiteral("memfull"), QStringLiteral("Zabrakło pamięci"));

    Bitmap& sourceImage = *source->Image0; // kept until the resampling has ended

    // Polarity for the resampling (the kernel reads a dark-cornered scan inverted; the source stays as it
    // is), the output path, the fit.
    const bool inverted = run.autoinvras && bits == 1 && !HasWhiteCorners(sourceImage);
    if (run.OverwriteSource)
        run.OutputPath = source->FilePath;
    TCalJob job;
    job.Source = &sourceImage;
    job.Target = &image;
    job.Params.UseHausbrandt = run.UseHausbrandt;
    job.Params.Plausible = run.Plausible;
    job.Params.EnableFastC = run.EnableFastC;
    job.Params.InvertSource = inverted;
    int count = 0;
    const TFitPointArray points = NewPixelPoints(run, *work.ras, count);
    if (!FitNewToSource(run.CalMethod, run.AnisotropyFactor, points, count, job.Params)) {
        DebugLog(QStringLiteral("The new-pixel fit failed for method %1").arg(run.CalMethod));
        return {};
    }
    if (banded)
        return MakeInBands(run, services, progress, work, job, image);

    bool saved = false;
    const TResampleResult result = ResampleAndWrite(run, services, progress, work, job, image, saved);
    if (result == TResampleResult::Cancelled)
        return {TNewRasterStatus::Cancelled, {}};
    if (result != TResampleResult::Done)
        return ResampleFailure();
    if (saved) {
        const QString name = run.OutputPath;
        run.OutputPath.clear();
        ReleaseRastersOf(name, run, services);
        return HandOver(run, services, work, name, std::make_unique<Bitmap>(std::move(image)));
    }

    // The file, chosen until it is saved.
    QString proposed = !run.LastOutputPath.isEmpty() ? run.LastOutputPath : source->FilePath;
    if (!run.OutputPath.isEmpty())
        proposed = run.OutputPath;
    QString name;
    for (;;) {
        if (run.OutputPath.isEmpty()) {
            if (run.BatchMode || ui::NoPersonAnswers()) // no person to choose a file
                return Failure(QStringLiteral("msg23"), kNotSaved);
            name = services.ChooseSaveName(image, proposed, work.ras->fileinfo);
            if (name.isEmpty()) {
                // Only a No asks for the name again: a box nobody answered would ask for ever.
                if (services.Ask(TranslateMsg(QStringLiteral("msg25"),
                                              QStringLiteral("Czy na pewno chcesz pominąć zapisanie rastra (jeżeli "
                                                             "tak, to skalibrowany raster zostanie utracony) ?")),
                                 ui::MsgDlgType::Warning, ui::mbYes | ui::mbNo) != ui::mrNo)
                    return {TNewRasterStatus::Cancelled, {}};
                continue;
            }
        } else {
            name = run.OutputPath;
        }
        run.OutputPath.clear();
        proposed = name;
        if (name == QStringLiteral("#nul")) {
            ReleaseRastersOf(name, run, services);
            break;
        }
        if (bits == 1 && run.autoinvras && FlipsPolarity(image, name, services.CadType()))
            InvertBitmap(image);
        PRas src = run.SourceRaster;
        const int saved = SaveNewImageWithWorldFile(image, name, work.ras->fileinfo, *work.ras,
                                                    [&] {
                                                        if (src)
                                                            services.UnloadRasterResources(src);
                                                    },
                                                    [&] { services.UnloadAllRasterResources(); });
        if (saved == 0) { // only now does the new file replace what the drawing and the list held
            ReleaseRastersOf(name, run, services);
            break;
        }
        if (run.BatchMode)
            return {TNewRasterStatus::Failed, NotSavedText(name)};
        services.Ask(NotSavedText(name), ui::MsgDlgType::Information, ui::mbOK);
    }

    return HandOver(run, services, work, name, std::make_unique<Bitmap>(std::move(image)));
}

TNewRasterStatus MoveSourceRaster(TNewRasterRun& run, TNewRasterServices& services)
{
    PRas source = run.SourceRaster;
    if (!source || run.PixelSize <= 0)
        return TNewRasterStatus::Failed;
    const int answer = services.Ask(TranslateMsg(QStringLiteral("msg14a"),
                                                 QStringLiteral("Operacja ta nie spowoduje utworzenia nowego rastra, "
                                                                "lecz przesunięcie, przeskalowanie i obrót rastra "
                                                                "źródłowego.#13Kontynuować?")),
                                    ui::MsgDlgType::Confirmation, ui::mbYes | ui::mbNo);
    if (answer != ui::mrYes)
        return TNewRasterStatus::Cancelled;
    TRas work;
    NewRasterGeometry(run.Rotation, run.PixelSize, run.CornerImages, work);
    source->Rotation = work.Rotation;
    source->dimx = work.dimx;
    source->dimy = work.dimy;
    source->x = work.x;
    source->y = work.y;
    services.DetachRaster(source);
    services.AttachRaster(source);
    services.WriteReport(source);
    return TNewRasterStatus::Saved;
}
