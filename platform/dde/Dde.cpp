/*
 * Connects clients and servers by two routes: a direct call when the server object lives in this
 * process, and a transport request when a published record leads to another process. Registering a
 * server enters it in a process-wide table and publishes its record. Opening a conversation looks
 * in that table first, then through the records, and keeps the endpoint that accepted; executing
 * takes the direct route when that endpoint is empty. Requests from other processes are answered
 * from the same table.
 */
#include "platform/dde/Dde.h"

#include "platform/automation/PublishedRecords.h"
#include "platform/automation/Transport.h"

#include <QTimer>

namespace dde {

namespace {

using automation::FrameType;
using automation::Incoming;
using automation::Transport;

constexpr automation::HResult DMLERR_NO_CONV_ESTABLISHED = static_cast<automation::HResult>(0x8004400A);

// Holds plain pointers and owns none of them, so a server has to take itself out before it dies;
// its destructor does so through Unregister. Keys are lower-cased.
QHash<QString, Server*>& LocalServers()
{
    static QHash<QString, Server*> servers;
    return servers;
}

// Record names carry the service name in hex, so that any service name makes a safe file name.
QString ServiceKey(const QString& service)
{
    // Lower-casing comes first so that all spellings share one key: "Ustn" and "USTN" both give
    // 7573746e.
    return QString::fromLatin1(service.toLower().toUtf8().toHex());
}

Server* LocalServer(const QString& service)
{
    return LocalServers().value(service.toLower(), nullptr);
}

QByteArray Body(const QString& service, const QString& topic, const QString& command = {})
{
    QByteArray body;
    // ReadBody must read these three strings in the same order. A connect request carries an empty
    // command, so one layout serves both request types.
    automation::OutStream(&body).self() << service << topic << command;
    return body;
}

void ReadBody(const QByteArray& body, QString& service, QString& topic, QString& command)
{
    automation::InStream s(body);
    s >> service >> topic >> command;
}

void ServeConnect(const Incoming& request)
{
    QString service, topic, command;
    ReadBody(request.frame.body, service, topic, command);
    const Server* server = LocalServer(service);
    if (server && server->HasTopic(topic))
        Transport::Instance().Reply(request, {});
    else
        Transport::Instance().ReplyError(request, DMLERR_NO_CONV_ESTABLISHED, QStringLiteral("No such service or topic"));
}

void ServeExecute(const Incoming& request)
{
    QString service, topic, command;
    ReadBody(request.frame.body, service, topic, command);
    const Server* server = LocalServer(service);
    // An unknown service or topic gives the same false as a handler that declined the command,
    // sent as an ordinary reply.
    const bool done = server && server->Execute(topic, command);
    QByteArray answer;
    automation::OutStream(&answer).self() << done;
    Transport::Instance().Reply(request, answer);
}

void InstallHandlers()
{
    static bool installed = false;
    if (installed)
        return;
    Transport::Instance().SetHandler(FrameType::DdeConnect, ServeConnect);
    Transport::Instance().SetHandler(FrameType::DdeExecute, ServeExecute);
    installed = true;
}

} // namespace

Server::Server(QString service) : service_(std::move(service)) {}

Server::~Server()
{
    Unregister();
}

void Server::AddTopic(const QString& topic, ExecuteHandler handler)
{
    topics_.insert(topic.toLower(), std::move(handler));
}

void Server::Register()
{
    if (registered_)
        return;
    // Handlers and table entry come before the record, so a client that finds the record can
    // already be served.
    InstallHandlers();
    LocalServers().insert(service_.toLower(), this);
    record_ = automation::PublishRecord(QStringLiteral("dde"), ServiceKey(service_), {{QStringLiteral("service"), service_}});
    registered_ = true;
}

void Server::Unregister()
{
    if (!registered_)
        return;
    // A later server of the same name replaces this entry; the check keeps the earlier one from
    // removing its successor.
    if (LocalServers().value(service_.toLower()) == this)
        LocalServers().remove(service_.toLower());
    automation::UnpublishRecord(record_);
    registered_ = false;
}

bool Server::HasTopic(const QString& topic) const
{
    return topics_.contains(topic.toLower());
}

bool Server::Execute(const QString& topic, const QString& command) const
{
    const auto it = topics_.constFind(topic.toLower());
    return it != topics_.constEnd() && (*it)(command);
}

bool Conversation::Open(const QString& service, const QString& topic)
{
    // A failed Open therefore leaves the conversation closed, even if it was open before.
    Close();
    if (const Server* local = LocalServer(service)) {
        // A local server hides those of other processes: if it lacks the topic, no record is
        // tried.
        if (!local->HasTopic(topic))
            return false;
        endpoint_.clear();
    } else {
        QString found;
        automation::VisitLiveRecords(QStringLiteral("dde"), ServiceKey(service), [&](const automation::Record& r) {
            const QString endpoint = r.value(QStringLiteral("endpoint"));
            // An unreachable endpoint throws, which drops its stale record; a refusal does not.
            const automation::Frame reply = Transport::Instance().Request(endpoint, FrameType::DdeConnect, Body(service, topic));
            if (reply.type != FrameType::Reply)
                return false;
            found = endpoint;
            return true;
        });
        if (found.isEmpty())
            return false;
        endpoint_ = found;
    }
    service_ = service;
    topic_ = topic;
    open_ = true;
    return true;
}

bool Conversation::Execute(const QString& command, bool wait)
{
    if (!open_)
        return false;
    if (endpoint_.isEmpty()) {
        if (!LocalServer(service_))
            return false;
        if (wait)
            return LocalServer(service_)->Execute(topic_, command);
        // The names are copied and the server is looked up again when the timer fires, so the
        // conversation or the server may be gone by then; without a server the command is dropped,
        // although true was returned.
        QTimer::singleShot(0, [service = service_, topic = topic_, command] {
            if (const Server* server = LocalServer(service))
                server->Execute(topic, command);
        });
        return true;
    }
    try {
        const QByteArray body = Body(service_, topic_, command);
        if (!wait) {
            Transport::Instance().Post(endpoint_, FrameType::DdeExecute, body);
            return true;
        }
        const automation::Frame reply = Transport::Instance().Request(endpoint_, FrameType::DdeExecute, body);
        bool done = false;
        automation::InStream s(reply.body);
        s >> done;
        // A declined command answers false but leaves the conversation open; only a thrown
        // transport error closes it.
        return reply.type == FrameType::Reply && done;
    } catch (const automation::Error&) {
        Close();
        return false;
    }
}

bool Conversation::ServerGone() const
{
    // Closing clears both conditions, so once a failed Execute has closed the conversation this
    // answers false.
    return open_ && !endpoint_.isEmpty() && !Transport::Instance().Connected(endpoint_);
}

void Conversation::Close()
{
    open_ = false;
    endpoint_.clear();
}

} // namespace dde
