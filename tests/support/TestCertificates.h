#pragma once

#include <QString>

// Certificates for TLS tests, made afresh in a folder at run time. The CA
// signed the server and client certificates; the untrusted server
// certificate is self-signed. All paths are absolute.
struct TTestCertificates
{
    QString CaCert;        // "01ca.pem", the name the client trusts beside the system's CAs
    QString ServerCert;    // for 127.0.0.1 and localhost
    QString ServerKey;     // not encrypted
    QString ClientCert;    // "01cert.pem"
    QString ClientKey;     // "01key.pem", encrypted with the pass phrase
    QString UntrustedCert; // for 127.0.0.1, signed by no CA
    QString UntrustedKey;
};

// Runs the openssl command in folder; throws std::runtime_error with its
// output when a step fails.
TTestCertificates CreateTestCertificates(const QString& folder, const QString& passPhrase);
