/*
 * Builds a small set of certificates for TLS tests by running the openssl command-line tool in a
 * given folder. CreateTestCertificates first writes an openssl.cnf that holds the extension
 * sections. It then makes the CA key and self-signed CA certificate, and only after that the
 * server and client certificates, because IssueCertificate signs with 01ca.pem and ca.key read
 * from that folder. Every step goes through OpenSsl, which runs one openssl command with the
 * folder as working directory and throws with the tool's output on any failure.
 */
#include "TestCertificates.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <stdexcept>

namespace {

// prompt = no lets req take the subject from -subj without asking. The [dn] section exists because
// req requires a distinguished_name section. [ca], [server] and [client] are chosen by name
// through -extensions.
const char* const Config = R"([req]
distinguished_name = dn
prompt = no
[dn]
CN = placeholder
[ca]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[server]
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = IP:127.0.0.1, DNS:localhost
[client]
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = clientAuth
)";

// The pass phrase reaches openssl through its environment, never its
// command line, where other processes could read it.
const char* const PassVariable = "KALVITRA_TEST_KEY_PASS";

// Throws when openssl cannot start, does not finish within 60 s, crashes or exits non-zero. The
// message carries the arguments and everything the tool printed.
void OpenSsl(const QString& folder, const QString& passPhrase, const QStringList& arguments)
{
    QProcess openssl;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(PassVariable), passPhrase);
    openssl.setProcessEnvironment(environment);
    openssl.setWorkingDirectory(folder);
    // Merged so that readAll in the error message holds stderr as well as stdout.
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"), arguments);
    if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0)
        throw std::runtime_error("openssl " + arguments.join(' ').toStdString() +
                                 " failed: " + openssl.errorString().toStdString() + "\n" +
                                 openssl.readAll().toStdString());
}

// Returns an argument list instead of running it, so a caller can append options such as a cipher
// for an encrypted key.
QStringList NewKey(const QString& file)
{
    return {"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", file};
}

// A certificate request for key, signed by the CA with the given extensions.
void IssueCertificate(const QString& folder, const QString& passPhrase, const QString& key,
                      const QString& subject, const QString& extensions, const QString& serial,
                      const QString& out)
{
    const QString request = out + ".csr";
    // The request is written beside the certificate as out + ".csr" and is left there. The same
    // -passin lets req load the encrypted client key. The next call signs the request with the CA
    // key and copies the named extension section from openssl.cnf.
    OpenSsl(folder, passPhrase,
            {"req", "-config", "openssl.cnf", "-new", "-key", key, "-passin",
             QStringLiteral("env:") + PassVariable, "-subj", subject, "-out", request});
    OpenSsl(folder, passPhrase,
            {"x509", "-req", "-in", request, "-CA", "01ca.pem", "-CAkey", "ca.key", "-set_serial",
             serial, "-days", "3650", "-extfile", "openssl.cnf", "-extensions", extensions, "-out",
             out});
}

} // namespace

TTestCertificates CreateTestCertificates(const QString& folder, const QString& passPhrase)
{
    QFile config(QDir(folder).filePath(QStringLiteral("openssl.cnf")));
    if (!config.open(QIODevice::WriteOnly) || config.write(Config) < 0)
        throw std::runtime_error("cannot write " + config.fileName().toStdString());
    config.close();

    OpenSsl(folder, passPhrase, NewKey("ca.key"));
    OpenSsl(folder, passPhrase,
            {"req", "-config", "openssl.cnf", "-new", "-x509", "-key", "ca.key", "-subj",
             "/CN=Kalvitra Test CA", "-days", "3650", "-extensions", "ca", "-out", "01ca.pem"});

    OpenSsl(folder, passPhrase, NewKey("server.key"));
    // Each certificate this CA issues gets its own serial: 2 for the server, 3 for the client.
    IssueCertificate(folder, passPhrase, "server.key", "/CN=127.0.0.1", "server", "2",
                     "server.pem");

    // Only the client key is encrypted, and openssl reads its pass phrase from the environment
    // variable.
    OpenSsl(folder, passPhrase,
            NewKey("01key.pem") << "-aes-256-cbc"
                                << "-pass" << QStringLiteral("env:") + PassVariable);
    IssueCertificate(folder, passPhrase, "01key.pem", "/CN=Kalvitra Test Client", "client", "3",
                     "01cert.pem");

    // Self-signed in one step with a fresh key left unencrypted by -noenc. It carries the server
    // extensions, so it looks like a valid server certificate that the test CA never signed.
    OpenSsl(folder, passPhrase, {"req",    "-config",       "openssl.cnf",
                                 "-x509",  "-new",          "-newkey",
                                 "ec",     "-pkeyopt",      "ec_paramgen_curve:P-256",
                                 "-noenc", "-keyout",       "untrusted.key",
                                 "-subj",  "/CN=127.0.0.1", "-days",
                                 "3650",   "-extensions",   "server",
                                 "-out",   "untrusted.pem"});

    const QDir dir(folder);
    return {dir.absoluteFilePath("01ca.pem"),     dir.absoluteFilePath("server.pem"),
            dir.absoluteFilePath("server.key"),   dir.absoluteFilePath("01cert.pem"),
            dir.absoluteFilePath("01key.pem"),    dir.absoluteFilePath("untrusted.pem"),
            dir.absoluteFilePath("untrusted.key")};
}
