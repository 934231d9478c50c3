#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>

// One scripted answer of the test server.
struct TScriptedReply
{
    int Status = 200;
    QByteArray Reason = "OK";
    QByteArray Body;
    QList<QPair<QByteArray, QByteArray>> Headers; // extra headers
    int DelayMs = 0;                              // wait before the status line
    int TrickleMs = 0;                            // send the reply a byte at a time, this far apart
    bool Silent = false;                          // read the request, never answer
    bool CloseBeforeStatus = false;               // read the request, close without a reply
};

// One request as the server saw it.
struct TRecordedRequest
{
    qint64 ArrivalMs = 0; // QDateTime::currentMSecsSinceEpoch() at the end of its header
    QByteArray Method;
    QByteArray Target;                    // absolute form ("http://host/...") when sent to a proxy
    QMap<QByteArray, QByteArray> Headers; // names in lower case
    int ConnectionId = 0;                 // requests on one connection share it
};

// HTTP/1.1 server on 127.0.0.1 for tests, on raw sockets so that status
// lines go out exactly as scripted; serves on its own thread, answers any
// target (so it also stands in for a proxy) and records every request.
class TTestHttpServer
{
public:
    TTestHttpServer();
    ~TTestHttpServer();

    quint16 Port() const;
    QString Url() const; // "http://127.0.0.1:<port>" ("https://…" with TLS)

    // Answers in order; when the queue is empty the default reply is used.
    void Enqueue(const TScriptedReply& reply);
    void SetDefaultReply(const TScriptedReply& reply);
    // Chooses the reply per request instead of the queue.
    void SetHandler(std::function<TScriptedReply(const TRecordedRequest&)> handler);

    // TLS with the given server certificate and key; with a CA file, the
    // client must present a certificate that CA signed.
    void EnableTls(const QString& certFile, const QString& keyFile,
                   const QString& clientCaFile = {});

    QList<TRecordedRequest> Requests() const;
    bool WaitForRequests(int count, int timeoutMs) const;

    // A port that was bound and released again, so a connect is refused.
    static quint16 RefusedPort();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
