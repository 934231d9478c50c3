#include "platform/TSslHttpCli.h"

#include <QFile>
#include <QIODevice>
#include <QRegularExpression>

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>

std::atomic<int> TSslHttpCli::ConnectTimeoutMs{21000};
std::atomic<int> TSslHttpCli::MsPerTimeoutSecond{1000};

namespace {

using Clock = std::chrono::steady_clock;

// The longest a request goes without looking at its abort flag and its
// time-out: closing the window must not wait for a silent server.
constexpr int PollMs = 100;

const QString ResolveFailed = QStringLiteral("can't resolve hostname to IP address");
const QString ClosedPrematurely =
    QStringLiteral("HTTP no status code (connection closed prematurely)");
const QString AbortedOnTimeout = QStringLiteral("Request aborted on timeout");
const QString Aborted = QStringLiteral("Request aborted");
// Winsock's WSAEINVAL, the error a connect to a port that is no number gives.
const QString BadProxyPort =
    QStringLiteral("can't connect: Winsock - Invalid argument (Error #10022)");

QString SystemDescription(long osErrno)
{
    return QString::fromStdString(std::generic_category().message(static_cast<int>(osErrno)));
}

// The worker sorts failures by these texts, so an OS error of a failed
// connect is reported with the Winsock number and wording it stands for.
QString WinsockMessage(long osErrno)
{
    struct Known
    {
        int Errno;
        int Winsock;
        const char* Text;
    };
    static const Known known[] = {
        {ECONNREFUSED, 10061, "Connection refused"},
        {ETIMEDOUT, 10060, "Connection timed out"},
        {EHOSTUNREACH, 10065, "No route to host"},
        {ENETUNREACH, 10051, "Network is unreachable"},
        {ECONNRESET, 10054, "Connection reset by peer"},
        {ENOTCONN, 10057, "Socket is not connected"},
    };
    for (const Known& k : known) {
        if (k.Errno == osErrno)
            return QStringLiteral("Winsock - %1 (Error #%2)")
                .arg(QLatin1String(k.Text))
                .arg(k.Winsock);
    }
    return QStringLiteral("Winsock - %1 (Error #%2)").arg(SystemDescription(osErrno)).arg(osErrno);
}

// libcurl's own texts must never be taken for a connection failure or for
// a service's 503, which the worker recognises by these markers.
QString Sanitised(QString text)
{
    static const QRegularExpression socketWord(QStringLiteral("socket"),
                                               QRegularExpression::CaseInsensitiveOption);
    text.replace(socketWord, QStringLiteral("connection"));
    text.replace(QStringLiteral("#1006"), QStringLiteral("no. 1006"));
    if (text == QLatin1String("Service Unavailable"))
        text += QStringLiteral(" (HTTP client)");
    return text;
}

// "HTTP/1.1 404 Not Found\r\n" gives "Not Found": what follows the
// three-digit code and one blank, as sent.
QString ReasonOf(QByteArray statusLine)
{
    while (statusLine.endsWith('\n') || statusLine.endsWith('\r'))
        statusLine.chop(1);
    const qsizetype codeStart = statusLine.indexOf(' ');
    if (codeStart < 0)
        return {};
    return QString::fromUtf8(statusLine.mid(codeStart + 1 + 4));
}

bool ValidPort(const QString& port)
{
    const bool digits =
        !port.isEmpty() && port.size() <= 5 &&
        std::all_of(port.begin(), port.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    return digits && port.toInt() >= 1 && port.toInt() <= 65535;
}

// CURL and CURLM are both void, so each handle kind has its own deleter.
struct EasyDeleter
{
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter
{
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListDeleter
{
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

} // namespace

// The handles live as long as the client, so the connection stays in the
// multi handle's cache between requests and is reused (keep-alive).
struct TSslHttpCli::Transfer
{
    // The easy handle first: curl_easy_init sets libcurl up when a test
    // did not call curl_global_init.
    std::unique_ptr<CURL, EasyDeleter> Easy{curl_easy_init()};
    std::unique_ptr<CURLM, MultiDeleter> Multi{curl_multi_init()};
    std::unique_ptr<curl_slist, ListDeleter> Headers;
    char ErrorBuffer[CURL_ERROR_SIZE] = {};

    QIODevice* Sink = nullptr;
    QByteArray StatusLine;
    Clock::time_point LastActivity;
    QByteArray SystemCas; // read once, on the first request that needs it

    void Touch() { LastActivity = Clock::now(); }

    QByteArray CaBundleWith(const QString& caFile);
    void ApplyTls(const TSslContext* tls, bool https);
    void ApplyProxy(const TSslHttpCli& client);
    CURLcode Run(const TSslHttpCli& client, bool& timedOut, bool& aborted);
    QString FailureText(CURLcode code);

    static size_t OnHeader(char* data, size_t size, size_t count, void* self);
    static size_t OnBody(char* data, size_t size, size_t count, void* self);
    static int OnTraffic(CURL*, curl_infotype type, char*, size_t, void* self);
};

size_t TSslHttpCli::Transfer::OnHeader(char* data, size_t size, size_t count, void* self)
{
    auto* t = static_cast<Transfer*>(self);
    t->Touch();
    const QByteArray line(data, static_cast<qsizetype>(size * count));
    // Every reply of the exchange (redirects, a proxy's answer to CONNECT,
    // interim replies) starts over; the last status line is the one that counts.
    if (line.startsWith("HTTP/"))
        t->StatusLine = line;
    return size * count;
}

size_t TSslHttpCli::Transfer::OnBody(char* data, size_t size, size_t count, void* self)
{
    auto* t = static_cast<Transfer*>(self);
    t->Touch();
    const qint64 length = static_cast<qint64>(size * count);
    if (t->Sink && t->Sink->write(data, length) != length)
        return 0;
    return size * count;
}

// Verbose traffic reports every byte on the wire, the TLS handshake and
// the request included, which is what the inactivity time-out measures.
int TSslHttpCli::Transfer::OnTraffic(CURL*, curl_infotype type, char*, size_t, void* self)
{
    if (type != CURLINFO_TEXT)
        static_cast<Transfer*>(self)->Touch();
    return 0;
}

QByteArray TSslHttpCli::Transfer::CaBundleWith(const QString& caFile)
{
    if (SystemCas.isEmpty()) {
        char* systemBundle = nullptr;
        curl_easy_getinfo(Easy.get(), CURLINFO_CAINFO, &systemBundle);
        QFile system(QFile::decodeName(systemBundle ? systemBundle : ""));
        if (system.open(QIODevice::ReadOnly))
            SystemCas = system.readAll() + '\n';
    }
    QFile extra(caFile);
    if (!extra.open(QIODevice::ReadOnly))
        return SystemCas;
    return SystemCas + extra.readAll();
}

void TSslHttpCli::Transfer::ApplyTls(const TSslContext* tls, bool https)
{
    CURL* easy = Easy.get();
    const bool verify = !tls || tls->SslVerifyPeer;
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, verify ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, verify ? 2L : 0L);
    // sslV23_CLIENT: the highest version both sides speak.
    curl_easy_setopt(easy, CURLOPT_SSLVERSION, CURL_SSLVERSION_DEFAULT);

    const QByteArray cert = tls ? QFile::encodeName(tls->SslCertFile) : QByteArray();
    const QByteArray key = tls ? QFile::encodeName(tls->SslPrivKeyFile) : QByteArray();
    curl_easy_setopt(easy, CURLOPT_SSLCERT, cert.isEmpty() ? nullptr : cert.constData());
    curl_easy_setopt(easy, CURLOPT_SSLKEY, key.isEmpty() ? nullptr : key.constData());
    // Without a pass phrase OpenSSL would ask for one on the terminal.
    const QByteArray passPhrase = tls ? tls->SslPassPhrase.toUtf8() : QByteArray();
    curl_easy_setopt(easy, CURLOPT_KEYPASSWD, passPhrase.constData());

    if (https && tls && !tls->SslCAFile.isEmpty() && QFile::exists(tls->SslCAFile)) {
        const QByteArray bundle = CaBundleWith(tls->SslCAFile);
        curl_blob blob{const_cast<char*>(bundle.constData()), static_cast<size_t>(bundle.size()),
                       CURL_BLOB_COPY};
        curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
    } else {
        curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, nullptr);
    }
}

void TSslHttpCli::Transfer::ApplyProxy(const TSslHttpCli& client)
{
    CURL* easy = Easy.get();
    // Set even when empty, and with no exemptions, so that the *_proxy and
    // no_proxy variables of the environment play no part.
    curl_easy_setopt(easy, CURLOPT_PROXY, client.Proxy.toUtf8().constData());
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
    curl_easy_setopt(easy, CURLOPT_PROXYPORT,
                     client.Proxy.isEmpty() ? 0L : client.ProxyPort.toLong());
    curl_easy_setopt(easy, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));

    const bool basic = !client.Proxy.isEmpty() && client.ProxyAuth == httpAuthBasic &&
                       !client.ProxyUsername.isEmpty() && !client.ProxyPassword.isEmpty();
    curl_easy_setopt(easy, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME,
                     basic ? client.ProxyUsername.toUtf8().constData() : nullptr);
    curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD,
                     basic ? client.ProxyPassword.toUtf8().constData() : nullptr);
}

