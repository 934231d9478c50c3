/*
 * Serves scripted HTTP/1.1 replies on a loopback port for tests, either plain or over TLS. The
 * constructor binds a non-blocking listening socket on a kernel-chosen port and starts an
 * accepting thread. Each accepted socket gets its own worker thread running Serve, which reads the
 * head and body into TConnection::Pending, records the request through Record and writes the
 * chosen reply through Answer. Requests, the reply queue, the default reply, the handler and the
 * TLS context are shared under Impl::Lock. To shut down, the destructor writes one byte to a pipe
 * that every poll in every thread watches, so all waits return and the threads can be joined.
 */
#include "TestHttpServer.h"

#include <QDateTime>

#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <list>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

// Port 0 asks the kernel for any free port; LocalPort reads back the one it chose.
sockaddr_in Loopback(quint16 port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

quint16 LocalPort(int fd)
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

// A write to a connection the client has closed must fail with EPIPE, not
// kill the test with SIGPIPE; OpenSSL writes with write(), so no flag helps.
void BlockSigPipeOnThisThread()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

struct TSslDeleter
{
    void operator()(SSL* ssl) const { SSL_free(ssl); }
};

// One accepted connection. Every wait also watches the server's wake-up
// pipe, so nothing blocks once the server is being destroyed.
class TConnection
{
public:
    // With tls null the connection stays plain, and every read and write goes to recv and send.
    // Otherwise the SSL object is bound to the socket, which accept4 already made non-blocking.
    TConnection(int fd, int wakeFd, SSL_CTX* tls) : FFd(fd), FWakeFd(wakeFd)
    {
        if (tls) {
            FSsl.reset(SSL_new(tls));
            SSL_set_fd(FSsl.get(), fd);
            // Lets SSL_write report fewer bytes than asked, so Send can advance by the count
            // returned.
            SSL_set_mode(FSsl.get(), SSL_MODE_ENABLE_PARTIAL_WRITE);
        }
    }
    // A TLS shutdown is only attempted after a completed handshake; the socket is closed either
    // way.
    ~TConnection()
    {
        if (FSsl && FHandshakeDone)
            SSL_shutdown(FSsl.get());
        close(FFd);
    }

    bool Handshake()
    {
        if (!FSsl)
            return true;
        FHandshakeDone = Retry(POLLIN, [this] { return SSL_accept(FSsl.get()); }) > 0;
        return FHandshakeDone;
    }

    // Appends what arrives next to Pending; false when the client has gone
    // or the server is stopping.
    bool Fill()
    {
        char buffer[16384];
        const int got = Retry(POLLIN, [&]() -> int {
            if (FSsl)
                return SSL_read(FSsl.get(), buffer, sizeof buffer);
            return static_cast<int>(recv(FFd, buffer, sizeof buffer, 0));
        });
        // Zero is the plain end of stream; a negative value is an error or a server that is
        // stopping.
        if (got <= 0)
            return false;
        Pending.append(buffer, got);
        return true;
    }

    bool Send(QByteArrayView data)
    {
        while (!data.isEmpty()) {
            const int sent = Retry(POLLOUT, [&]() -> int {
                if (FSsl)
                    return SSL_write(FSsl.get(), data.data(), static_cast<int>(data.size()));
                // MSG_NOSIGNAL covers plain sends; TLS writes rely on SIGPIPE being blocked on the
                // thread.
                return static_cast<int>(send(FFd, data.data(), data.size(), MSG_NOSIGNAL));
            });
            if (sent <= 0)
                return false;
            data = data.sliced(sent);
        }
        return true;
    }

    // Sleeps; false when the server began stopping meanwhile.
    bool Sleep(int ms) const
    {
        // poll returns 0 only when ms pass. Once the pipe holds its byte it returns 1 at once,
        // because the byte is never read.
        pollfd wake{FWakeFd, POLLIN, 0};
        return poll(&wake, 1, ms) == 0;
    }

    QByteArray Pending;

private:
    // Runs a non-blocking operation until it completes, waiting for the
    // socket (or the wake-up pipe) whenever it would block; TLS says itself
    // which way it waits, plain sockets wait for plainEvents.
    template <typename Operation> int Retry(short plainEvents, Operation operation)
    {
        // A TLS result <= 0 is retried only for WANT_READ or WANT_WRITE, so a TLS write may wait
        // for POLLIN. A plain result of 0, the end of stream, is returned unchanged. EINTR from
        // recv or send retries at once without polling.
        for (;;) {
            const int result = operation();
            short events = 0;
            if (FSsl && result <= 0) {
                const int error = SSL_get_error(FSsl.get(), result);
                if (error == SSL_ERROR_WANT_READ)
                    events = POLLIN;
                else if (error == SSL_ERROR_WANT_WRITE)
                    events = POLLOUT;
                else
                    return -1;
            } else if (!FSsl && result < 0) {
                if (errno == EINTR)
                    continue;
                if (errno != EAGAIN && errno != EWOULDBLOCK)
                    return -1;
                events = plainEvents;
            } else {
                return result;
            }
            pollfd fds[2] = {{FFd, events, 0}, {FWakeFd, POLLIN, 0}};
            if (poll(fds, 2, -1) < 0 && errno != EINTR)
                return -1;
            // The wake-up pipe wins even when the socket became ready in the same poll.
            if (fds[1].revents)
                return -1;
        }
    }

    int FFd;
    int FWakeFd;
    std::unique_ptr<SSL, TSslDeleter> FSsl;
    bool FHandshakeDone = false;
};

// ContentLength is 0 when the header is missing or not a number, so such a request has no body.
struct TParsedHead
{
    TRecordedRequest Request;
    qint64 ContentLength = 0;
    bool KeepAlive = true;
};

TParsedHead ParseHead(const QByteArray& head)
{
    TParsedHead parsed;
    // Split on LF only; trimmed() later strips the CR of each CRLF.
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    parsed.Request.Method = requestLine.value(0);
    parsed.Request.Target = requestLine.value(1);
    const QByteArray version = requestLine.value(2);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // Lines without a colon, or starting with one, are skipped.
        if (colon <= 0)
            continue;
        const QByteArray name = lines[i].left(colon).trimmed().toLower();
        const QByteArray value = lines[i].mid(colon + 1).trimmed();
        QByteArray& stored = parsed.Request.Headers[name];
        // Repeated headers are joined: "X-A: 1" then "X-A: 2" store "1, 2" under "x-a".
        stored = stored.isEmpty() ? value : stored + ", " + value;
    }
    parsed.ContentLength = parsed.Request.Headers.value("content-length").toLongLong();
    const QByteArray connection = parsed.Request.Headers.value("connection").toLower();
    // HTTP/1.0 keeps the connection only with an explicit keep-alive token; any other version
    // keeps it unless "close" appears.
    parsed.KeepAlive =
        version == "HTTP/1.0" ? connection.contains("keep-alive") : !connection.contains("close");
    return parsed;
}

