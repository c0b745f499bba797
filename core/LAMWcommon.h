// The internet connection test and the download of one file from a web address. Both are seams that
// tests replace; the real download goes through libcurl.
#pragma once

#include <QString>
#include <functional>

// Whether the machine has a network route to the outside (a non-loopback interface that is up and
// running). Tests replace the probe.
bool IsInternetConnected();
using ConnectionProbe = std::function<bool()>;
// Answers the previous probe; an empty probe restores the real one.
ConnectionProbe SetConnectionProbe(ConnectionProbe probe);

// Downloads the address into the destination file; true when the file was written. Never shows
// anything and never raises. The destination is replaced only by a complete download of at most
// maxBytes bytes: a longer answer is given up as soon as it passes the bound.
bool DownloadUrlToFile(const QString& url, const QString& destination, qint64 maxBytes);
using UrlDownloader = std::function<bool(const QString& url, const QString& destination, qint64 maxBytes)>;
// Answers the previous downloader; an empty one restores libcurl.
UrlDownloader SetUrlDownloader(UrlDownloader downloader);

// Opens a web or mail address with the system's handler (through RunProgram); false when nothing took
// it. Tests replace the opener.
bool OpenWebAddress(const QString& address);
using WebAddressOpener = std::function<bool(const QString& address)>;
// Answers the previous opener; an empty one restores the system's handler.
WebAddressOpener SetWebAddressOpener(WebAddressOpener opener);

struct CurlDownloadOptions {
    long connectTimeoutSeconds = 5;
    // A transfer slower than one byte per second for this long is given up.
    long stallTimeoutSeconds = 5;
    long totalTimeoutSeconds = 15;
    // An answer longer than this is given up as soon as it passes the bound.
    qint64 maxBytes = 64 * 1024;
};
// HTTP(S) GET with libcurl: http and https only (redirects too, at most 5), TLS 1.2 or later with the
// certificate and host name checked, status 200 required, at most options.maxBytes bytes.
bool CurlDownloadUrlToFile(const QString& url, const QString& destination, const CurlDownloadOptions& options = {});
