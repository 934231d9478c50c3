/*
 * Tabulates which failure texts IsConnectionFailure counts as connection failures, given the
 * failure message and the reply's reason phrase. The true rows show the markers: "socket" in any
 * ASCII case, the Winsock error numbers 10061 and 10060, an exact case-sensitive "Service
 * Unavailable", and the time-out text in either argument. Unreachable hosts and networks, name
 * lookup failures, 404 and early closes all give false.
 */
#include "worker/FailureClass.h"

#include <QTest>

class TFailureClassTest : public QObject
{
    Q_OBJECT

private slots:
    void Classify_data();
    void Classify();
};

void TFailureClassTest::Classify_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("reasonPhrase");
    QTest::addColumn<bool>("connection");

    QTest::newRow("refused") << "Winsock - Connection refused (Error #10061)"
                             << "" << true;
    QTest::newRow("timed out") << "Winsock - Connection timed out (Error #10060)"
                               << "" << true;
    QTest::newRow("socket in the description") << "Winsock - Socket is not connected (Error #10057)"
                                               << "" << true;
    QTest::newRow("SOCKET in capitals") << "SOCKET FAILED"
                                        << "" << true;
    // A marker anywhere in the text counts, so the "can't connect: " prefix does not hide the
    // refusal behind it.
    QTest::newRow("can't connect, refused")
        << "can't connect: Winsock - Connection refused (Error #10061)"
        << "" << true;
    // Other Winsock errors, such as 10065 and 10051, carry none of the markers and give false.
    QTest::newRow("unreachable host") << "Winsock - No route to host (Error #10065)"
                                      << "" << false;
    QTest::newRow("unreachable network") << "Winsock - Network is unreachable (Error #10051)"
                                         << "" << false;
    QTest::newRow("name lookup") << "can't resolve hostname to IP address"
                                 << "" << false;
    QTest::newRow("503") << "Service Unavailable"
                         << "Service Unavailable" << true;
    // Case matters here, unlike for "socket": the lower-case 503 text and the reworded one both
    // give false.
    QTest::newRow("503 in lower case") << "service unavailable"
                                       << "service unavailable" << false;
    QTest::newRow("503 worded otherwise") << "Service Temporarily Unavailable"
                                          << "Service Temporarily Unavailable" << false;
    QTest::newRow("404") << "Not Found"
                         << "Not Found" << false;
    QTest::newRow("own time-out") << "Request aborted on timeout"
                                  << "Request aborted on timeout" << true;
    // The time-out is caught from the reason phrase alone, since the message in this row carries
    // no marker.
    QTest::newRow("time-out told only by the reason phrase")
        << "something else"
        << "Request aborted on timeout" << true;
    QTest::newRow("closed early") << "HTTP no status code (connection closed prematurely)"
                                  << "" << false;
    // Only A to Z are lowered: the Kelvin sign would become "k" under Unicode rules.
    QTest::newRow("Kelvin sign is no K") << "SOC\u212AET"
                                         << "" << false;
}

void TFailureClassTest::Classify()
{
    QFETCH(QString, message);
    QFETCH(QString, reasonPhrase);
    QFETCH(bool, connection);

    QCOMPARE(IsConnectionFailure(message, reasonPhrase), connection);
}

QTEST_APPLESS_MAIN(TFailureClassTest)
#include "tst_failureclass.moc"
