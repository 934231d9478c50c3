/*
 * Tests the results CSV writer and the export action. WriteResultsCsv is run into an in-memory
 * buffer so its exact bytes can be compared: the header, quoting, formula prefixing and code page.
 * ExportResults is run against a fresh temporary program folder with a fixed clock, so the file
 * name is known in advance. init swaps the error box, open-document and clock hooks for recorders,
 * and cleanup clears them before the folder is removed. Each test then checks the written file,
 * the recorded open requests and error boxes, and the lines in the log memo.
 */
#include "main/ResultsCsv.h"
#include "main/ResultsExport.h"
#include "platform/MessageBox.h"
#include "platform/OpenDocument.h"
#include "platform/ProgramFolder.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The header row the writer must emit, given as raw output bytes: five quoted, semicolon-separated
// names ending in CRLF.
const QByteArray Header =
    "\"\xD2\xE5\xEB\xE5\xF4\xEE\xED\";\"\xCE\xEF\xE5\xF0\xE0\xF2\xEE\xF0\";"
    "\"\xD0\xE5\xE3\xE8\xEE\xED\x31\";\"\xD0\xE5\xE3\xE8\xEE\xED\x32\";\"UTC\"\r\n";

// The five result columns in the window's order.
struct TColumns
{
    // Row i is the i-th entry of every list, so rows are added only through Add to keep the lists
    // the same length.
    QStringList Phone, Region, TimezoneRegion, Operator, Utc;

    // Its parameter order (phone, operator, region, ...) differs from the field order. Each value
    // goes into its named list, so call sites pass the operator second.
    void Add(const QString& phone, const QString& op, const QString& region,
             const QString& timezoneRegion, const QString& utc)
    {
        Phone << phone;
        Operator << op;
        Region << region;
        TimezoneRegion << timezoneRegion;
        Utc << utc;
    }
};

// Writes through a QBuffer into a byte array, so no file is touched. The columns are passed in CSV
// order: phone, operator, region, timezone region, UTC.
QByteArray Csv(const TColumns& columns)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    WriteResultsCsv(buffer, columns.Phone, columns.Operator, columns.Region, columns.TimezoneRegion,
                    columns.Utc);
    return bytes;
}

// Decoded from the local 8-bit encoding, so the expected message uses the platform's own wording
// for the errno.
QString SystemDescription(int error)
{
    return QString::fromLocal8Bit(strerror(error));
}
} // namespace

class TResultsExportTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void Content_data();
    void Content();
    void Field_data();
    void Field();
    void Export();
    void SameSecondReplaces();
    void CannotCreate_data();
    void CannotCreate();
    void CannotWrite();

private:
    void RunExport(const TColumns& columns);
    QString ResultsPath() const;

    // Recreated by init for every test function and data row, so no file carries over from one row
    // to the next.
    std::unique_ptr<QTemporaryDir> FFolder;
    std::unique_ptr<QPlainTextEdit> FLogsMemo;
    QStringList FErrorBoxes;   // caption + "|" + text
    QStringList FOpenRequests; // full paths
    QList<QByteArray> FOpened; // the file's bytes on disk at each request
};

void TResultsExportTest::initTestCase()
{
    // The display name becomes the error box caption, which is why the expected boxes start with
    // "Kalvitra|".
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Kalvitra"));
}

