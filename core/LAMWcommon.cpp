/*
 * Tests for a network connection, downloads an address into a file within a size bound, and opens
 * addresses with the system's handler. Each job goes through a replaceable function: the public
 * call copies it under one shared mutex and runs the copy with the mutex free, and the setter
 * swaps it under the same mutex. The default downloader loads libcurl at its first use and streams
 * the answer into a temporary file, which may replace the destination only when size, transfer,
 * status and closing are all in order.
 */
#include "core/LAMWcommon.h"

#include "core/MyUtls.h"
#include "core/vtDebug.h"
#include "platform/os/SafeSave.h"

#include <QNetworkInterface>
#include <QUrl>
#include <curl/curl.h>
#include <cstdio>
#include <dlfcn.h>
#include <mutex>
#include <type_traits>

namespace {

const char kUserAgent[] =
    "Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 10.0; WOW64; Trident/7.0; .NET4.0C; .NET4.0E; .NET CLR 2.0.50727; "
    ".NET CLR 3.0.30729; .NET CLR 3.5.30729; Zoom 3.6.0)";

bool RealConnectionProbe()
{
    // Loopback alone does not count, nor does an interface without an address, so a machine with
    // only lo up gives false. Nothing is sent: true does not mean that a host answers.
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
        const auto flags = i.flags();
        if ((flags & QNetworkInterface::IsUp) && (flags & QNetworkInterface::IsRunning) &&
            !(flags & QNetworkInterface::IsLoopBack) && !i.addressEntries().isEmpty())
            return true;
    }
    return false;
}

std::mutex& SeamMutex()
{
    static std::mutex m;
    return m;
}

ConnectionProbe& Probe()
{
    // Built at the first call, so it is ready even for a setter used during static initialisation
    // elsewhere. Hold SeamMutex while using the reference.
    static ConnectionProbe probe = RealConnectionProbe;
    return probe;
}

bool CurlDownloader(const QString& url, const QString& destination, qint64 maxBytes)
{
    CurlDownloadOptions options;
    options.maxBytes = maxBytes;
    return CurlDownloadUrlToFile(url, destination, options);
}

UrlDownloader& Downloader()
{
    static UrlDownloader downloader = CurlDownloader;
    return downloader;
}

bool SystemOpener(const QString& address)
{
    return RunProgram(address, QString(), QString(), 1) > 32;
}

WebAddressOpener& Opener()
{
    static WebAddressOpener opener = SystemOpener;
    return opener;
}

// The file an answer goes to, and how much more of it may come.
struct DownloadSink {
    FILE* file = nullptr;
    qint64 room = 0;
    bool overflowed = false;
};

// A chunk that would pass the bound is dropped whole: with 65536 allowed and 60000 written, room
// is 5536, so a chunk of 16384 sets overflowed and none of it reaches the file. A short fwrite, as
// on a full disk, stops the transfer too but leaves overflowed false.
size_t WriteToFile(char* data, size_t size, size_t count, void* sink)
{
    auto* s = static_cast<DownloadSink*>(sink);
    const qint64 bytes = qint64(size) * qint64(count);
    if (bytes > s->room) {
        // A short count ends the transfer.
        s->overflowed = true;
        return 0;
    }
    s->room -= bytes;
    return std::fwrite(data, 1, size_t(bytes), s->file);
}

// The calls of libcurl used here. The library is opened at the first download, not linked: it and what it
// needs make a fifth of the libraries a start would otherwise load.
struct CurlApi {
    CURLcode (*globalInit)(long flags);
    CURL* (*init)();
    // This and getinfo must stay variadic, as in libcurl: calling a variadic function through a
    // fixed-argument pointer type is undefined.
    CURLcode (*setopt)(CURL* curl, CURLoption option, ...);
    CURLcode (*perform)(CURL* curl);
    CURLcode (*getinfo)(CURL* curl, CURLINFO info, ...);
    void (*cleanup)(CURL* curl);
    const char* (*strerror)(CURLcode code);
};

// libcurl opened and initialised once; null (and logged once) when it cannot be opened.
const CurlApi* Curl()
{
    // The lambda runs once even when threads race, and its result is kept: after a failure, later
    // calls answer null without trying again.
    static const CurlApi* api = [] () -> const CurlApi* {
        static CurlApi calls{};
        void* lib = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        const auto take = [lib](auto& call, const char* name) {
            call = reinterpret_cast<std::remove_reference_t<decltype(call)>>(::dlsym(lib, name));
            return call != nullptr;
        };
        if (!lib || !take(calls.globalInit, "curl_global_init") || !take(calls.init, "curl_easy_init") ||
            !take(calls.setopt, "curl_easy_setopt") || !take(calls.perform, "curl_easy_perform") ||
            !take(calls.getinfo, "curl_easy_getinfo") || !take(calls.cleanup, "curl_easy_cleanup") ||
            !take(calls.strerror, "curl_easy_strerror")) {
            DebugLog(QStringLiteral("libcurl cannot be opened: %1").arg(QString::fromLocal8Bit(::dlerror())));
            return nullptr;
        }
        calls.globalInit(CURL_GLOBAL_DEFAULT);
        return &calls;
    }();
    return api;
}

} // namespace

