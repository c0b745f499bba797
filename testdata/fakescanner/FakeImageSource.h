// A scripted image source for tests: its devices (or a listing failure), and per scan one scripted page
// (an image of a size, depth and resolution), a cancel or a failure. It records the requests.
#pragma once

#include "core/Bitmap.h"
#include "core/VTimgcvt.h"
#include "platform/os/ImageSource.h"

#include <QFile>

#include <deque>

// Making one installs it through os::SetImageSource and destroying it puts the earlier source
// back, so nested fakes must go in the reverse order of their making. A scan records its request,
// takes the front page of the queue and, for a Done page, draws it and saves it to the request's
// output file, so the caller has a real image to read.
class FakeImageSource : public os::ImageSource {
public:
    struct Page {
        os::ScanResult::Outcome outcome = os::ScanResult::Outcome::Done;
        int width = 60, height = 40, bits = 24;
        double dpi = 300;
        QString error = QStringLiteral("the scanner jammed");
    };

    QStringList devices{QStringLiteral("fake:flatbed")};
    QString listError; // non-empty: listing fails with it
    QStringList modes{QStringLiteral("Color"), QStringLiteral("Gray")};
    std::deque<Page> pages;
    QList<os::ScanRequest> requests;

    FakeImageSource() : previous_(os::SetImageSource(this)) {}
    ~FakeImageSource() override { os::SetImageSource(previous_); }
    FakeImageSource(const FakeImageSource&) = delete;
    FakeImageSource& operator=(const FakeImageSource&) = delete;

    bool ListDevices(QStringList& found, QString& error) override
    {
        error = listError;
        found = devices;
        return listError.isEmpty();
    }
    QStringList Modes(const QString&) override { return modes; }
    os::ScanResult Scan(const os::ScanRequest& request, const std::function<bool()>&) override
    {
        requests << request;
        os::ScanResult result;
        // An empty queue gives the default page: Done, 60 x 40 pixels, 24 bits, 300 dpi. The page
        // is copied because pop_front destroys the queued one.
        const Page page = pages.empty() ? Page{} : pages.front();
        if (!pages.empty())
            pages.pop_front();
        result.outcome = page.outcome;
        // Set for a Done page too, so the outcome tells success, not an empty error.
        result.error = page.error;
        if (page.outcome != os::ScanResult::Outcome::Done)
            return result;
        Bitmap b(page.width, page.height, page.bits);
        b.FillRect(QRect(0, 0, page.width, page.height), b.ValueForColor(qRgb(255, 255, 255)));
        // The mark fills only the top left, 30 x 10 pixels of the default page, so a flipped or
        // turned copy can be told apart.
        b.FillRect(QRect(0, 0, page.width / 2, page.height / 4), b.ValueForColor(qRgb(200, 0, 0)));
        TIMG_FILE_INFO info;
        info.Xdpi = info.Ydpi = page.dpi;
        info.Compression = 1;
        QFile::remove(request.outputFile);
        if (SaveImageFile(b, request.outputFile, info) != 0) {
            result.outcome = os::ScanResult::Outcome::Failed;
            result.error = QStringLiteral("the fake could not write its page");
        }
        return result;
    }

private:
    os::ImageSource* previous_;
};
