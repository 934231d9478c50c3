/*
 * Builds the worker's HTTPS client from the settings, sends one GET per number and turns the
 * received body into reply values. CreateClient must run before SendLookup. The client writes into
 * the worker's own buffer, which SendLookup empties before each request and ReadLookupReply
 * decodes afterwards.
 */
#include "worker/LookupReply.h"
#include "worker/Settings.h"
#include "worker/TextFunctions.h"
#include "worker/uScraper.h"

#include <QBuffer>

void TScraper::CreateClient()
{
    // The settings are read anew on every run, so an edit to kalvitra.ini takes effect at the next
    // start.
    const TSettings settings = ReadSettings();
    FLookupEndpoint = settings.LookupEndpoint;

    sslcontext = std::make_unique<TSslContext>();
    sslcontext->SslCertFile = QStringLiteral("01cert.pem");
    sslcontext->SslPrivKeyFile = QStringLiteral("01key.pem");
    sslcontext->SslVerifyPeer = true;
    sslcontext->SslVersionMethod = sslV23_CLIENT;
    sslcontext->SslPassPhrase = settings.KeyPassPhrase;

    localhttp = std::make_unique<TSslHttpCli>();
    localhttp->SslContext = sslcontext.get();
    localhttp->MultiThreaded = true;
    FRcvdStream = std::make_unique<QBuffer>();
    FRcvdStream->open(QIODevice::ReadWrite);
    localhttp->RcvdStream = FRcvdStream.get();
    localhttp->Accept = QStringLiteral("text/html, */*");
    // ChooseProxy lowers this to 60 as soon as a proxy list is in use.
    localhttp->Timeout = 120;
    localhttp->Agent = QStringLiteral(
        "Mozilla/5.0 (Windows NT 6.1; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
        "Chrome/109.0.0.0 Safari/537.36");
    // AbortRequest sets this flag, so closing the window can end a request under way.
    localhttp->AbortWhen = &FAbortRequested;
}

void TScraper::SendLookup(const QString& number)
{
    Log(QStringLiteral("Загружаем ") + number);
    // QBuffer's data is not replaced while the buffer is open, so it is closed, emptied and
    // reopened at position 0; a short reply then leaves no tail of an earlier, longer one.
    FRcvdStream->close();
    FRcvdStream->setData(QByteArray());
    FRcvdStream->open(QIODevice::ReadWrite);
    // For example, "+7 911" goes out as "%2B7%20911".
    localhttp->URL =
        FLookupEndpoint + QStringLiteral("/?get=num&num=") + PercentEncodeNumber(number);
    localhttp->Get();
}

TReplyValues TScraper::ReadLookupReply()
{
    // Passing the full size makes StreamToText read every received byte from the start.
    return ExtractReplyValues(StreamToText(FRcvdStream.get(), FRcvdStream->size()));
}
