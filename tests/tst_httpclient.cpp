/*
 * Drives TSslHttpCli against a local scripted TTestHttpServer and checks both what reaches the
 * wire and which failure text comes back. TClientRig sets the client up with a body buffer and
 * turns each Get into one string, either the failure's message or NoFailure, so every test
 * compares a single value. The tests cover exact headers, kept-alive connections, status handling,
 * redirects, connection and time-out failures, proxies, abort, and TLS with client certificates
 * made once in initTestCase. CarriesConnectionMarker checks that failures meant to end a lookup
 * carry none of the texts the worker treats as connection failures.
 */
#include "TestCertificates.h"
#include "TestHttpServer.h"
#include "platform/TSslHttpCli.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace {

// The test server must record exactly this text as user-agent, compared byte for byte as UTF-8.
const QString Agent = QStringLiteral("Mozilla/5.0 (Windows NT 6.1; Win64; x64) AppleWebKit/537.36 "
                                     "(KHTML, like Gecko) Chrome/109.0.0.0 Safari/537.36");
// Get returns this on success. It equals no failure text expected here, so one string comparison
// tells success from failure.
const QString NoFailure = QStringLiteral("<no failure>");
const QString TimeoutText = QStringLiteral("Request aborted on timeout");
// Protects the client key made in initTestCase; the tls rows pass either this or a wrong phrase.
const QString PassPhrase = QStringLiteral("kobaltix-test");

// A label longer than 63 characters fails in the local resolver itself, so
// no DNS query leaves the machine.
const QString Unresolvable = QString(64, u'a') + QStringLiteral(".invalid");

// One client set up as a run sets it up, with its body buffer.
struct TClientRig
{
    // Receives the reply body. It is opened read-write so the client can write into it and the
    // tests can read it back through data().
    QBuffer Body;
    TSslHttpCli Http;

    // Every test starts from these settings and overrides the proxy, timeout or TLS fields
    // afterwards, before calling Get.
    explicit TClientRig(const QString& url)
    {
        Body.open(QIODevice::ReadWrite);
        Http.RcvdStream = &Body;
        Http.Accept = QStringLiteral("text/html, */*");
        Http.Agent = Agent;
        Http.URL = url;
        Http.Timeout = 10;
    }

    // The failure's message, or NoFailure.
    QString Get()
    {
        // Only EHttpException becomes a result. StatusCode and ReasonPhrase stay readable on Http
        // afterwards, as the error-status tests show.
        try {
            Http.Get();
            return NoFailure;
        } catch (const EHttpException& e) {
            return QString::fromStdString(e.what());
        }
    }
};

// What the worker would take for a connection failure.
bool CarriesConnectionMarker(const QString& message)
{
    // "socket" matches in any case, while the two error numbers and the exact 503 phrase must
    // match as written; the time-out text is not among these markers.
    return message.contains(QLatin1String("socket"), Qt::CaseInsensitive) ||
           message.contains(QLatin1String("#10061")) || message.contains(QLatin1String("#10060")) ||
           message == QLatin1String("Service Unavailable");
}

// Sets only the status line parts and the body; headers and the other script flags keep their
// defaults.
TScriptedReply Reply(int status, const QByteArray& reason, const QByteArray& body = {})
{
    TScriptedReply reply;
    reply.Status = status;
    reply.Reason = reason;
    reply.Body = body;
    return reply;
}

// Runs a test in another current directory and comes back afterwards.
struct TCurrentDirGuard
{
    // Saved is initialised before the constructor body changes directory, so it holds the folder
    // that was current beforehand. The destructor restores it even when a QVERIFY returns early.
    const QString Saved = QDir::currentPath();
    explicit TCurrentDirGuard(const QString& folder) { QDir::setCurrent(folder); }
    ~TCurrentDirGuard() { QDir::setCurrent(Saved); }
};