void TResultsExportTest::init()
{
    FFolder = std::make_unique<QTemporaryDir>();
    QVERIFY(FFolder->isValid());
    // ExportResults writes its file into the program folder.
    SetProgramFolder(FFolder->path());
    FLogsMemo = std::make_unique<QPlainTextEdit>();
    FErrorBoxes.clear();
    FOpenRequests.clear();
    FOpened.clear();
    SetErrorBoxHandler([this](const QString& caption, const QString& text) {
        FErrorBoxes << caption + u'|' + text;
    });
    SetOpenDocumentHandler([this](const QString& fullPath) {
        FOpenRequests << fullPath;
        QFile file(fullPath);
        // The file is read while the handler runs, so FOpened shows whether it was complete and
        // closed at that moment. "unreadable" marks a failed open.
        FOpened << (file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable"));
    });
    // The fixed time's year, month, day, hour, minute and second become the digits of the name
    // that ResultsPath expects.
    SetExportClock([] { return QDateTime(QDate(2026, 1, 5), QTime(7, 3, 9)); });
}

void TResultsExportTest::cleanup()
{
    // The hooks are cleared so later tests fall back to the default behaviour.
    SetExportClock({});
    SetOpenDocumentHandler({});
    SetErrorBoxHandler({});
    SetProgramFolder(QString());
    FLogsMemo.reset();
    // The read-only row leaves the folder at 0555. Giving the owner write access back lets
    // QTemporaryDir delete it.
    if (FFolder)
        chmod(QFile::encodeName(FFolder->path()).constData(), 0700);
    FFolder.reset();
}

void TResultsExportTest::RunExport(const TColumns& columns)
{
    // ExportResults takes the five lists in the window's order (Phone, Region, TimezoneRegion,
    // Operator, Utc), not in the CSV order that Csv uses.
    const QStringList* const lists[5] = {&columns.Phone, &columns.Region, &columns.TimezoneRegion,
                                         &columns.Operator, &columns.Utc};
    ExportResults(nullptr, FLogsMemo.get(), lists);
}

QString TResultsExportTest::ResultsPath() const
{
    return FFolder->filePath(QStringLiteral("results-20260105070309.csv"));
}

void TResultsExportTest::Content_data()
{
    QTest::addColumn<TColumns>("columns");
    QTest::addColumn<QByteArray>("body"); // what follows the header

    // With no rows, only the header is written.
    QTest::newRow("before any run") << TColumns() << QByteArray();

    TColumns rows;
    rows.Add("+79119240107", "MTS", "Moscow", "Europe/Moscow", "+03:00");
    // An empty line becomes five empty quoted fields. A failed number keeps its phone and leaves
    // the other four fields empty.
    rows.Add("", "", "", "", "");
    rows.Add("8-912-261-60-07", "", "", "", "");
    QTest::newRow("found, empty line, failed number")
        << rows
        << QByteArray("\"+79119240107\";\"MTS\";\"Moscow\";\"Europe/Moscow\";\"+03:00\"\r\n"
                      "\"\";\"\";\"\";\"\";\"\"\r\n"
                      "\"8-912-261-60-07\";\"\";\"\";\"\";\"\"\r\n");
}

void TResultsExportTest::Content()
{
    QFETCH(TColumns, columns);
    QFETCH(QByteArray, body);

    QCOMPARE(Csv(columns), Header + body);
}

void TResultsExportTest::Field_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("field");

    // Every field is quoted. A semicolon, CR or LF stays inside the quotes, and an inner double
    // quote is doubled.
    QTest::newRow("semicolon inside") << "a;b" << QByteArray("\"a;b\"");
    QTest::newRow("CR at end") << "Moscow\r" << QByteArray("\"Moscow\r\"");
    QTest::newRow("LF inside") << "a\nb" << QByteArray("\"a\nb\"");
    QTest::newRow("double quote doubled") << "OOO \"T\"" << QByteArray("\"OOO \"\"T\"\"\"");
    // A value that starts with =, @, - or + gets an apostrophe inside the quotes, also when a tab
    // or CR comes first. Quote doubling still applies after the prefix.
    QTest::newRow("formula =") << "=1+2" << QByteArray("\"'=1+2\"");
    QTest::newRow("formula @") << "@SUM(A1)" << QByteArray("\"'@SUM(A1)\"");
    QTest::newRow("formula -") << "-2+3*cmd" << QByteArray("\"'-2+3*cmd\"");
    QTest::newRow("formula +") << "+cmd|' /C calc'!A0" << QByteArray("\"'+cmd|' /C calc'!A0\"");
    QTest::newRow("formula after tab") << "\t=1" << QByteArray("\"'\t=1\"");
    QTest::newRow("formula after CR") << "\r=1" << QByteArray("\"'\r=1\"");
    QTest::newRow("formula with quote") << "=\"a\"" << QByteArray("\"'=\"\"a\"\"\"");
    // A leading + or - is kept as it is when the value reads as a phone number or a UTC offset.
    QTest::newRow("international number kept") << "+79119240107" << QByteArray("\"+79119240107\"");
    QTest::newRow("UTC offset kept") << "+3" << QByteArray("\"+3\"");
    QTest::newRow("negative offset kept") << "-05:00" << QByteArray("\"-05:00\"");
    QTest::newRow("spaced number kept")
        << "+7 (911) 924-01-07" << QByteArray("\"+7 (911) 924-01-07\"");
    QTest::newRow("equals later kept") << "a=b" << QByteArray("\"a=b\"");
    // The output uses a single-byte code page: each Cyrillic letter becomes one byte, and a
    // character outside the page becomes '?'.
    QTest::newRow("Cyrillic one byte each") << "Ёж" << QByteArray("\"\xA8\xE6\"");
    QTest::newRow("not in the code page") << "中" << QByteArray("\"?\"");
}

void TResultsExportTest::Field()
{
    QFETCH(QString, value);
    QFETCH(QByteArray, field);

    TColumns columns;
    columns.Add("1", value, "", "", "");

    // The value goes in as the operator, so it appears as the second field.
    QCOMPARE(Csv(columns), Header + "\"1\";" + field + ";\"\";\"\";\"\"\r\n");
}

