#include "mainwindow/edit/OutsideEditor.h"

#include "core/MessageText.h"
#include "core/MyUtls.h"
#include "core/VTimgcvt.h"
#include "core/vtDebug.h"
#include "core/widgets/VtLang.h"
#include "mainwindow/raster/RegionEffect.h"
#include "platform/os/Clock.h"
#include "platform/os/LogCaught.h"
#include "platform/os/ProcessRunner.h"
#include "platform/ui/DialogService.h"

#include <QFile>
#include <QFileInfo>

QStringList OutsideEditorCommand(int kind, const QString& path, const QString& file)
{
    switch (kind) {
    case 1: return {QStringLiteral("xdg-open"), file};
    case 2: return {path, file};
    default: return {QStringLiteral("kolourpaint"), file};
    }
}

namespace {

uint32_t Le32(const QByteArray& b, int at)
{
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}

// The file, once its size stayed the same for 200 ms (5 s at most) and it reads as a whole image.
bool ReadReply(const QString& file, Bitmap& reply)
{
    os::Clock& clock = os::CurrentClock();
    const int64_t start = clock.TickMs();
    int64_t size = -1, steadySince = start;
    while (clock.TickMs() - start <= 5000) {
        const int64_t now = FileSizeByName(file);
        if (now != size) {
            size = now;
            steadySince = clock.TickMs();
        } else if (size > 0 && clock.TickMs() - steadySince >= 200) {
            TIMG_FILE_INFO info;
            Bitmap loaded;
            if (BmpFileComplete(file) && LoadImageFile(loaded, file, info) == 0 && !loaded.IsNull()) {
                reply = std::move(loaded);
                return true;
            }
            return false;
        }
        clock.SleepMs(50);
    }
    return false;
}

// The reply in the fragment's depth.
Bitmap InDepthOf(const Bitmap& fragment, Bitmap reply)
{
    if (reply.Bits() == fragment.Bits())
        return reply;
    Bitmap out(reply.Width(), reply.Height(), fragment.Bits());
    if (out.IsNull())
        return out;
    for (int i = 0; i < fragment.PaletteSize() && i < out.PaletteSize(); ++i)
        out.SetPaletteColor(i, fragment.PaletteColor(i));
    if (fragment.Bits() == 1) {
        const uint32_t white = out.ValueForColor(qRgb(255, 255, 255)), black = out.ValueForColor(qRgb(0, 0, 0));
        for (int y = 0; y < reply.Height(); ++y)
            for (int x = 0; x < reply.Width(); ++x)
                out.SetPixel(x, y, (reply.PixelColor(x, y) & 0xFFFFFF) == 0xFFFFFF ? white : black);
        return out;
    }
    const QRect all(0, 0, reply.Width(), reply.Height());
    out.StretchCopy(reply, all, all);
    return out;
}

int EditInEditor(Bitmap& fragment, int kind, const QString& path, const QString& file)
{
    if (SaveImageFile(fragment, file, TIMG_FILE_INFO{}) != 0)
        return edit::Error;
    const QStringList command = OutsideEditorCommand(kind, path, file);
    if (!os::StartDetached(command.first(), command.mid(1), QString(), true)) {
        DebugLog(QStringLiteral("outside editor not started: %1").arg(command.first()));
        ui::MessageDlg(FilledMessage(TranslateMsg(QStringLiteral("msg102a"), QStringLiteral("Nie mogę uruchomić edytora %s.")),
                                     {command.first()}),
                       ui::MsgDlgType::Warning, ui::mbOK);
        return edit::NotDone;
    }
    const QString wait = TranslateMsg(QStringLiteral("msg102"),
                                      QStringLiteral("Raster został otwarty w zewnętrznym edytorze.#13Po zakończeniu edycji "
                                                     "zamknij edytor i zapisz zmiany.#13Następnie kliknij OK."));
    Bitmap reply;
    for (;;) {
        const int answer = ui::MessageDlg(wait, ui::MsgDlgType::Information, ui::mbOK | ui::mbCancel | ui::mbAbort);
        if (answer == ui::mrAbort)
            return edit::Stop;
        if (answer != ui::mrOk)
            return edit::NotDone;
        if (ReadReply(file, reply))
            break;
    }
    if (reply.Width() != fragment.Width() || reply.Height() != fragment.Height()) {
        const QString fit = TranslateMsg(QStringLiteral("msg103"),
                                         QStringLiteral("Fragment rastra ma po edycji inny rozmiar niż pierwotnie. Czy mam go "
                                                        "dopasować do edytowanego fragmentu?"));
        if (ui::MessageDlg(fit, ui::MsgDlgType::Information, ui::mbYes | ui::mbCancel) != ui::mrYes)
            return edit::Stop;
    }
    Bitmap taken = InDepthOf(fragment, std::move(reply));
    if (taken.IsNull())
        return edit::Error;
    fragment = std::move(taken);
    return edit::Done;
}

} // namespace

bool BmpFileComplete(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(54);
    if (head.size() < 34 || head[0] != 'B' || head[1] != 'M')
        return true; // not a BMP: the reader decides
    const int64_t offset = Le32(head, 10);
    const int64_t width = int32_t(Le32(head, 18)), height = int32_t(Le32(head, 22));
    const int bits = uint8_t(head[28]) | uint8_t(head[29]) << 8;
    const uint32_t compression = Le32(head, 30);
    if (compression != 0 && compression != 3)
        return true;
    const int64_t pitch = (std::abs(width) * bits + 31) / 32 * 4;
    return f.size() >= offset + pitch * std::abs(height);
}

int EditFragmentOutside(Bitmap& fragment, int kind, const QString& path)
{
    const QString file = UniqueTempFileName() + QStringLiteral(".bmp");
    int result = edit::Error;
    try {
        result = EditInEditor(fragment, kind, path, file);
    } catch (...) {
        LogCaught("EditFragmentOutside");
        result = edit::Error;
    }
    QFile::remove(file);
    return result;
}