// A listening socket whose accept queue is full: Linux drops further SYNs,
// so a connect to it gets no answer at all.
class TUnansweringListener
{
public:
    TUnansweringListener()
    {
        FListener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The zeroed address leaves the port at 0, so bind takes a free port, which getsockname
        // then reads back into Port.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(FListener, reinterpret_cast<sockaddr*>(&address), length);
        // With a backlog of 0 and nothing ever calling accept, the queue fills after very few
        // connects.
        listen(FListener, 0);
        getsockname(FListener, reinterpret_cast<sockaddr*>(&address), &length);
        Port = ntohs(address.sin_port);
        // Non-blocking fillers connect one by one, at most eight. A filler that is not writable
        // within 300 ms got no answer, which marks the queue full and stops the loop. If all eight
        // connect, Full stays false and the test that uses this listener skips.
        for (int i = 0; i < 8 && !Full; ++i) {
            const int filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            ::connect(filler, reinterpret_cast<sockaddr*>(&address), length);
            FFillers.append(filler);
            pollfd connected{filler, POLLOUT, 0};
            Full = poll(&connected, 1, 300) == 0;
        }
    }
    ~TUnansweringListener()
    {
        // Closes every descriptor opened in the constructor, the fillers first and the listener
        // last.
        for (int fd : FFillers)
            close(fd);
        close(FListener);
    }

    quint16 Port = 0;
    bool Full = false;

private:
    int FListener = -1;
    QList<int> FFillers;
};

} // namespace

class TstHttpClient : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sendsExactHeaders();
    void keepsConnectionAliveAcrossRequests();
    void errorStatusFailsWithReasonPhrase_data();
    void errorStatusFailsWithReasonPhrase();
    void authenticationRepliesSucceed_data();
    void authenticationRepliesSucceed();
    void followsRedirects();
    void connectionFailures_data();
    void connectionFailures();
    void silentServerTimesOut();
    void tricklingReplyOutlastsTimeout();
    void unansweredConnectTimesOut();
    void proxyCarriesRequest_data();
    void proxyCarriesRequest();
    void proxyRefusingTunnel_data();
    void proxyRefusingTunnel();
    void ignoresProxyEnvironment();
    void badProxyPortFailsBeforeConnecting_data();
    void badProxyPortFailsBeforeConnecting();
    void abortEndsSilentRequestQuickly();
    void tls_data();
    void tls();

private:
    // Holds the certificate files for the whole run. FCerts names paths inside it, so it must
    // outlive every tls row.
    QTemporaryDir FCertFolder;
    TTestCertificates FCerts;
};

void TstHttpClient::initTestCase()
{
    QVERIFY(FCertFolder.isValid());
    // Made once for all tests; the client key is protected by PassPhrase.
    FCerts = CreateTestCertificates(FCertFolder.path(), PassPhrase);
}

void TstHttpClient::sendsExactHeaders()
{
    TTestHttpServer server;
    server.Enqueue(Reply(200, "OK", "operator: X\n"));
    // The plus sign stays percent-encoded in the target the server records, so the client sends
    // the URL as given.
    TClientRig client(server.Url() + "/?get=num&num=%2B7911");

    QCOMPARE(client.Get(), NoFailure);

    QCOMPARE(client.Body.data(), QByteArray("operator: X\n"));
    QCOMPARE(client.Http.StatusCode, 200);
    QCOMPARE(client.Http.ReasonPhrase, QStringLiteral("OK"));
    const TRecordedRequest request = server.Requests().value(0);
    QCOMPARE(request.Method, QByteArray("GET"));
    QCOMPARE(request.Target, QByteArray("/?get=num&num=%2B7911"));
    // Header names are looked up in lower case in the recorded request.
    QCOMPARE(request.Headers.value("accept"), QByteArray("text/html, */*"));
    QCOMPARE(request.Headers.value("user-agent"), Agent.toUtf8());
    // With no Accept-Encoding the body is expected exactly as the server sent it, and no proxy
    // header is sent when no proxy is set.
    QVERIFY(!request.Headers.contains("accept-encoding"));
    QVERIFY(!request.Headers.contains("proxy-authorization"));
}

