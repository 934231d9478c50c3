#pragma once

#include <QString>

#include <atomic>
#include <memory>
#include <stdexcept>

class QIODevice;

// A failed request. The message texts are those the worker's failure classes
// read (connection refused carries "#10061", a connect that got no answer
// "#10060", the client's own time-out "Request aborted on timeout").
class EHttpException : public std::runtime_error
{
public:
    explicit EHttpException(const QString& message) : std::runtime_error(message.toStdString()) {}
};

enum TSslVersionMethod
{
    sslV23_CLIENT
};

// TLS settings of a client; the files are named relative to the current
// directory and read only when a TLS connection is made.
struct TSslContext
{
    QString SslCertFile;
    QString SslPrivKeyFile;
    bool SslVerifyPeer = false;
    TSslVersionMethod SslVersionMethod = sslV23_CLIENT;
    QString SslPassPhrase;
    // Trusted besides the system's CAs when the file exists.
    QString SslCAFile = QStringLiteral("01ca.pem");
};

enum THttpAuth
{
    httpAuthNone,
    httpAuthBasic
};

// Synchronous HTTP client over one libcurl easy handle, reused across
// requests so the connection is kept alive. Used by one thread only.
class TSslHttpCli
{
public:
    TSslHttpCli();
    ~TSslHttpCli();
    TSslHttpCli(const TSslHttpCli&) = delete;
    TSslHttpCli& operator=(const TSslHttpCli&) = delete;

    TSslContext* SslContext = nullptr;
    bool MultiThreaded = false;
    QIODevice* RcvdStream = nullptr; // the body of each reply is appended here
    QString Accept;
    QString Agent;
    QString URL;
    QString Proxy; // empty: straight to the service
    QString ProxyPort;
    QString ProxyUsername;
    QString ProxyPassword;
    THttpAuth ProxyAuth = httpAuthNone;
    int Timeout = 30; // seconds without anything sent or received

    // After a request: the status line's reason phrase, or the failure's
    // text for the client's own time-out.
    QString ReasonPhrase;
    int StatusCode = 0;

    // Sends a GET for URL and returns when a reply with a status below 400,
    // or 401 or 407, has been received; throws EHttpException otherwise.
    void Get();

    // When another thread sets this flag, a request under way ends at once
    // with the failure "Request aborted" (closing the window).
    const std::atomic<bool>* AbortWhen = nullptr;

    // curl runs the whole exchange inside Get, so no event is ever left
    // queued for the calling thread: pumping has nothing to do.
    struct
    {
        void MessagePump() {}
    } CtrlSocket;

    // How long a connect may go unanswered before it fails with #10060;
    // tests shorten it.
    static std::atomic<int> ConnectTimeoutMs;
    // How long one second of Timeout lasts; tests shorten it.
    static std::atomic<int> MsPerTimeoutSecond;

private:
    struct Transfer;
    std::unique_ptr<Transfer> FTransfer;
};
