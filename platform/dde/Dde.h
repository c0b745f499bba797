// DDE conversations between programs, carried by the automation transport: a client opens a
// conversation by service and topic and has commands executed; a server names a service and serves the
// execute requests of its topics. Service and topic names are compared without case. A server process
// that is blocked in an automation call serves its DDE requests after the call.
#pragma once

#include <QHash>
#include <QString>
#include <functional>

namespace dde {

class Server {
public:
    // Answers whether the command was processed (false: the client learns that it was not).
    using ExecuteHandler = std::function<bool(const QString& command)>;

    explicit Server(QString service);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    void AddTopic(const QString& topic, ExecuteHandler handler);
    // Makes the service reachable from this process and from others until Unregister or destruction.
    void Register();
    void Unregister();
    const QString& service() const { return service_; }

    // Runs the topic's handler; false when the topic is not served.
    bool Execute(const QString& topic, const QString& command) const;
    bool HasTopic(const QString& topic) const;

private:
    QString service_;
    QHash<QString, ExecuteHandler> topics_; // by lower-cased topic
    QString record_;
    bool registered_ = false;
};

class Conversation {
public:
    Conversation() = default;
    ~Conversation() { Close(); }
    Conversation(const Conversation&) = delete;
    Conversation& operator=(const Conversation&) = delete;

    // Opens a conversation with a server of the service that serves the topic; false when none does.
    bool Open(const QString& service, const QString& topic);
    // Executes a command. Waiting, it answers whether the server processed it; without waiting, whether it
    // was sent (the server runs it later). False when the conversation is not open or the server has gone.
    bool Execute(const QString& command, bool wait);
    void Close();
    bool isOpen() const { return open_; }
    // Whether the server of another process that the conversation reached has gone since.
    bool ServerGone() const;

private:
    bool open_ = false;
    QString service_;
    QString topic_;
    QString endpoint_; // empty when the server lives in this process
};

} // namespace dde