void TstHttpClient::keepsConnectionAliveAcrossRequests()
{
    TTestHttpServer server;
    server.Enqueue(Reply(200, "OK", "first"));
    server.Enqueue(Reply(404, "Not Found", "missing"));
    server.Enqueue(Reply(200, "OK", "third"));
    TClientRig client(server.Url() + "/");

    QCOMPARE(client.Get(), NoFailure);
    // The 404 fails with its reason phrase but leaves the connection open for the next request.
    QCOMPARE(client.Get(), QStringLiteral("Not Found"));
    // Clearing the buffer alone would leave the write position past the end. Seeking to 0 as well
    // makes the third body the only content checked below.
    client.Body.buffer().clear();
    client.Body.seek(0);
    QCOMPARE(client.Get(), NoFailure);

    QCOMPARE(client.Body.data(), QByteArray("third"));
    const QList<TRecordedRequest> requests = server.Requests();
    QCOMPARE(requests.size(), 3);
    // Equal connection ids mean that all three requests, the failed one included, went over one
    // connection.
    QCOMPARE(requests[1].ConnectionId, requests[0].ConnectionId);
    QCOMPARE(requests[2].ConnectionId, requests[0].ConnectionId);
}

void TstHttpClient::errorStatusFailsWithReasonPhrase_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reason");
    QTest::newRow("404") << 404 << QByteArray("Not Found");
    QTest::newRow("503 retried by the worker") << 503 << QByteArray("Service Unavailable");
    QTest::newRow("503 worded otherwise") << 503 << QByteArray("Service Temporarily Unavailable");
    QTest::newRow("502") << 502 << QByteArray("Bad Gateway");
    // The reason phrase must come back unchanged, the double and trailing blanks included.
    QTest::newRow("blanks kept as sent") << 500 << QByteArray("Internal  Server Error ");
    // An empty reason gives an empty failure message, which still differs from NoFailure.
    QTest::newRow("no reason") << 400 << QByteArray();
}

void TstHttpClient::errorStatusFailsWithReasonPhrase()
{
    QFETCH(int, status);
    QFETCH(QByteArray, reason);
    TTestHttpServer server;
    server.Enqueue(Reply(status, reason, "error page"));
    TClientRig client(server.Url() + "/");

    // The failure text equals the reason phrase, which the client also keeps in ReasonPhrase along
    // with the status code.
    QCOMPARE(client.Get(), QString::fromLatin1(reason));
    QCOMPARE(client.Http.ReasonPhrase, QString::fromLatin1(reason));
    QCOMPARE(client.Http.StatusCode, status);
}

void TstHttpClient::authenticationRepliesSucceed_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reason");
    QTest::newRow("401") << 401 << QByteArray("Unauthorized");
    QTest::newRow("407") << 407 << QByteArray("Proxy Authentication Required");
}

void TstHttpClient::authenticationRepliesSucceed()
{
    QFETCH(int, status);
    QFETCH(QByteArray, reason);
    TTestHttpServer server;
    TScriptedReply reply = Reply(status, reason, "denied page");
    // Challenge headers for both the server and a proxy are sent, yet the reply is still expected
    // as a plain success with its body delivered.
    reply.Headers = {{"WWW-Authenticate", "Basic realm=\"x\""},
                     {"Proxy-Authenticate", "Basic realm=\"x\""}};
    server.Enqueue(reply);
    TClientRig client(server.Url() + "/");

    QCOMPARE(client.Get(), NoFailure);
    QCOMPARE(client.Body.data(), QByteArray("denied page"));
    QCOMPARE(client.Http.StatusCode, status);
}

void TstHttpClient::followsRedirects()
{
    TTestHttpServer server;
    // The handler answers by target: /start redirects to /final, /gone redirects to /missing, and
    // any unknown target gets a 404.
    server.SetHandler([](const TRecordedRequest& request) {
        if (request.Target == "/start") {
            TScriptedReply moved = Reply(302, "Found", "moved");
            moved.Headers = {{"Location", "/final"}};
            return moved;
        }
        if (request.Target == "/gone") {
            TScriptedReply moved = Reply(301, "Moved Permanently", "moved");
            moved.Headers = {{"Location", "/missing"}};
            return moved;
        }
        if (request.Target == "/final")
            return Reply(200, "OK", "arrived");
        return Reply(404, "Not Found");
    });
    TClientRig client(server.Url() + "/start");

    // Success here shows the client followed Location to /final rather than stopping at the 302.
    QCOMPARE(client.Get(), NoFailure);
    QCOMPARE(client.Body.data(), QByteArray("arrived"));
    QCOMPARE(client.Http.ReasonPhrase, QStringLiteral("OK"));

    // The last status line of the exchange is the one that counts.
    client.Http.URL = server.Url() + "/gone";
    QCOMPARE(client.Get(), QStringLiteral("Not Found"));
}