// closeAfter is only ever raised here, by a scripted Connection header containing "close". Without
// a scripted Content-Length one is added from the body, so a body of "operator: X\n" gets
// "Content-Length: 12".
QByteArray ReplyBytes(const TScriptedReply& reply, bool& closeAfter)
{
    QByteArray bytes = "HTTP/1.1 " + QByteArray::number(reply.Status) + ' ' + reply.Reason + "\r\n";
    bool hasLength = false;
    for (const auto& [name, value] : reply.Headers) {
        bytes += name + ": " + value + "\r\n";
        const QByteArray lower = name.toLower();
        hasLength = hasLength || lower == "content-length";
        closeAfter = closeAfter || (lower == "connection" && value.toLower().contains("close"));
    }
    if (!hasLength)
        bytes += "Content-Length: " + QByteArray::number(reply.Body.size()) + "\r\n";
    return bytes + "\r\n" + reply.Body;
}

} // namespace

struct TTestHttpServer::Impl
{
    int ListenFd = -1;
    // Written once when the server is destroyed and never read, so every
    // poll of every thread sees it from then on.
    int WakeFds[2] = {-1, -1};
    quint16 Port = 0;

    mutable std::mutex Lock;
    mutable std::condition_variable Arrived;
    SSL_CTX* Tls = nullptr;
    QList<TRecordedRequest> Requests;
    QList<TScriptedReply> Queue;
    TScriptedReply DefaultReply;
    std::function<TScriptedReply(const TRecordedRequest&)> Handler;
    // Connection ids start at 1 and are handed out under Lock.
    int ConnectionCount = 0;

    struct TWorker
    {
        std::thread Thread;
        // Set by the worker thread as its last step, so the accepting thread can join it without
        // blocking for long.
        std::atomic<bool> Done{false};
    };
    // A std::list keeps each node in place, so the reference a worker thread holds to its own
    // TWorker stays valid while other nodes are removed.
    std::list<TWorker> Workers; // touched by the accepting thread, then the destructor
    std::thread Acceptor;

    void Accept();
    void Serve(int fd, int connectionId);
    TScriptedReply Record(const TRecordedRequest& request);
    bool Answer(TConnection& connection, const TScriptedReply& reply, bool& closeAfter);
};

