// The transport's bare round trip (a property read of an object in another process) beside a raw
// Unix-socket ping-pong between two processes with messages of the same sizes (blocking reads and
// writes, nothing else), alternating in rounds; the medians of the rounds and their ratio. A second raw
// peer waits in poll before each read, as any event loop's server does: the least a served side that
// also serves its events can cost. The pairs are placed alike, since where the scheduler puts a pair
// moves its round trip more than either side's code: the caller on one CPU, the peers on another
// ("apart"), then all on the caller's CPU ("together"). Each round plain and after idle (BenchMemory.h).
// A peer that cannot listen (a folder whose socket path is too long) is said, and the bench fails.
//
//   bench_RoundTripBench [rounds] [trips a round]
#include "bench/BenchMemory.h"
#include "bench/BenchTable.h"
#include "platform/automation/Dispatch.h"
#include "platform/automation/Object.h"
#include "platform/automation/Transport.h"
#include "platform/os/ConsoleApplication.h"
#include "platform/os/UsableCpus.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The sizes of the frames of a "Name" read and of its answer "peer".
constexpr size_t kRequestBytes = 38;
constexpr size_t kReplyBytes = 30;

bool ReadFully(int fd, char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::read(fd, data, size);
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool WriteFully(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Keeps this process (its threads made from now on) on one CPU.
void PinTo(int cpu)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    ::sched_setaffinity(0, sizeof set, &set);
}

// The raw peer: answers every request with a reply until the socket closes; `throughPoll` waits for each
// request in poll before reading it.
[[noreturn]] void Pong(int fd, bool throughPoll)
{
    char request[kRequestBytes];
    char reply[kReplyBytes] = {};
    pollfd readable{fd, POLLIN, 0};
    while ((!throughPoll || ::poll(&readable, 1, -1) == 1) && ReadFully(fd, request, sizeof request) &&
           WriteFully(fd, reply, sizeof reply)) {
    }
    ::_exit(0);
}

// A raw peer on `cpu` in a child process; the caller's end of its socket, or -1.
int StartPong(int cpu, bool throughPoll, pid_t& child)
{
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0)
        return -1;
    child = ::fork();
    if (child == 0) {
        ::close(pair[0]);
        PinTo(cpu);
        Pong(pair[1], throughPoll);
    }
    ::close(pair[1]);
    return pair[0];
}

double RawTrips(int fd, int count)
{
    char request[kRequestBytes] = {};
    char reply[kReplyBytes];
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i)
        if (!WriteFully(fd, request, sizeof request) || !ReadFully(fd, reply, sizeof reply))
            return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double TransportTrips(const Variant& object, int count)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i)
        automation::Get(object, QStringLiteral("Name"));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class Peer final : public automation::DispatchObject {
public:
    Peer()
    {
        Property("Name", [] { return Variant(QStringLiteral("peer")); });
        Method("Quit", 0, [](automation::Args&) {
            QTimer::singleShot(0, [] { QCoreApplication::quit(); });
            return Variant();
        });
    }
};

