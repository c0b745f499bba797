// One batch or DDE line through the command interpreter, on a host that only takes note.
#include "fuzz/FuzzSupport.h"
#include "mainwindow/batch/language/SheetsmithBatch.h"
#include "platform/os/TextCodec.h"

namespace {

class QuietHost final : public TBatchHost {
public:
    TBatchFlags& Flags() override { return flags; }
    int CadType() const override { return 0; }
    bool MainWindowVisible() const override { return true; }
    bool HasSourceRaster() const override { return true; }
    bool SourceBitmapLoaded() const override { return true; }
    bool HasDestinationRaster() const override { return true; }
    bool DestinationBitmapLoaded() const override { return true; }
    bool LoadSourceRaster(const QString&, double, double, double, double, bool) override { return true; }
    bool PutCpRow(double, double, double, double) override { return true; }
    void ClearCpTable() override {}
    void ShowCalibrationTable() override {}
    bool LoadCpFromFile(const QString&) override { return true; }
    QString Calibrate(int) override { return {}; }
    bool AttachRaster(bool) override { return true; }
    bool SaveWorldFile(bool) override { return true; }
    void SelectCalMethod(TCalMethod) override {}
    void SetHausbrandt(bool) override {}
    void CloseMainWindow() override {}
    void ShowBatchError(const QString&, const QString&) override {}
    TBatchFlags flags;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QuietHost host;
    ExecuteBatchCommand(host, os::DecodeText(fuzz::Bytes(data, size)));
    return 0;
}