void TResultsExportTest::Export()
{
    TColumns columns;
    columns.Add("+79119240107", "MTS", "Moscow", "Europe/Moscow", "+03:00");
    columns.Add("", "", "", "", "");

    RunExport(columns);

    const QByteArray expected =
        Header + "\"+79119240107\";\"MTS\";\"Moscow\";\"Europe/Moscow\";\"+03:00\"\r\n"
                 "\"\";\"\";\"\";\"\";\"\"\r\n";
    QFile written(ResultsPath());
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), expected);
    // The file was whole and closed when the desktop was asked to open it.
    QCOMPARE(FOpenRequests, QStringList{ResultsPath()});
    // The bytes read when the open request came match the final file, so the file was whole before
    // the desktop was asked to open it.
    QCOMPARE(FOpened.value(0), expected);
    QVERIFY(FErrorBoxes.isEmpty());

    const QStringList log = FLogsMemo->toPlainText().split(u'\n');
    // One line for saving and one for opening, each with a timestamp prefix before ": ".
    QCOMPARE(log.size(), 2);
    QVERIFY2(log[0].endsWith(": Сохраняем данные в файл Excel: results-20260105070309.csv"),
             qPrintable(log[0]));
    QVERIFY2(log[1].endsWith(": Открываем файл с результатами"), qPrintable(log[1]));
}

void TResultsExportTest::SameSecondReplaces()
{
    TColumns first;
    first.Add("1", "A", "B", "C", "D");
    first.Add("2", "A", "B", "C", "D");
    TColumns second;
    second.Add("3", "", "", "", "");

    // Both exports run within the same clock second and so share one file name.
    RunExport(first);
    RunExport(second);

    // The second export replaces the file instead of adding one, and it truncates it: none of the
    // first run's two rows are left.
    QCOMPARE(QDir(FFolder->path()).entryList(QDir::Files),
             QStringList{"results-20260105070309.csv"});
    QFile written(ResultsPath());
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), Header + "\"3\";\"\";\"\";\"\";\"\"\r\n");
    QCOMPARE(FOpenRequests, (QStringList{ResultsPath(), ResultsPath()}));
}

void TResultsExportTest::CannotCreate_data()
{
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<int>("error");

    // Three ways to make creating the file fail, each with the errno whose system text the message
    // must contain.
    QTest::newRow("folder at the file's name") << "folder" << EISDIR;
    QTest::newRow("program folder is a file") << "file" << ENOTDIR;
    QTest::newRow("read-only program folder") << "read-only" << EACCES;
}

void TResultsExportTest::CannotCreate()
{
    QFETCH(QString, obstacle);
    QFETCH(int, error);

    QString path = ResultsPath();
    if (obstacle == "folder") {
        // A directory sits at the result file's path.
        QVERIFY(QDir().mkdir(path));
    } else if (obstacle == "file") {
        const QString notAFolder = FFolder->filePath(QStringLiteral("program"));
        QFile file(notAFolder);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The program folder is a regular file, so creating a file under it fails. The expected
        // path is built by hand to match.
        SetProgramFolder(notAFolder);
        path = notAFolder + QStringLiteral("/results-20260105070309.csv");
    } else {
        QVERIFY(chmod(QFile::encodeName(FFolder->path()).constData(), 0555) == 0);
        // Root can write despite 0555, so the row cannot fail creation for root and is skipped.
        if (access(QFile::encodeName(FFolder->path()).constData(), W_OK) == 0)
            QSKIP("Permissions do not stop this user from writing (root).");
    }
    TColumns columns;
    columns.Add("1", "A", "B", "C", "D");

    RunExport(columns);

    // Exactly one error box, with the native-separator path and the system text for the errno. The
    // desktop is never asked to open anything.
    QCOMPARE(FErrorBoxes,
             QStringList{QStringLiteral("Kalvitra|Cannot create file \"%1\". %2.")
                             .arg(QDir::toNativeSeparators(path), SystemDescription(error))});
    QVERIFY(FOpenRequests.isEmpty());
    const QStringList log = FLogsMemo->toPlainText().split(u'\n');
    // Only the saving line is logged, because the open step never runs after a failure.
    QCOMPARE(log.size(), 1);
    QVERIFY(log[0].endsWith(": Сохраняем данные в файл Excel: results-20260105070309.csv"));
    QCOMPARE(columns.Phone, QStringList{"1"});
}

void TResultsExportTest::CannotWrite()
{
    // /dev/full opens fine but fails every write with ENOSPC. A symlink at the result path
    // therefore makes creation succeed and writing fail.
    if (!QFile::exists(QStringLiteral("/dev/full")))
        QSKIP("No /dev/full to stand in for a full disk.");
    QVERIFY(QFile::link(QStringLiteral("/dev/full"), ResultsPath()));
    TColumns columns;
    columns.Add("1", "A", "B", "C", "D");

    RunExport(columns);

    // The message says "Cannot write", not "Cannot create", because the open succeeded.
    QCOMPARE(FErrorBoxes, QStringList{QStringLiteral("Kalvitra|Cannot write file \"%1\". %2.")
                                          .arg(QDir::toNativeSeparators(ResultsPath()),
                                               SystemDescription(ENOSPC))});
    QVERIFY(FOpenRequests.isEmpty());
    // Only the saving line is logged.
    QCOMPARE(FLogsMemo->toPlainText().split(u'\n').size(), 1);
}

QTEST_MAIN(TResultsExportTest)
#include "tst_resultsexport.moc"