void TTestHttpServer::Impl::Accept()
{
    BlockSigPipeOnThisThread();
    for (;;) {
        pollfd fds[2] = {{ListenFd, POLLIN, 0}, {WakeFds[0], POLLIN, 0}};
        // Only a poll failure other than EINTR ends the accepting thread; after EINTR the revents
        // are still zero, and accept on the non-blocking socket just fails and loops.
        if (poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        if (fds[1].revents)
            return;
        const int fd = accept4(ListenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            // Out of descriptors or memory: pausing 20 ms keeps the loop from spinning on a
            // pending connection it cannot take.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        const int on = 1;
        // Turns off Nagle so a trickled reply leaves one byte per send without waiting for
        // acknowledgements.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);

        // Finished workers are reaped on each new connection, so the list only grows with live
        // connections.
        Workers.remove_if([](TWorker& w) {
            if (!w.Done)
                return false;
            w.Thread.join();
            return true;
        });
        int connectionId = 0;
        {
            std::lock_guard lock(Lock);
            connectionId = ++ConnectionCount;
        }
        TWorker& worker = Workers.emplace_back();
        worker.Thread = std::thread([this, fd, connectionId, &worker] {
            Serve(fd, connectionId);
            worker.Done = true;
        });
    }
}

void TTestHttpServer::Impl::Serve(int fd, int connectionId)
{
    BlockSigPipeOnThisThread();
    // Tls is read once per connection; EnableTls after a connection began does not change that
    // connection.
    SSL_CTX* tls = nullptr;
    {
        std::lock_guard lock(Lock);
        tls = Tls;
    }
    TConnection connection(fd, WakeFds[0], tls);
    if (!connection.Handshake())
        return;
    for (;;) {
        qsizetype headEnd = -1;
        // Each pass handles one request. Bytes beyond a request's body stay in Pending and start
        // the next request on the same connection.
        while ((headEnd = connection.Pending.indexOf("\r\n\r\n")) < 0) {
            if (!connection.Fill())
                return;
        }
        TParsedHead parsed = ParseHead(connection.Pending.left(headEnd));
        // Stamped when the head is complete, before any body is read, which is what the tests' Gap
        // measures.
        parsed.Request.ArrivalMs = QDateTime::currentMSecsSinceEpoch();
        // Skips the head and its "\r\n\r\n" terminator, 4 bytes.
        connection.Pending.remove(0, headEnd + 4);
        while (connection.Pending.size() < parsed.ContentLength) {
            if (!connection.Fill())
                return;
        }
        connection.Pending.remove(0, parsed.ContentLength);

        parsed.Request.ConnectionId = connectionId;
        const TScriptedReply reply = Record(parsed.Request);
        // A request that asked to close ends the connection after its reply, as does a scripted
        // Connection: close.
        bool closeAfter = !parsed.KeepAlive;
        if (!Answer(connection, reply, closeAfter) || closeAfter)
            return;
    }
}

TScriptedReply TTestHttpServer::Impl::Record(const TRecordedRequest& request)
{
    std::function<TScriptedReply(const TRecordedRequest&)> handler;
    {
        std::lock_guard lock(Lock);
        Requests.append(request);
        // Notified after the append, so WaitForRequests sees the new count when it wakes.
        Arrived.notify_all();
        if (!Handler) {
            // Queued replies are used once each in order; DefaultReply is reused for every request
            // after that.
            return Queue.isEmpty() ? DefaultReply : Queue.takeFirst();
        }
        handler = Handler;
    }
    // Outside the lock: a handler may look at the server itself.
    return handler(request);
}

// False when the connection is to be dropped without a reply.
bool TTestHttpServer::Impl::Answer(TConnection& connection, const TScriptedReply& reply,
                                   bool& closeAfter)
{
    // Order: delay first, then an abrupt close, then silence, then a reply. So DelayMs also
    // applies before a close or a silent hold, and a stop during the delay drops the connection.
    if (reply.DelayMs > 0 && !connection.Sleep(reply.DelayMs))
        return false;
    if (reply.CloseBeforeStatus)
        return false;
    if (reply.Silent) {
        // Hold the connection open without a word until the client gives
        // up or the server goes away.
        while (connection.Fill())
            connection.Pending.clear();
        return false;
    }
    const QByteArray bytes = ReplyBytes(reply, closeAfter);
    if (reply.TrickleMs <= 0)
        return connection.Send(bytes);
    // One Send per byte. Example: a 20-byte reply with TrickleMs 10 takes about 190 ms, since no
    // pause follows the last byte.
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (!connection.Send(bytes.sliced(i, 1)))
            return false;
        if (i + 1 < bytes.size() && !connection.Sleep(reply.TrickleMs))
            return false;
    }
    return true;
}

TTestHttpServer::TTestHttpServer() : d(std::make_unique<Impl>())
{
    if (pipe2(d->WakeFds, O_CLOEXEC) != 0)
        throw std::runtime_error("test server: no pipe");
    // Non-blocking, so the accepting thread never sits in accept() where
    // the wake-up pipe cannot reach it.
    d->ListenFd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int on = 1;
    // Lets the listening port be bound again at once after a recent close.
    setsockopt(d->ListenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in address = Loopback(0);
    if (d->ListenFd < 0 ||
        bind(d->ListenFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(d->ListenFd, SOMAXCONN) != 0)
        throw std::runtime_error("test server: cannot listen on 127.0.0.1");
    d->Port = LocalPort(d->ListenFd);
    // Captures the raw Impl pointer; d outlives the thread because the destructor joins it first.
    d->Acceptor = std::thread([impl = d.get()] { impl->Accept(); });
}

TTestHttpServer::~TTestHttpServer()
{
    const char wake = 'x';
    (void)!write(d->WakeFds[1], &wake, 1);
    // Joining the acceptor first stops the Workers list from changing while it is walked below.
    d->Acceptor.join();
    for (Impl::TWorker& worker : d->Workers)
        worker.Thread.join();
    close(d->ListenFd);
    close(d->WakeFds[0]);
    close(d->WakeFds[1]);
    SSL_CTX_free(d->Tls);
}

quint16 TTestHttpServer::Port() const
{
    return d->Port;
}

QString TTestHttpServer::Url() const
{
    std::lock_guard lock(d->Lock);
    // Locked because EnableTls may swap Tls from another thread.
    return QStringLiteral("%1://127.0.0.1:%2").arg(d->Tls ? "https" : "http").arg(d->Port);
}

void TTestHttpServer::Enqueue(const TScriptedReply& reply)
{
    std::lock_guard lock(d->Lock);
    d->Queue.append(reply);
}

void TTestHttpServer::SetDefaultReply(const TScriptedReply& reply)
{
    std::lock_guard lock(d->Lock);
    d->DefaultReply = reply;
}

void TTestHttpServer::SetHandler(std::function<TScriptedReply(const TRecordedRequest&)> handler)
{
    std::lock_guard lock(d->Lock);
    d->Handler = std::move(handler);
}

void TTestHttpServer::EnableTls(const QString& certFile, const QString& keyFile,
                                const QString& clientCaFile)
{
    SSL_CTX* tls = SSL_CTX_new(TLS_server_method());
    const QByteArray cert = certFile.toLocal8Bit();
    const QByteArray key = keyFile.toLocal8Bit();
    // The certificate file may hold a chain; the key must be PEM.
    bool ok = tls && SSL_CTX_use_certificate_chain_file(tls, cert.constData()) == 1 &&
              SSL_CTX_use_PrivateKey_file(tls, key.constData(), SSL_FILETYPE_PEM) == 1;
    if (ok && !clientCaFile.isEmpty()) {
        const QByteArray ca = clientCaFile.toLocal8Bit();
        ok = SSL_CTX_load_verify_locations(tls, ca.constData(), nullptr) == 1;
        // Load_verify_locations is used to check the client's chain. The CA names go to the client
        // in the certificate request so it can pick a matching certificate.
        if (STACK_OF(X509_NAME)* names = SSL_load_client_CA_file(ca.constData()))
            SSL_CTX_set_client_CA_list(tls, names);
        // Without a client certificate the handshake fails, so Serve drops the connection before
        // reading a request.
        SSL_CTX_set_verify(tls, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
    }
    if (!ok) {
        SSL_CTX_free(tls);
        throw std::runtime_error("test server: cannot load " + cert.toStdString() + " / " +
                                 key.toStdString());
    }
    // The old context is freed only after the new one loaded fully; a failed load leaves the
    // server as it was.
    std::lock_guard lock(d->Lock);
    SSL_CTX_free(d->Tls);
    d->Tls = tls;
}

QList<TRecordedRequest> TTestHttpServer::Requests() const
{
    std::lock_guard lock(d->Lock);
    return d->Requests;
}

bool TTestHttpServer::WaitForRequests(int count, int timeoutMs) const
{
    std::unique_lock lock(d->Lock);
    // True as soon as at least count requests are recorded; false when timeoutMs passes first.
    return d->Arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                               [&] { return d->Requests.size() >= count; });
}

// Bound without listen and then closed, so connecting to the port is refused as long as nothing
// else takes it.
quint16 TTestHttpServer::RefusedPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = Loopback(0);
    bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const quint16 port = LocalPort(fd);
    close(fd);
    return port;
}
