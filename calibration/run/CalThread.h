// The resampling of a calibration on a worker thread behind its progress window: the thread runs the
// kernel (CalResample.h) and reaches the window only through the dispatcher; the window's button
// cancels, and the window closes by itself when the thread has finished.
#pragma once

#include "calibration/CalResample.h"
#include "platform/ui/Component.h"

#include <QThread>

#include <atomic>
#include <cstdint>

class Bitmap;
class QLabel;
class QProgressBar;
class QPushButton;
class TCalProgress;

// One resampling: the images, a copy of the fit, and what the thread reports back. With a band sink the
// target is one band that the new image of `Height` rows is made in, band by band (RunResamplingInBands).
// RowsDone, when set, is called on the resampling's thread with each progress position of the strip path,
// all rows of the target down to it being done.
struct TCalJob {
    const Bitmap* Source = nullptr;
    Bitmap* Target = nullptr;
    TResampleBandSink BandSink;
    int Height = 0;
    std::function<void(int lastRow)> RowsDone;
    TResampleParams Params;
    int64_t StartTick = 0; // os::CurrentClock().TickMs() at the start
};

class TCalThread : public QThread {
    Q_OBJECT
public:
    TCalThread(TCalProgress* form, const TCalJob& job, const std::atomic<bool>& cancel);
    TResampleResult Result() const { return result_.load(); }

protected:
    void run() override;

private:
    TCalProgress* form_;
    const TCalJob& job_;
    const std::atomic<bool>& cancel_;
    std::atomic<TResampleResult> result_{TResampleResult::Failed};
};

class TCalProgress : public ui::Form {
    Q_OBJECT
public:
    explicit TCalProgress(QWidget* owner = nullptr);
    ~TCalProgress() override;

    int32_t max = 0; // the new image's height
    int32_t pos = 0; // the position shown
    std::atomic<int32_t> ProgressPosition{0};

    QLabel* Label1;
    QProgressBar* ProgressBar1;
    QPushButton* Button1;

    // The job must outlive the window's run.
    void SetJob(TCalJob* job) { job_ = job; }
    void SetProgress(int32_t p);
    // Shows the window (modally, or without modality in batch mode while the caller waits for the
    // thread), runs the job and answers how it ended.
    TResampleResult Run(bool batchMode);
    bool CancelRequested() const { return cancel_.load(); }
    // The button: cancels a running resampling and waits for the thread, then closes the window.
    void Button1Click();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    friend class TCalThread;
    void FormShow();
    void SyncProgress();
    void Finished(TResampleResult result);

    TCalJob* job_ = nullptr;
    std::atomic<bool> cancel_{false};
    TCalThread* thread_ = nullptr;
    bool ended_ = false;
};