// The transport's peer: an object pinned for the caller, its endpoint and id on the first line.
int Serve(int argc, char** argv)
{
    if (argc > 2)
        PinTo(std::atoi(argv[2]));
    os::ConsoleApplication app(argc, argv);
    automation::Transport& t = automation::Transport::Instance();
    try {
        const quint64 id = t.Pin(std::make_shared<Peer>());
        std::printf("%s %llu\n", qPrintable(t.Endpoint()), static_cast<unsigned long long>(id));
    } catch (const automation::Error& e) {
        std::printf("cannot serve: %s\n", e.what());
        std::fflush(stdout);
        return 1;
    }
    std::fflush(stdout);
    return app.exec();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Both pairs with their peers on `peerCpu`, alternating in rounds; false when a peer cannot be started.
bool Compare(const char* placement, int peerCpu, int rounds, int trips)
{
    pid_t pong = -1, pollingPong = -1;
    const int rawFd = StartPong(peerCpu, false, pong);
    const int polled = StartPong(peerCpu, true, pollingPong);
    if (rawFd < 0 || polled < 0)
        return false;

    QProcess server;
    server.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--serve"), QString::number(peerCpu)});
    if (!server.waitForStarted(60000) || !server.waitForReadyRead(60000)) {
        std::fprintf(stderr, "the served peer did not start: %s\n", qPrintable(server.errorString()));
        return false;
    }
    const QString line = QString::fromUtf8(server.readLine()).trimmed();
    const QStringList first = line.split(QLatin1Char(' '));
    if (first.size() != 2) {
        std::fprintf(stderr, "the served peer: %s\n", qPrintable(line));
        return false;
    }
    const Variant peer(automation::Transport::Instance().Connect(first[0], first[1].toULongLong()));

    struct Rounds {
        std::vector<double> ours, plain, throughPoll, ratios, pollRatios;
    };
    std::map<bench::Start, Rounds> byStart;
    TransportTrips(peer, trips / 10); // the first calls pay for the connection
    for (int round = 0; round < rounds; ++round)
        for (bench::Start start : bench::Starts()) {
            if (start == bench::Start::Touched)
                continue; // a round trip takes no fresh memory
            Rounds& r = byStart[start];
            bench::Begin(start);
            const double t = TransportTrips(peer, trips) / trips;
            bench::Begin(start);
            const double raw = RawTrips(rawFd, trips) / trips;
            bench::Begin(start);
            const double p = RawTrips(polled, trips) / trips;
            if (raw < 0 || p < 0)
                return false;
            r.ours.push_back(t);
            r.plain.push_back(raw);
            r.throughPoll.push_back(p);
            r.ratios.push_back(t / raw);
            r.pollRatios.push_back(t / p);
        }
    for (const auto& [start, r] : byStart)
        std::printf("%s, %s, %d rounds of %d round trips, alternating: transport %.1f us, raw Unix socket %.1f us, "
                    "through poll %.1f us (medians); transport / socket %.2f (median of the rounds' ratios, %.2f to "
                    "%.2f), transport / socket through poll %.2f; load %s\n",
                    placement, bench::StartName(start), rounds, trips, 1e6 * Median(r.ours), 1e6 * Median(r.plain),
                    1e6 * Median(r.throughPoll), Median(r.ratios), *std::min_element(r.ratios.begin(), r.ratios.end()),
                    *std::max_element(r.ratios.begin(), r.ratios.end()), Median(r.pollRatios), bench::LoadAverage().c_str());
    std::fflush(stdout);
    std::vector<double> ours, raw, ratios;
    for (const auto& [start, r] : byStart) {
        ours.push_back(1e6 * Median(r.ours));
        raw.push_back(1e6 * Median(r.plain));
        ratios.push_back(Median(r.ratios));
    }
    bench::TableRow({std::string("Round trip, ") + placement + ", the transport beside a raw Unix socket",
                     bench::Joined(ours, "%.1f") + " us", bench::Joined(raw, "%.1f") + " us", bench::Joined(ratios), "",
                     std::to_string(rounds) + " rounds of " + std::to_string(trips) + "; goal 1.2"});

    automation::Call(peer, QStringLiteral("Quit"));
    server.waitForFinished(10000);
    ::close(rawFd);
    ::close(polled);
    ::waitpid(pong, nullptr, 0);
    ::waitpid(pollingPong, nullptr, 0);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--serve") == 0)
        return Serve(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const int trips = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2000;

    const std::vector<int> cpus = os::AffinityCpus();
    if (cpus.empty())
        return 1;
    PinTo(cpus[0]);
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot make a temporary folder: %s\n", qPrintable(dir.errorString()));
        return 1;
    }
    qputenv("TMPDIR", QFile::encodeName(dir.path()));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));
    try {
        // The caller listens as well (its peers call back): a folder whose path no socket takes shows here.
        automation::Transport::Instance().Endpoint();
        if (cpus.size() > 1 && !Compare("apart (two CPUs)", cpus[1], rounds, trips))
            return 1;
        return Compare("together (one CPU)", cpus[0], rounds, trips) ? 0 : 1;
    } catch (const automation::Error& e) {
        std::fprintf(stderr, "%s (TMPDIR %s)\n", e.what(), qPrintable(dir.path()));
        return 1;
    }
}
