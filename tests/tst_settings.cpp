/*
 * Checks ReadSettings against an ini file placed in a temporary program folder. Before each test,
 * init makes a fresh folder and points the program folder at it; after each test, cleanup clears
 * that setting and then deletes the folder. The data rows cover keys at top level and under
 * General, a section that is ignored, commas and quotes in values, and an empty file. A missing
 * file must give the built-in defaults.
 */
#include "platform/ProgramFolder.h"
#include "worker/Settings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TSettingsTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void Read_data();
    void Read();
    void MissingFile();

private:
    // Held by pointer so each test gets a new folder and the old one is deleted in cleanup.
    std::unique_ptr<QTemporaryDir> FFolder;
};

void TSettingsTest::init()
{
    FFolder = std::make_unique<QTemporaryDir>();
    QVERIFY(FFolder->isValid());
    SetProgramFolder(FFolder->path());
}

void TSettingsTest::cleanup()
{
    // The program folder is cleared before the directory is removed, so it never names a folder
    // that no longer exists.
    SetProgramFolder(QString());
    FFolder.reset();
}

void TSettingsTest::Read_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<QString>("passPhrase");

    // The expected defaults come from a default-built TSettings, so any row that lacks a key
    // expects the same value the reader falls back to.
    const QString defaultEndpoint = TSettings().LookupEndpoint;
    const QString defaultPassPhrase = TSettings().KeyPassPhrase;
    QTest::newRow("both keys") << QByteArray("LookupEndpoint=https://lookup.test:8443\n"
                                             "KeyPassPhrase=s3cret\n")
                               << "https://lookup.test:8443"
                               << "s3cret";
    // A key under General reads the same as a key given with no section.
    QTest::newRow("General section")
        << QByteArray("[General]\nKeyPassPhrase=other\n") << defaultEndpoint << "other";
    QTest::newRow("other section ignored")
        << QByteArray("[Run]\nLookupEndpoint=http://x\n") << defaultEndpoint << defaultPassPhrase;
    // A value with commas comes back as one unchanged string.
    QTest::newRow("commas kept") << QByteArray("KeyPassPhrase=a,b,c\n") << defaultEndpoint
                                 << "a,b,c";
    // Surrounding double quotes are removed, and the comma and space inside them are kept.
    QTest::newRow("quoted") << QByteArray("KeyPassPhrase=\"a, b\"\n") << defaultEndpoint << "a, b";
    QTest::newRow("empty file") << QByteArray() << defaultEndpoint << defaultPassPhrase;
}

void TSettingsTest::Read()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, endpoint);
    QFETCH(QString, passPhrase);

    // The reader looks for this file name in the program folder.
    QFile file(FFolder->filePath(QStringLiteral("kalvitra.ini")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(ini);
    file.close();

    const TSettings settings = ReadSettings();
    QCOMPARE(settings.LookupEndpoint, endpoint);
    QCOMPARE(settings.KeyPassPhrase, passPhrase);
}

void TSettingsTest::MissingFile()
{
    const TSettings settings = ReadSettings();
    // No file was written, so the fixed defaults apply.
    QCOMPARE(settings.LookupEndpoint, QStringLiteral("http://127.0.0.1:8077"));
    QCOMPARE(settings.KeyPassPhrase, QStringLiteral("kobaltix"));
}

QTEST_GUILESS_MAIN(TSettingsTest)
#include "tst_settings.moc"