// Drives the transfer on the calling thread, waking at least every PollMs
// to look at the abort flag and the inactivity time-out.
CURLcode TSslHttpCli::Transfer::Run(const TSslHttpCli& client, bool& timedOut, bool& aborted)
{
    CURLM* multi = Multi.get();
    curl_multi_add_handle(multi, Easy.get());
    const auto limit =
        std::chrono::milliseconds(qint64(client.Timeout) * MsPerTimeoutSecond.load());
    CURLcode result = CURLE_OK;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            result = CURLE_OUT_OF_MEMORY;
            break;
        }
        if (running == 0) {
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
                if (message->msg == CURLMSG_DONE)
                    result = message->data.result;
            }
            break;
        }
        if (client.AbortWhen && client.AbortWhen->load()) {
            aborted = true;
            break;
        }
        if (client.Timeout > 0 && Clock::now() - LastActivity >= limit) {
            timedOut = true;
            break;
        }
        curl_multi_poll(multi, nullptr, 0, PollMs, nullptr);
    }
    // Removing an unfinished transfer closes its connection; a finished
    // one leaves it in the cache for the next request.
    curl_multi_remove_handle(multi, Easy.get());
    return result;
}

QString TSslHttpCli::Transfer::FailureText(CURLcode code)
{
    long osErrno = 0;
    curl_easy_getinfo(Easy.get(), CURLINFO_OS_ERRNO, &osErrno);
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return ResolveFailed;
    case CURLE_OPERATION_TIMEDOUT: // only the connect phase has a libcurl time-out
        return WinsockMessage(ETIMEDOUT);
    case CURLE_GOT_NOTHING:
        return ClosedPrematurely;
    case CURLE_COULDNT_CONNECT:
        if (osErrno != 0)
            return WinsockMessage(osErrno);
        break;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        // libcurl never clears the OS error, so it belongs to this failure
        // only when libcurl's text quotes it.
        if (osErrno != 0 && QString::fromUtf8(ErrorBuffer).contains(SystemDescription(osErrno)))
            return WinsockMessage(osErrno);
        if (StatusLine.isEmpty())
            return ClosedPrematurely;
        break;
    default:
        break;
    }
    const QString text = QString::fromUtf8(ErrorBuffer);
    return Sanitised(text.isEmpty() ? QString::fromUtf8(curl_easy_strerror(code)) : text);
}