void TstHttpClient::connectionFailures_data()
{
    // The rows expect a connect to this port to be refused.
    const QString refused = QString::number(TTestHttpServer::RefusedPort());
    QTest::addColumn<QString>("url"); // "{server}" stands for the test server
    QTest::addColumn<QString>("proxy");
    QTest::addColumn<QString>("proxyPort");
    QTest::addColumn<QString>("expected");
    const QString refusedText = QStringLiteral("Winsock - Connection refused (Error #10061)");
    const QString unresolvedText = QStringLiteral("can't resolve hostname to IP address");
    QTest::newRow("refused") << "http://127.0.0.1:" + refused + "/" << QString() << QString()
                             << refusedText;
    // The proxy's refusal yields the same text as a refused direct connect, because the proxy is
    // the first host the client reaches.
    QTest::newRow("refused by the proxy")
        << "{server}/" << QStringLiteral("127.0.0.1") << refused << refusedText;
    QTest::newRow("unresolvable host")
        << "http://" + Unresolvable + "/" << QString() << QString() << unresolvedText;
    // Port 3128 never matters, since the proxy name fails to resolve before any connect.
    QTest::newRow("unresolvable proxy")
        << "{server}/" << Unresolvable << QStringLiteral("3128") << unresolvedText;
    // Only this row reaches the test server, whose default reply hangs up before any status line.
    QTest::newRow("closed before the status line")
        << "{server}/" << QString() << QString()
        << QStringLiteral("HTTP no status code (connection closed prematurely)");
}

void TstHttpClient::connectionFailures()
{
    QFETCH(QString, url);
    QFETCH(QString, proxy);
    QFETCH(QString, proxyPort);
    QFETCH(QString, expected);
    TTestHttpServer server;
    TScriptedReply hangUp;
    hangUp.CloseBeforeStatus = true;
    server.SetDefaultReply(hangUp);
    // replace works in place on the fetched copy of url, putting the server's address where
    // "{server}" stands.
    TClientRig client(url.replace(QLatin1String("{server}"), server.Url()));
    // Empty proxy fields, as in the direct rows, mean no proxy is used.
    client.Http.Proxy = proxy;
    client.Http.ProxyPort = proxyPort;

    QCOMPARE(client.Get(), expected);
}

void TstHttpClient::silentServerTimesOut()
{
    TTestHttpServer server;
    TScriptedReply silent;
    silent.Silent = true;
    server.Enqueue(silent);
    TClientRig client(server.Url() + "/");
    // Timeout counts seconds here: a value of 1 must end the wait between 900 and 5000 ms.
    client.Http.Timeout = 1;
    QElapsedTimer clock;
    clock.start();

    // The time-out text is both the failure message and ReasonPhrase, which is how
    // IsConnectionFailure can catch it from the reason phrase alone.
    QCOMPARE(client.Get(), TimeoutText);

    QCOMPARE(client.Http.ReasonPhrase, TimeoutText);
    QVERIFY2(clock.elapsed() >= 900 && clock.elapsed() < 5000,
             qPrintable(QString::number(clock.elapsed())));
}

void TstHttpClient::tricklingReplyOutlastsTimeout()
{
    TTestHttpServer server;
    TScriptedReply trickle = Reply(200, "OK", "operator: slow\n");
    trickle.TrickleMs = 40; // about 60 bytes: over two seconds in all
    server.Enqueue(trickle);
    TClientRig client(server.Url() + "/");
    // A one-second Timeout against a reply that takes over two seconds: the request must still
    // succeed, so the limit applies to silence between bytes, not to the whole exchange.
    client.Http.Timeout = 1;
    QElapsedTimer clock;
    clock.start();

    QCOMPARE(client.Get(), NoFailure);

    QCOMPARE(client.Body.data(), QByteArray("operator: slow\n"));
    // This makes sure the trickle really outlasted the one-second limit; otherwise the success
    // above would prove nothing.
    QVERIFY(clock.elapsed() > 2000);
}