bool IsInternetConnected()
{
    // Running a copy outside the lock lets a probe call a setter itself, which would otherwise
    // lock the same non-recursive mutex twice.
    ConnectionProbe probe;
    {
        std::lock_guard lock(SeamMutex());
        probe = Probe();
    }
    return probe();
}

ConnectionProbe SetConnectionProbe(ConnectionProbe probe)
{
    std::lock_guard lock(SeamMutex());
    // The moved-from function has no defined content until the next line fills it, and the lock
    // hides that moment. An empty argument becomes the real probe, so callers need no test for
    // emptiness.
    ConnectionProbe old = std::move(Probe());
    Probe() = probe ? std::move(probe) : ConnectionProbe(RealConnectionProbe);
    return old;
}

bool DownloadUrlToFile(const QString& url, const QString& destination, qint64 maxBytes)
{
    UrlDownloader downloader;
    {
        std::lock_guard lock(SeamMutex());
        downloader = Downloader();
    }
    // A replaced downloader may throw; what derives from std::exception becomes a logged false
    // here.
    try {
        return downloader(url, destination, maxBytes);
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("Download of %1 failed: %2").arg(url, e.what()));
        return false;
    }
}

UrlDownloader SetUrlDownloader(UrlDownloader downloader)
{
    std::lock_guard lock(SeamMutex());
    UrlDownloader old = std::move(Downloader());
    Downloader() = downloader ? std::move(downloader) : UrlDownloader(CurlDownloader);
    return old;
}

bool OpenWebAddress(const QString& address)
{
    WebAddressOpener opener;
    {
        std::lock_guard lock(SeamMutex());
        opener = Opener();
    }
    return opener(address);
}

WebAddressOpener SetWebAddressOpener(WebAddressOpener opener)
{
    std::lock_guard lock(SeamMutex());
    WebAddressOpener old = std::move(Opener());
    Opener() = opener ? std::move(opener) : WebAddressOpener(SystemOpener);
    return old;
}

bool CurlDownloadUrlToFile(const QString& url, const QString& destination, const CurlDownloadOptions& options)
{
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        DebugLog(QStringLiteral("Download refused, not an http or https address: %1").arg(url));
        return false;
    }
    const CurlApi* lib = Curl();
    if (!lib) {
        DebugLog(QStringLiteral("Download of %1 failed: no libcurl").arg(url));
        return false;
    }
    // Filled by the transfer checks below. It stays empty when the stream, the handle or the
    // closing fails, and the log then speaks of writing.
    QString failure;
    const bool ok = os::SaveThroughTempFile(destination, [&](const QString& tempFile) {
        FILE* file = os::OpenMadeFileStream(tempFile);
        if (!file)
            return false;
        CURL* curl = lib->init();
        if (!curl) {
            std::fclose(file);
            return false;
        }
        // libcurl keeps the addresses of this buffer and of sink, so both must live until cleanup.
        char error[CURL_ERROR_SIZE] = {};
        const QByteArray address = parsed.toEncoded();
        lib->setopt(curl, CURLOPT_URL, address.constData());
        lib->setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        lib->setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        lib->setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        lib->setopt(curl, CURLOPT_MAXREDIRS, 5L);
        lib->setopt(curl, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
        lib->setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        lib->setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        lib->setopt(curl, CURLOPT_CONNECTTIMEOUT, options.connectTimeoutSeconds);
        lib->setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        lib->setopt(curl, CURLOPT_LOW_SPEED_TIME, options.stallTimeoutSeconds);
        lib->setopt(curl, CURLOPT_TIMEOUT, options.totalTimeoutSeconds);
        // Keeps libcurl from using signals for its timeouts; signals act on the whole process and
        // do not suit downloads on several threads.
        lib->setopt(curl, CURLOPT_NOSIGNAL, 1L);
        lib->setopt(curl, CURLOPT_USERAGENT, kUserAgent);
        lib->setopt(curl, CURLOPT_ERRORBUFFER, error);
        // A server that tells the length gets no further than its headers; one that does not is cut off
        // by the sink once the bound is passed.
        DownloadSink sink{file, options.maxBytes};
        lib->setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(options.maxBytes));
        lib->setopt(curl, CURLOPT_WRITEFUNCTION, WriteToFile);
        lib->setopt(curl, CURLOPT_WRITEDATA, &sink);
        const CURLcode code = lib->perform(curl);
        long status = 0;
        lib->getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        lib->cleanup(curl);
        // fclose writes out what is still buffered, so a full disk may show only here.
        const bool closed = std::fclose(file) == 0;
        // Tested before code, since an overflow in the sink also makes perform fail, with a write
        // error that would hide the cause.
        if (sink.overflowed || code == CURLE_FILESIZE_EXCEEDED) {
            failure = QStringLiteral("the answer is longer than %1 bytes").arg(options.maxBytes);
            return false;
        }
        if (code != CURLE_OK) {
            failure = QString::fromUtf8(error[0] ? error : lib->strerror(code));
            return false;
        }
        // An error page, such as a 404 with its body, is a completed transfer for libcurl and
        // gives CURLE_OK, so the status needs its own test.
        if (status != 200) {
            failure = QStringLiteral("HTTP status %1").arg(status);
            return false;
        }
        return closed;
    });
    if (!ok)
        DebugLog(QStringLiteral("Download of %1 failed: %2").arg(url, failure.isEmpty() ? QStringLiteral("cannot write %1").arg(destination) : failure));
    return ok;
}