TSslHttpCli::TSslHttpCli() : FTransfer(std::make_unique<Transfer>())
{
    Transfer* t = FTransfer.get();
    CURL* easy = t->Easy.get();
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t->ErrorBuffer);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 20L);
    // HTTP/2 has no reason phrases, and the worker reads them.
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, t);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, t);
    curl_easy_setopt(easy, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(easy, CURLOPT_DEBUGFUNCTION, &Transfer::OnTraffic);
    curl_easy_setopt(easy, CURLOPT_DEBUGDATA, t);
    curl_easy_setopt(easy, CURLOPT_SSLCERTTYPE, "PEM");
    curl_easy_setopt(easy, CURLOPT_SSLKEYTYPE, "PEM");
}

TSslHttpCli::~TSslHttpCli() = default;

void TSslHttpCli::Get()
{
    Transfer* t = FTransfer.get();
    CURL* easy = t->Easy.get();
    ReasonPhrase.clear();
    StatusCode = 0;
    t->StatusLine.clear();
    t->ErrorBuffer[0] = '\0';
    t->Sink = RcvdStream;

    if (!Proxy.isEmpty() && !ValidPort(ProxyPort))
        throw EHttpException(BadProxyPort);
    if (AbortWhen && AbortWhen->load())
        throw EHttpException(Aborted);

    const QByteArray url = URL.toUtf8();
    curl_easy_setopt(easy, CURLOPT_URL, url.constData());
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    curl_slist* headers = curl_slist_append(nullptr, ("Accept: " + Accept.toUtf8()).constData());
    headers = curl_slist_append(headers, ("User-Agent: " + Agent.toUtf8()).constData());
    t->Headers.reset(headers);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(ConnectTimeoutMs.load()));
    t->ApplyProxy(*this);
    t->ApplyTls(SslContext, URL.startsWith(QLatin1String("https:"), Qt::CaseInsensitive));

    bool timedOut = false;
    bool aborted = false;
    t->Touch();
    const CURLcode result = t->Run(*this, timedOut, aborted);

    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    if (status == 0 && result != CURLE_OK) // a proxy that refused the tunnel
        curl_easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &status);
    StatusCode = static_cast<int>(status);
    ReasonPhrase = ReasonOf(t->StatusLine);

    if (aborted)
        throw EHttpException(Aborted);
    if (timedOut) {
        ReasonPhrase = AbortedOnTimeout;
        throw EHttpException(AbortedOnTimeout);
    }
    const bool httpFailure = status >= 400 && status != 401 && status != 407;
    if (httpFailure)
        throw EHttpException(ReasonPhrase);
    if (result != CURLE_OK && !(status == 407 && result == CURLE_RECV_ERROR))
        throw EHttpException(t->FailureText(result));
}