void TstHttpClient::unansweredConnectTimesOut()
{
    TUnansweringListener listener;
    // Where the kernel still answers connects beyond the queue, no silent target exists and the
    // test is skipped.
    if (!listener.Full)
        QSKIP("this system answers connects beyond the accept queue");
    // ConnectTimeoutMs is static and shared by every client, so it is saved and then set to 1000
    // ms for this one request.
    const int savedConnectTimeout = TSslHttpCli::ConnectTimeoutMs;
    TSslHttpCli::ConnectTimeoutMs = 1000;
    TClientRig client(QStringLiteral("http://127.0.0.1:%1/").arg(listener.Port));
    QElapsedTimer clock;
    clock.start();

    const QString failure = client.Get();
    // It is restored before any QCOMPARE, because a failing compare returns at once and would
    // leave the shortened limit for later tests.
    TSslHttpCli::ConnectTimeoutMs = savedConnectTimeout;

    // A connect that gets no answer reports the same text as the Winsock time-out, which is one of
    // the connection markers.
    QCOMPARE(failure, QStringLiteral("Winsock - Connection timed out (Error #10060)"));
    // Finishing under 5000 ms shows that ConnectTimeoutMs, not the 10-second Timeout, ended the
    // wait.
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
}

void TstHttpClient::proxyCarriesRequest_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("basic");
    QTest::addColumn<QByteArray>("authorization"); // empty: none sent
    QTest::newRow("no credentials") << QString() << QString() << false << QByteArray();
    // Only the first colon separates the user; the colon inside the password is kept as is.
    QTest::newRow("password with a colon")
        << "user"
        << "pa:ss" << true << "Basic " + QByteArray("user:pa:ss").toBase64();
    // Basic credentials are expected only when both a user and a password are set. Either one
    // alone, or no Basic scheme, sends no header.
    QTest::newRow("user without password") << "user" << QString() << true << QByteArray();
    QTest::newRow("password without user") << QString() << "secret" << true << QByteArray();
    QTest::newRow("basic not chosen") << "user"
                                      << "secret" << false << QByteArray();
}

void TstHttpClient::proxyCarriesRequest()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, basic);
    QFETCH(QByteArray, authorization);
    TTestHttpServer service;
    TTestHttpServer proxy;
    proxy.Enqueue(Reply(200, "OK", "via proxy"));
    const QString url = service.Url() + "/?get=num&num=5";
    TClientRig client(url);
    client.Http.Proxy = QStringLiteral("127.0.0.1");
    client.Http.ProxyPort = QString::number(proxy.Port());
    client.Http.ProxyUsername = user;
    client.Http.ProxyPassword = password;
    client.Http.ProxyAuth = basic ? httpAuthBasic : httpAuthNone;

    QCOMPARE(client.Get(), NoFailure);

    QCOMPARE(client.Body.data(), QByteArray("via proxy"));
    // The service's own server receives nothing, since the proxy answers in its place.
    QVERIFY(service.Requests().isEmpty());
    const TRecordedRequest carried = proxy.Requests().value(0);
    // Through a plain-http proxy the request target is the full absolute URL, not just the path.
    QCOMPARE(carried.Target, url.toUtf8());
    QCOMPARE(carried.Headers.value("proxy-authorization"), authorization);
    QCOMPARE(carried.Headers.value("user-agent"), Agent.toUtf8());
}

void TstHttpClient::proxyRefusingTunnel_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reason");
    QTest::addColumn<QString>("expected");
    QTest::newRow("407 is no failure")
        << 407 << QByteArray("Proxy Authentication Required") << NoFailure;
    QTest::newRow("503 fails with its reason")
        << 503 << QByteArray("Service Unavailable") << QStringLiteral("Service Unavailable");
}

// An https lookup through a proxy asks it for a tunnel first; its refusal
// is read like any other reply.
void TstHttpClient::proxyRefusingTunnel()
{
    QFETCH(int, status);
    QFETCH(QByteArray, reason);
    QFETCH(QString, expected);
    TTestHttpServer proxy;
    proxy.Enqueue(Reply(status, reason, "refused"));
    // The service sits on a refused port, so any attempt to reach it directly would end in a
    // refusal instead of the expected result.
    const QString service = QStringLiteral("127.0.0.1:%1").arg(TTestHttpServer::RefusedPort());
    TClientRig client("https://" + service + "/");
    client.Http.Proxy = QStringLiteral("127.0.0.1");
    client.Http.ProxyPort = QString::number(proxy.Port());

    // A 407 from the proxy is not a failure, just as a direct 407 is not, while a 503 fails with
    // its reason phrase.
    QCOMPARE(client.Get(), expected);

    QCOMPARE(client.Http.StatusCode, status);
    QCOMPARE(client.Http.ReasonPhrase, QString::fromLatin1(reason));
    // The proxy's first request is CONNECT with host:port as its target, showing the tunnel was
    // asked for before any https traffic.
    QCOMPARE(proxy.Requests().value(0).Method, QByteArray("CONNECT"));
    QCOMPARE(proxy.Requests().value(0).Target, service.toUtf8());
}

void TstHttpClient::ignoresProxyEnvironment()
{
    TTestHttpServer service;
    TTestHttpServer trap;
    TTestHttpServer proxy;
    const QByteArray trapUrl = trap.Url().toUtf8();
    // Both lower- and upper-case spellings are set, pointing the proxy variables at the trap and
    // marking every host as exempt.
    const QList<QPair<const char*, QByteArray>> environment = {
        {"http_proxy", trapUrl}, {"ALL_PROXY", trapUrl}, {"no_proxy", "*"}, {"NO_PROXY", "*"}};
    for (const auto& [name, value] : environment)
        qputenv(name, value);
    TClientRig client(service.Url() + "/");

    // One Get goes direct and one goes through the explicit proxy, so only the client's own proxy
    // fields may decide the route.
    const QString direct = client.Get();
    client.Http.Proxy = QStringLiteral("127.0.0.1");
    client.Http.ProxyPort = QString::number(proxy.Port());
    const QString proxied = client.Get();
    // The variables are unset before any check, so a failed compare cannot leave them set for
    // later tests.
    for (const auto& [name, value] : environment)
        qunsetenv(name);

    QCOMPARE(direct, NoFailure);
    QCOMPARE(proxied, NoFailure);
    QCOMPARE(service.Requests().size(), 1);
    QCOMPARE(proxy.Requests().size(), 1);
    // An empty trap shows that neither request followed the environment.
    QVERIFY(trap.Requests().isEmpty());
}

void TstHttpClient::badProxyPortFailsBeforeConnecting_data()
{
    QTest::addColumn<QString>("port");
    QTest::newRow("empty") << QString();
    QTest::newRow("not a number") << QStringLiteral("abc");
    QTest::newRow("trailing letter") << QStringLiteral("80a");
    QTest::newRow("leading blank") << QStringLiteral(" 8080");
    // Zero and 65536 fall outside the port range 1 to 65535. The blank and letter rows show that
    // the port must be digits only, with no trimming.
    QTest::newRow("zero") << QStringLiteral("0");
    QTest::newRow("beyond 65535") << QStringLiteral("65536");
}

void TstHttpClient::badProxyPortFailsBeforeConnecting()
{
    QFETCH(QString, port);
    TTestHttpServer service;
    TClientRig client(service.Url() + "/");
    client.Http.Proxy = QStringLiteral("127.0.0.1");
    client.Http.ProxyPort = port;

    const QString failure = client.Get();

    // Each bad port must fail with the "can't connect: " prefix and no connection marker, so the
    // worker would not take it for a connection failure.
    QVERIFY2(failure.startsWith(QLatin1String("can't connect: ")), qPrintable(failure));
    QVERIFY2(!CarriesConnectionMarker(failure), qPrintable(failure));
    // No request reaches the service, so the port is rejected before any connect.
    QVERIFY(service.Requests().isEmpty());
}

void TstHttpClient::abortEndsSilentRequestQuickly()
{
    TTestHttpServer server;
    TScriptedReply silent;
    silent.Silent = true;
    server.Enqueue(silent);
    TClientRig client(server.Url() + "/");
    // A 60-second timeout means only the abort flag can end the request within the 1500 ms bound
    // below.
    client.Http.Timeout = 60;
    std::atomic<bool> abort{false};
    client.Http.AbortWhen = &abort;
    QElapsedTimer clock;
    clock.start();
    // The closer waits until the server has recorded the request, for up to 5000 ms, so the abort
    // lands while the client is waiting for the reply.
    std::thread closer([&] {
        server.WaitForRequests(1, 5000);
        abort = true;
    });

    const QString failure = client.Get();
    // The thread is joined before the checks, so it never outlives server and abort, which it uses
    // by reference.
    closer.join();

    // Abort gives its own text, distinct from the time-out message.
    QCOMPARE(failure, QStringLiteral("Request aborted"));
    QVERIFY2(clock.elapsed() < 1500, qPrintable(QString::number(clock.elapsed())));
}

void TstHttpClient::tls_data()
{
    QTest::addColumn<bool>("untrustedServer");
    QTest::addColumn<QString>("passPhrase");
    QTest::addColumn<bool>("caFileThere");
    QTest::addColumn<QString>("failureNames"); // empty: the request succeeds
    QTest::newRow("client certificate accepted") << false << PassPhrase << true << QString();
    // A wrong pass phrase is expected to name the key file in the failure.
    QTest::newRow("wrong pass phrase")
        << false << QStringLiteral("wrong") << true << QStringLiteral("01key.pem");
    QTest::newRow("untrusted server certificate")
        << true << PassPhrase << true << QStringLiteral("certificate");
    // Without 01ca.pem in the current folder, the client has no CA that signed the test server's
    // certificate.
    QTest::newRow("CA not among the system's, no 01ca.pem")
        << false << PassPhrase << false << QStringLiteral("certificate");
}

void TstHttpClient::tls()
{
    QFETCH(bool, untrustedServer);
    QFETCH(QString, passPhrase);
    QFETCH(bool, caFileThere);
    QFETCH(QString, failureNames);
    QTemporaryDir workFolder;
    // The client files are copied under fixed names into a fresh folder, because the context names
    // them relative to the current directory.
    QVERIFY(QFile::copy(FCerts.ClientCert, workFolder.filePath("01cert.pem")));
    QVERIFY(QFile::copy(FCerts.ClientKey, workFolder.filePath("01key.pem")));
    if (caFileThere)
        QVERIFY(QFile::copy(FCerts.CaCert, workFolder.filePath("01ca.pem")));
    // Declared after workFolder, so it is destroyed first and restores the directory before the
    // folder is deleted.
    TCurrentDirGuard inWorkFolder(workFolder.path());
    TTestHttpServer server;
    // The server demands a client certificate that the CA signed.
    server.EnableTls(untrustedServer ? FCerts.UntrustedCert : FCerts.ServerCert,
                     untrustedServer ? FCerts.UntrustedKey : FCerts.ServerKey, FCerts.CaCert);
    server.Enqueue(Reply(200, "OK", "secure"));
    TSslContext context;
    context.SslCertFile = QStringLiteral("01cert.pem");
    context.SslPrivKeyFile = QStringLiteral("01key.pem");
    context.SslVerifyPeer = true;
    context.SslPassPhrase = passPhrase;
    TClientRig client(server.Url() + "/");
    // The client reaches the context through a pointer; context lives until this function returns.
    client.Http.SslContext = &context;

    const QString failure = client.Get();

    if (failureNames.isEmpty()) {
        QCOMPARE(failure, NoFailure);
        QCOMPARE(client.Body.data(), QByteArray("secure"));
        return;
    }
    // The failure text must contain the expected name yet carry no connection marker, so the
    // worker would not take it for a connection failure.
    QVERIFY2(failure.contains(failureNames), qPrintable(failure));
    QVERIFY2(!CarriesConnectionMarker(failure), qPrintable(failure));
    // The handshake fails before the server records any HTTP request.
    QVERIFY(server.Requests().isEmpty());
}

QTEST_GUILESS_MAIN(TstHttpClient)
#include "tst_httpclient.moc"
