// The recorder as a whole process, on simulated heads, in a private mount namespace where
// the system lists only the test's pseudo-terminals: its table read back by Python's csv
// module, its command line, its errors and its ends.
#include "testsupport/filebytes.h"
#include "testsupport/headframe.h"
#include "testsupport/headsimulator.h"
#include "testsupport/headstreamer.h"
#include "testsupport/namespacedrun.h"
#include "testsupport/processprobe.h"
#include "testsupport/threadhold.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <optional>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

const QString TableName = QStringLiteral("table.csv");
const QByteArray Header("time,serial,reading_um,held\n");
constexpr uid_t Nobody = 65534;

QString recorderProgram()
{
    return qEnvironmentVariable("HEAD_READOUT_LOG");
}

// A frame as sent, and the record it must become.
struct Sent {
    QByteArray frame;
    QString serial;
    QString reading;
    bool held;
};

const QList<Sent> &framesSent()
{
    static const QList<Sent> frames = {
        {headFrame(1234, false, "ABC123"), QStringLiteral("ABC123"), QStringLiteral("123.4"),
         false},
        {headFrame(-7, true, "ABC123"), QStringLiteral("ABC123"), QStringLiteral("-0.7"), true},
        {headFrame(0, false, "AB,C12"), QStringLiteral("AB,C12"), QStringLiteral("0.0"), false},
        {headFrame(2559, true, "A\"B\"12"), QStringLiteral("A\"B\"12"), QStringLiteral("255.9"),
         true},
        {headFrame(2560, false, " QT 1 "), QStringLiteral(" QT 1 "), QStringLiteral("over"), false},
        {headFrame(-2560, true, QByteArray("A\nB\rC\t", 6)),
         QStringLiteral("A\uFFFDB\uFFFDC\uFFFD"), QStringLiteral("under"), true},
        {headFrame('+', "0123", 'F', QByteArray("\xff\x80\x7f\x00=1", 6)),
         QStringLiteral("\uFFFD\uFF80\uFFFD\uFFFD=1"), QStringLiteral("12.3"), true},
        {headFrame('-', " 12 ", 'f', "ZZ9999"), QStringLiteral("ZZ9999"), QStringLiteral("-12.0"),
         false},
    };
    return frames;
}

// The table as Python's csv module reads it, one list of fields per line; nothing where
// it does not read as CSV in UTF-8.
std::optional<QList<QStringList>> readTable(const QByteArray &bytes)
{
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"), QStringLiteral("import csv, io, json, sys\n"
                                                       "text = sys.stdin.buffer.read().decode()\n"
                                                       "rows = csv.reader(io.StringIO(text, "
                                                       "newline=''), strict=True)\n"
                                                       "json.dump(list(rows), sys.stdout)\n")});
    python.write(bytes);
    python.closeWriteChannel();
    if (!python.waitForFinished(10000) || python.exitStatus() != QProcess::NormalExit ||
        python.exitCode() != 0)
        return std::nullopt;
    QList<QStringList> rows;
    const QJsonArray lines = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
    for (const auto &line : lines) {
        QStringList fields;
        const QJsonArray values = line.toArray();
        for (const auto &value : values)
            fields.append(value.toString());
        rows.append(fields);
    }
    return rows;
}

// The recorder in its namespace, in a folder of its own.
class RecorderRun : public NamespacedRun
{
public:
    RecorderRun(const QString &folder, const QStringList &arguments, const QStringList &ports = {},
                QProcessEnvironment env = QProcessEnvironment::systemEnvironment(),
                const QStringList &wrapper = {})
        : NamespacedRun(wrapper.isEmpty() ? recorderProgram() : wrapper.first(),
                        wrapper.isEmpty()
                            ? arguments
                            : wrapper.mid(1) +
                                  QStringList{QFileInfo(recorderProgram()).absoluteFilePath()} +
                                  arguments,
                        ports, folder, env)
    {
    }

    // Ends within limitMs; false if it did not.
    bool ends(int limitMs)
    {
        if (waitForExit(limitMs) < 0)
            return false;
        out += process.readAllStandardOutput();
        err += process.readAllStandardError();
        return process.exitStatus() == QProcess::NormalExit;
    }
    // Only to a recorder still running: a pid of 0 would signal the test's own group.
    void signal(int number)
    {
        if (process.state() == QProcess::Running && process.processId() > 0)
            ::kill(pid_t(process.processId()), number);
    }
    QByteArray takeOutput()
    {
        out += process.readAllStandardOutput();
        return out;
    }
    QByteArray takeErrors()
    {
        err += process.readAllStandardError();
        return err;
    }

    QByteArray out;
    QByteArray err;
};

QProcessEnvironment environmentWith(const QString &name, const QString &value)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(name, value);
    return env;
}

// An earlier day's table of exactly two pages, so that a full disk has no room left in
// its last page.
QByteArray pageAlignedTable()
{
    const QByteArray shortRecord("2026-12-07T14:03:12.345+01:00,ABC123,1.0,0\n");
    const QByteArray longRecord("2026-12-07T14:03:12.345+01:00,ABC123,12.3,1\n");
    const int room = 8192 - int(Header.size());
    const int records = room / int(shortRecord.size());
    const int longOnes = room - records * int(shortRecord.size());
    QByteArray table = Header;
    for (int i = 0; i < records; ++i)
        table += i < longOnes ? longRecord : shortRecord;
    return table;
}

QStringList entriesOf(const QString &path)
{
    return QDir(path).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden);
}

int lineCount(const QByteArray &bytes)
{
    return int(bytes.count('\n'));
}

// Every line of the table is whole: four fields, the header first.
bool wholeTable(const QByteArray &bytes)
{
    const auto rows = readTable(bytes);
    if (!rows || rows->isEmpty() || !bytes.endsWith('\n') ||
        rows->first() != QString::fromLatin1(Header.trimmed()).split(','))
        return false;
    for (const QStringList &row : *rows) {
        if (row.size() != 4)
            return false;
    }
    return true;
}

} // namespace

class TestRecorder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void recordsMatchFramesSent_data();
    void recordsMatchFramesSent();
    void tableAppendedToAsFound_data();
    void tableAppendedToAsFound();
    void badCommandLine_data();
    void badCommandLine();
    void helpAndVersion();
    void unusablePortSaidAtOnce_data();
    void unusablePortSaidAtOnce();
    void searchFindsHeadAndEndsAfterItIsLost_data();
    void searchFindsHeadAndEndsAfterItIsLost();
    void noHeadFoundNamesPortsAndPermission();
    void stopSignalEndsAtOnce_data();
    void stopSignalEndsAtOnce();
    void busyPortSaidAtOnceAndAfterSearch();
    void outcomeFollowsTheTable();
    void fullDiskKeepsWholeRecords_data();
    void fullDiskKeepsWholeRecords();
    void closedPipeEndsQuietly();
    void loadsNoQtGui();

private:
    QTemporaryDir folder;
    QString table() const { return folder.filePath(TableName); }
    // A fresh start: whatever an earlier case left at the table's path is gone.
    void clearTable() const
    {
        QFile::remove(table());
        QDir().rmdir(table());
    }
};

void TestRecorder::initTestCase()
{
    QVERIFY(QFileInfo(recorderProgram()).isExecutable());
    QVERIFY(folder.isValid());
    // Open to the other user some runs are made as, so that only the files' own
    // permissions stand in its way.
    QVERIFY(::chmod(folder.path().toLocal8Bit().constData(), 0755) == 0);
    if (!NamespacedRun::permitted())
        QSKIP("private mount namespaces are not permitted here, so the recorder cannot be run "
              "without touching the machine's own serial ports and lock files");
}

void TestRecorder::recordsMatchFramesSent_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("timeZone");
    QTest::addColumn<QString>("offset");

    QTest::newRow("every frame, UTC") << QStringList{} << "UTC0"
                                      << "+00:00";
    QTest::newRow("every frame, 5:30 east") << QStringList{} << "IST-5:30"
                                            << "+05:30";
    QTest::newRow("held only, 3:30 west") << QStringList{QStringLiteral("--held-only")} << "NST3:30"
                                          << "-03:30";
}

// Frames with every kind of value and hostile serials, behind garbage: each frame is one
// record, held frames included, and a CSV reader reads back what was sent.
void TestRecorder::recordsMatchFramesSent()
{
    QFETCH(QStringList, options);
    QFETCH(QString, timeZone);
    QFETCH(QString, offset);
    const bool heldOnly = options.contains(QStringLiteral("--held-only"));
    clearTable();

    HeadSimulator head;
    const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
    RecorderRun run(folder.path(),
                    options + QStringList{QStringLiteral("--port"), head.slavePath(),
                                          QStringLiteral("--output"), TableName},
                    {}, environmentWith(QStringLiteral("TZ"), timeZone));
    QTRY_VERIFY_WITH_TIMEOUT(head.slaveHeld(), 5000);

    QList<Sent> expected;
    QByteArray stream = QByteArray(40, '\x07') + "KV7";
    for (const Sent &sent : framesSent()) {
        stream += sent.frame + "\r\n";
        if (sent.held || !heldOnly)
            expected.append(sent);
    }
    QVERIFY(head.write(stream));
    QTRY_COMPARE_WITH_TIMEOUT(lineCount(readBytes(table())), 1 + expected.size(), 5000);
    run.signal(SIGTERM);
    QVERIFY(run.ends(2000));
    QCOMPARE(run.process.exitCode(), 0);
    const QDateTime after = QDateTime::currentDateTimeUtc().addMSecs(1);

    const QByteArray bytes = readBytes(table());
    QVERIFY(bytes.startsWith(Header));
    QVERIFY(!bytes.contains('\r'));
    QVERIFY(wholeTable(bytes));
    const QList<QStringList> rows = *readTable(bytes);
    QCOMPARE(rows.size(), 1 + expected.size());
    const QRegularExpression timeForm(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}[+-]\\d\\d:\\d\\d$"));
    QDateTime previous = before;
    for (int i = 0; i < expected.size(); ++i) {
        const QStringList &row = rows.at(i + 1);
        QCOMPARE(row.mid(1), (QStringList{expected.at(i).serial, expected.at(i).reading,
                                          QLatin1String(expected.at(i).held ? "1" : "0")}));
        QVERIFY2(timeForm.match(row.at(0)).hasMatch(), qPrintable(row.at(0)));
        QVERIFY2(row.at(0).endsWith(offset), qPrintable(row.at(0)));
        const QDateTime time = QDateTime::fromString(row.at(0), Qt::ISODateWithMs);
        QVERIFY2(time >= previous && time <= after, qPrintable(row.at(0)));
        previous = time;
    }
}

void TestRecorder::tableAppendedToAsFound_data()
{
    QTest::addColumn<QString>("made"); // what stands at the path before: "", file, fifo, folder
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<bool>("asNobody");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("keptPart"); // what the file holds before the new record
    QTest::addColumn<QString>("said");

    const QByteArray earlier = Header + "2026-12-07T14:03:12.345+01:00,ABC123,1.0,0\n";
    const QString file = QStringLiteral("file");
    QTest::newRow("new file") << QString() << QByteArray() << false << 0 << Header << QString();
    QTest::newRow("empty file") << file << QByteArray() << false << 0 << Header << QString();
    QTest::newRow("an earlier run's table")
        << file << earlier << false << 0 << earlier << QString();
    QTest::newRow("torn last record")
        << file << earlier + "2026-12-07T14:03:12.9" << false << 0 << earlier
        << "ended in an incomplete line of 21 bytes, no record: \"2026-12-07T14:03:12.9\"; cut";
    const QByteArray unended("2026-12-07T14:03:13.000+01:00,\"AB,C12\",-2.5,1");
    QTest::newRow("whole last record without its line end")
        << file << earlier + unended << false << 0 << earlier + unended + "\n"
        << "ended without a line end after its last record; added one";
    QTest::newRow("table another run records to")
        << QStringLiteral("locked") << earlier << false << 1 << earlier
        << "is being recorded to by another run";
    QTest::newRow("another program's file")
        << file << QByteArray("a,b\n1,2\n") << false << 1 << QByteArray("a,b\n1,2\n")
        << "does not start with the header";
    QTest::newRow("file the user may not write")
        << file << earlier << true << 1 << earlier << "Permission denied";
    QTest::newRow("FIFO nobody reads") << QStringLiteral("fifo") << QByteArray() << false << 1
                                       << QByteArray() << "no process reads from it";
    QTest::newRow("folder") << QStringLiteral("folder") << QByteArray() << false << 1
                            << QByteArray() << "Is a directory";
}

// The file is appended to, never truncated, and gets its header only when it is new or
// empty; anything that is not such a table is left alone.
void TestRecorder::tableAppendedToAsFound()
{
    QFETCH(QString, made);
    QFETCH(QByteArray, before);
    QFETCH(bool, asNobody);
    QFETCH(int, status);
    QFETCH(QByteArray, keptPart);
    QFETCH(QString, said);
    if (asNobody && geteuid() != 0)
        QSKIP("only root can run the recorder as another user");

    clearTable();
    const bool isFile = made == QLatin1String("file") || made == QLatin1String("locked");
    QFile otherRun(table());
    if (isFile) {
        QVERIFY(writeBytes(table(), before));
        QVERIFY(QFile::setPermissions(table(), QFile::ReadOwner | QFile::WriteOwner |
                                                   QFile::ReadOther | QFile::ReadGroup));
        if (made == QLatin1String("locked")) {
            QVERIFY(otherRun.open(QIODevice::ReadOnly));
            QCOMPARE(::flock(otherRun.handle(), LOCK_EX | LOCK_NB), 0);
        }
    } else if (made == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(table().toLocal8Bit().constData(), 0644), 0);
    } else if (made == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(table()));
    }
    HeadSimulator head;
    QVERIFY(::chmod(head.slavePath().toLocal8Bit().constData(), 0666) == 0);
    RecorderRun run(
        folder.path(),
        {QStringLiteral("--port"), head.slavePath(), QStringLiteral("--output"), TableName}, {},
        asNobody ? environmentWith(QStringLiteral("RUN_AS_UID"), QString::number(Nobody))
                 : QProcessEnvironment::systemEnvironment());
    if (status == 0) {
        QTRY_VERIFY_WITH_TIMEOUT(head.slaveHeld(), 5000);
        QVERIFY(head.write(headFrame(-15, true, "HD0042")));
        QTRY_VERIFY_WITH_TIMEOUT(readBytes(table()).size() > keptPart.size(), 5000);
        run.signal(SIGINT);
    }
    QVERIFY(run.ends(3000));
    QCOMPARE(run.process.exitCode(), status);
    QVERIFY2(said.isEmpty() ? run.err.isEmpty() : QString::fromLocal8Bit(run.err).contains(said),
             run.err.constData());
    if (!made.isEmpty() && !isFile)
        return;

    const QByteArray after = readBytes(table());
    QVERIFY(after.startsWith(keptPart));
    const QByteArray added = after.mid(keptPart.size());
    if (status != 0) {
        QCOMPARE(added, QByteArray());
        return;
    }
    QVERIFY2(QRegularExpression(QStringLiteral("^[-0-9T:.+]{29},HD0042,-1.5,1\n$"))
                 .match(QString::fromUtf8(added))
                 .hasMatch(),
             added.constData());
}

void TestRecorder::badCommandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("problem");

    const QString out = QStringLiteral("--output");
    const QString port = QStringLiteral("--port");
    QTest::newRow("unknown option")
        << QStringList{QStringLiteral("--frobnicate"), out, TableName} << "'frobnicate'";
    QTest::newRow("unknown short option") << QStringList{QStringLiteral("-x")} << "'x'";
    QTest::newRow("missing value") << QStringList{out, TableName, port} << "'--port'";
    QTest::newRow("port twice") << QStringList{port, QStringLiteral("/dev/pts/0"),
                                               port, QStringLiteral("/dev/pts/1"),
                                               out,  TableName}
                                << "--port given more than once";
    QTest::newRow("output twice") << QStringList{out, TableName, out, QStringLiteral("b.csv")}
                                  << "--output given more than once";
    QTest::newRow("empty output") << QStringList{QStringLiteral("--output=")}
                                  << "--output needs a non-empty value";
    QTest::newRow("stray argument")
        << QStringList{out, TableName, QStringLiteral("ttyUSB0")} << "'ttyUSB0'";
    QTest::newRow("quiet and verbose")
        << QStringList{QStringLiteral("--quiet"), QStringLiteral("--verbose"), out, TableName}
        << "--verbose and --quiet";
    const QString mqtt = QStringLiteral("--mqtt");
    const QString broker = QStringLiteral("mqtt://broker/plant");
    QTest::newRow("broker without table") << QStringList{mqtt, broker} << "--mqtt needs --output";
    QTest::newRow("broker with standard output")
        << QStringList{mqtt, broker, out, QStringLiteral("-")} << "--mqtt needs --output";
    QTest::newRow("password in address")
        << QStringList{mqtt, QStringLiteral("mqtt://user:secret@broker/plant"), out, TableName}
        << "must not hold a password";
    QTest::newRow("no topic prefix")
        << QStringList{mqtt, QStringLiteral("mqtt://broker"), out, TableName}
        << "needs a topic prefix";
    QTest::newRow("wildcard in prefix")
        << QStringList{mqtt, QStringLiteral("mqtt://broker/plant/%2B"), out, TableName}
        << "needs a topic prefix";
    QTest::newRow("other scheme") << QStringList{mqtt, QStringLiteral("http://broker/plant"), out,
                                                 TableName}
                                  << "is no broker address";
    QTest::newRow("CA without TLS")
        << QStringList{mqtt, broker, QStringLiteral("--mqtt-ca=ca.pem"), out, TableName}
        << "--mqtt-ca is for an mqtts:// broker";
    QTest::newRow("password file without user")
        << QStringList{mqtt, broker, QStringLiteral("--mqtt-password-file=p"), out, TableName}
        << "needs a user";
}

// One line naming the problem and the way to help, status 2, and nothing written.
void TestRecorder::badCommandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, problem);
    QTemporaryDir empty;
    RecorderRun run(empty.path(), arguments);
    QVERIFY(run.ends(3000));
    QCOMPARE(run.process.exitCode(), 2);
    QCOMPARE(run.out, QByteArray());
    const QString said = QString::fromLocal8Bit(run.err);
    QVERIFY2(said.startsWith(QLatin1String("head-readout-log: ")) && said.contains(problem) &&
                 said.endsWith(QLatin1String(" Try --help.\n")) && said.count('\n') == 1,
             qPrintable(said));
    QCOMPARE(QDir(empty.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

void TestRecorder::helpAndVersion()
{
    for (const QString &asked : {QStringLiteral("--help"), QStringLiteral("--help-all")}) {
        RecorderRun help(folder.path(), {asked});
        QVERIFY(help.ends(3000));
        QCOMPARE(help.process.exitCode(), 0);
        QCOMPARE(help.err, QByteArray());
        QVERIFY2(help.out.startsWith("Usage: head-readout-log [options]\n"), help.out.constData());
        for (const char *option : {"--held-only", "--port <PATH>", "--output <FILE>", "--quiet",
                                   "--verbose", "--version"})
            QVERIFY2(help.out.contains(option), option);
    }

    RecorderRun version(folder.path(), {QStringLiteral("--version")});
    QVERIFY(version.ends(3000));
    QCOMPARE(version.process.exitCode(), 0);
    QCOMPARE(version.out, QByteArray("head-readout-log " HEADREADOUT_VERSION "\n"));
}

void TestRecorder::unusablePortSaidAtOnce_data()
{
    QTest::addColumn<QString>("port"); // "pty": a pseudo-terminal of the test's
    QTest::addColumn<bool>("asNobody");
    QTest::addColumn<QString>("said");

    QTest::newRow("missing") << "/nonexistent/ttyUSB9" << false
                             << "/nonexistent/ttyUSB9 does not exist";
    QTest::newRow("no device") << "/etc/hostname" << false << "/etc/hostname is no serial port";
    QTest::newRow("a device but no terminal")
        << "/dev/null" << false << "/dev/null is no serial port (not a terminal)";
    QTest::newRow("not readable by the user")
        << "pty" << true << "Permission denied; serial ports belong to the group dialout";
    QTest::newRow("no port on the machine") << QString() << false << "no serial port found";
}

// Status 1 at once, with one line saying why, and nothing on standard output.
void TestRecorder::unusablePortSaidAtOnce()
{
    QFETCH(QString, port);
    QFETCH(bool, asNobody);
    QFETCH(QString, said);
    if (asNobody && geteuid() != 0)
        QSKIP("only root can run the recorder as another user");

    HeadSimulator head;
    if (port == QLatin1String("pty"))
        port = head.slavePath();
    RecorderRun run(
        folder.path(), port.isEmpty() ? QStringList{} : QStringList{QStringLiteral("--port"), port},
        {},
        asNobody ? environmentWith(QStringLiteral("RUN_AS_UID"), QString::number(Nobody))
                 : QProcessEnvironment::systemEnvironment());
    QVERIFY(run.ends(2500));
    QCOMPARE(run.process.exitCode(), 1);
    QCOMPARE(run.out, QByteArray());
    const QString text = QString::fromLocal8Bit(run.err);
    QVERIFY2(text.contains(said) && text.count('\n') == 1, qPrintable(text));
}

void TestRecorder::searchFindsHeadAndEndsAfterItIsLost_data()
{
    QTest::addColumn<bool>("heldOnly");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("lastWord");

    QTest::newRow("every reading") << false << 0 << QString();
    QTest::newRow("held only, none held")
        << true << 1 << "head-readout-log: no held reading recorded: head HD0042 sent none\n";
}

// Found on the second port as the window finds it; given up 5 s after the head is
// unplugged, and ended after the pause that follows: status 0 when something was
// recorded, else 1 and why.
void TestRecorder::searchFindsHeadAndEndsAfterItIsLost()
{
    QFETCH(bool, heldOnly);
    QFETCH(int, status);
    QFETCH(QString, lastWord);
    HeadSimulator silent;
    HeadSimulator head;
    HeadStreamer stream(head);
    RecorderRun run(folder.path(),
                    heldOnly
                        ? QStringList{QStringLiteral("--verbose"), QStringLiteral("--held-only")}
                        : QStringList{QStringLiteral("--verbose")},
                    {silent.slavePath(), head.slavePath()});
    QTRY_VERIFY_WITH_TIMEOUT(run.takeErrors().contains("found on"), 8000);
    QTest::qWait(300);
    stream.timer.stop();
    head.hangUp();
    QElapsedTimer sinceUnplug;
    sinceUnplug.start();
    QVERIFY(run.ends(15000));
    QVERIFY2(sinceUnplug.elapsed() > 9000 && sinceUnplug.elapsed() < 12000,
             qPrintable(QString::number(sinceUnplug.elapsed())));
    QCOMPARE(run.process.exitCode(), status);
    QVERIFY(wholeTable(run.out));
    QCOMPARE(lineCount(run.out) > 1, !heldOnly);
    QCOMPARE(QString::fromLocal8Bit(run.err),
             QStringLiteral("head-readout-log: trying %1\n"
                            "head-readout-log: trying %2\n"
                            "head-readout-log: head HD0042 found on %2\n"
                            "head-readout-log: head HD0042 lost on %2\n")
                     .arg(silent.slavePath(), head.slavePath()) +
                 lastWord);
}

// The search gives up a port it may not open like a silent one; the last word names the
// ports tried and the permission that was missing.
void TestRecorder::noHeadFoundNamesPortsAndPermission()
{
    const bool asNobody = geteuid() == 0;
    HeadSimulator silent;
    HeadSimulator forbidden;
    QVERIFY(::chmod(silent.slavePath().toLocal8Bit().constData(), 0666) == 0);
    QVERIFY(::chmod(forbidden.slavePath().toLocal8Bit().constData(), 0600) == 0);
    RecorderRun run(
        folder.path(), {QStringLiteral("--quiet")}, {silent.slavePath(), forbidden.slavePath()},
        asNobody ? environmentWith(QStringLiteral("RUN_AS_UID"), QString::number(Nobody))
                 : QProcessEnvironment::systemEnvironment());
    QVERIFY(run.ends(12000));
    QCOMPARE(run.process.exitCode(), 1);
    QCOMPARE(run.out, Header);
    QString expected = QStringLiteral("head-readout-log: no head found on %1, %2")
                           .arg(silent.slavePath(), forbidden.slavePath());
    if (asNobody)
        expected += QStringLiteral("; no permission to open %1: serial ports belong to the "
                                   "group dialout: sudo adduser \"$USER\" dialout, then log in "
                                   "again")
                        .arg(forbidden.slavePath());
    QCOMPARE(QString::fromLocal8Bit(run.err), expected + QLatin1Char('\n'));
}

void TestRecorder::stopSignalEndsAtOnce_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("streaming");

    QTest::newRow("Ctrl+C while recording") << int(SIGINT) << true;
    QTest::newRow("SIGTERM while recording") << int(SIGTERM) << true;
    QTest::newRow("Ctrl+C in the pause after the last port") << int(SIGINT) << false;
}

// At once, status 0, every record written so far whole, and no lock file left on the port.
void TestRecorder::stopSignalEndsAtOnce()
{
    QFETCH(int, signal);
    QFETCH(bool, streaming);
    clearTable();
    QTemporaryDir locks;
    HeadSimulator head;
    HeadStreamer stream(head);
    if (!streaming)
        stream.timer.stop();
    RecorderRun run(folder.path(),
                    {QStringLiteral("--port"), head.slavePath(), QStringLiteral("-o"), TableName},
                    {}, environmentWith(QStringLiteral("LOCK_DIR"), locks.path()));
    QTRY_COMPARE_WITH_TIMEOUT(entriesOf(locks.path()).size(), 1, 5000);
    if (streaming)
        QTRY_VERIFY_WITH_TIMEOUT(lineCount(readBytes(table())) > 20, 5000);
    else // given up after 1 s, and asleep in the pause with the port still open
        QTRY_VERIFY_WITH_TIMEOUT(qThreadSleeps(run.process.processId()), 5000);
    QElapsedTimer sinceSignal;
    sinceSignal.start();
    run.signal(signal);
    QVERIFY(run.ends(4000));
    QVERIFY2(sinceSignal.elapsed() < 1500, qPrintable(QString::number(sinceSignal.elapsed())));
    QCOMPARE(run.process.exitCode(), 0);
    QVERIFY(wholeTable(readBytes(table())));
    QCOMPARE(entriesOf(locks.path()), QStringList());
}

// A port another program holds is said at once, with the holder's number, and named at
// the end of a search: never split between two readers, even through a link and as root.
void TestRecorder::busyPortSaidAtOnceAndAfterSearch()
{
    QTemporaryDir locks;
    const QProcessEnvironment shared = environmentWith(QStringLiteral("LOCK_DIR"), locks.path());
    HeadSimulator head;
    HeadStreamer stream(head);
    RecorderRun holder(folder.path(), {QStringLiteral("--port"), head.slavePath()}, {}, shared);
    QTRY_VERIFY_WITH_TIMEOUT(lineCount(holder.takeOutput()) > 5, 5000);
    const QString inUse = QStringLiteral("%1 is in use by another program (PID %2)")
                              .arg(head.slavePath())
                              .arg(holder.process.processId());

    const QString link = folder.filePath(QStringLiteral("head-link"));
    QFile::remove(link);
    QVERIFY(QFile::link(head.slavePath(), link));
    RecorderRun direct(folder.path(), {QStringLiteral("--port"), link}, {}, shared);
    QVERIFY(direct.ends(2500));
    QCOMPARE(direct.process.exitCode(), 1);
    QCOMPARE(direct.out, QByteArray());
    QCOMPARE(QString::fromLocal8Bit(direct.err),
             QStringLiteral("head-readout-log: ") + inUse + '\n');

    RecorderRun search(folder.path(), {QStringLiteral("--quiet")}, {head.slavePath()}, shared);
    QVERIFY(search.ends(12000));
    QCOMPARE(search.process.exitCode(), 1);
    QCOMPARE(
        QString::fromLocal8Bit(search.err),
        QStringLiteral("head-readout-log: no head found on %1; %2\n").arg(head.slavePath(), inUse));

    // The holder lost no frame to the others: its readings count up without a gap.
    holder.signal(SIGTERM);
    QVERIFY(holder.ends(2000));
    const QList<QStringList> rows = *readTable(holder.out);
    for (int i = 2; i < rows.size(); ++i)
        QCOMPARE(rows.at(i).at(2).toDouble(), rows.at(i - 1).at(2).toDouble() + 0.1);
}

// A head that starts talking in the pause after the last port: whatever reaches the
// table decides the status, said once at the end.
void TestRecorder::outcomeFollowsTheTable()
{
    clearTable();
    HeadSimulator head;
    RecorderRun run(folder.path(),
                    {QStringLiteral("--port"), head.slavePath(), QStringLiteral("-o"), TableName});
    QTRY_VERIFY_WITH_TIMEOUT(qThreadSleeps(run.process.processId()), 5000);
    // The main thread takes in the end of the search only after the worker has recorded
    // what waited on the line.
    ThreadHold mainThread(run.process.processId());
    QVERIFY(mainThread.held());
    QByteArray frames;
    for (int i = 1; i <= 200; ++i)
        frames += headFrame(i, false, "HD0042");
    QVERIFY(head.write(frames));
    QTRY_VERIFY_WITH_TIMEOUT(lineCount(readBytes(table())) > 1, 15000);
    mainThread.release();
    QVERIFY(run.ends(8000));
    const int records = lineCount(readBytes(table())) - 1;
    const QString said = QString::fromLocal8Bit(run.err);
    qInfo("%d records from the pause", records);
    QVERIFY(records > 0);
    QCOMPARE(run.process.exitCode(), 0);
    QVERIFY2(said.isEmpty(), qPrintable(said));
}

void TestRecorder::fullDiskKeepsWholeRecords_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<int>("pagesFree"); // -1: no disk filled, a file size limit instead
    QTest::addColumn<qint64>("sizeLimit");
    QTest::addColumn<QString>("reason");

    const QString full = QStringLiteral("No space left on device");
    const QByteArray day = pageAlignedTable();
    QTest::newRow("new table, no room at all") << QByteArray() << 0 << qint64(0) << full;
    QTest::newRow("new table, room for part of a record") << QByteArray() << 1 << qint64(0) << full;
    QTest::newRow("an earlier table, no room at all") << day << 0 << qint64(0) << full;
    QTest::newRow("an earlier table, room for some records") << day << 1 << qint64(0) << full;
    QTest::newRow("an earlier table at the file size limit")
        << day << -1 << qint64(day.size()) << "File too large";
    QTest::newRow("the file size limit inside a record")
        << day << -1 << qint64(day.size() + 1000) << "File too large";
}

// Status 1 and a line naming the file and the reason, at the first write that fails; the
// file keeps all it held before and only whole records after it, its last one included.
void TestRecorder::fullDiskKeepsWholeRecords()
{
    QFETCH(QByteArray, before);
    QFETCH(int, pagesFree);
    QFETCH(qint64, sizeLimit);
    QFETCH(QString, reason);
    // The mount must stay private to this process; the recorder's namespace starts as a
    // copy of this one, so it writes to the same small file system.
    static const bool ownMounts = ::unshare(CLONE_NEWNS) == 0 &&
                                  ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    if (!ownMounts)
        QSKIP("private mount namespaces are not permitted here, and the test fills a file system");

    const QString disk = folder.filePath(QStringLiteral("disk"));
    QVERIFY(QDir().mkpath(disk));
    QCOMPARE(::mount("none", disk.toLocal8Bit().constData(), "tmpfs", 0, "size=64k,mode=0755"), 0);
    const auto unmount =
        qScopeGuard([disk] { ::umount2(disk.toLocal8Bit().constData(), MNT_DETACH); });
    const QString path = disk + QLatin1Char('/') + TableName;
    if (!before.isEmpty())
        QVERIFY(writeBytes(path, before));
    if (pagesFree >= 0) {
        QFile filler(disk + QStringLiteral("/filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray page(4096, 'f');
        while (filler.write(page) == page.size()) {
        }
        QVERIFY(filler.resize(qMax<qint64>(0, filler.size() - qint64(pagesFree) * 4096)));
    }

    HeadSimulator head;
    HeadStreamer stream(head);
    RecorderRun run(folder.path(),
                    {QStringLiteral("--port"), head.slavePath(), QStringLiteral("--output"), path},
                    {}, QProcessEnvironment::systemEnvironment(),
                    sizeLimit > 0 ? QStringList{QStringLiteral("/usr/bin/prlimit"),
                                                QStringLiteral("--fsize=%1").arg(sizeLimit)}
                                  : QStringList{});
    QVERIFY(run.ends(10000));
    QCOMPARE(run.process.exitCode(), 1);
    QCOMPARE(QString::fromLocal8Bit(run.err),
             QStringLiteral("head-readout-log: cannot write to %1: %2\n").arg(path, reason));
    const QByteArray kept = readBytes(path);
    QVERIFY(kept.startsWith(before));
    if (before.isEmpty() && pagesFree == 0) {
        QCOMPARE(kept, QByteArray());
        return;
    }
    QVERIFY(wholeTable(kept));
    qInfo("%d whole records kept after the %d lines before", lineCount(kept) - lineCount(before),
          lineCount(before));
}

// head-readout-log -o - | head -n 3: the reader goes away, the recorder ends with status 0 and
// says nothing.
void TestRecorder::closedPipeEndsQuietly()
{
    HeadSimulator head;
    HeadStreamer stream(head);
    const QString statusFile = folder.filePath(QStringLiteral("status"));
    QFile::remove(statusFile);
    NamespacedRun run(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"),
         QStringLiteral("{ \"$1\" --port \"$2\" -o -; echo $? >\"$3\"; } | head -n 3"),
         QStringLiteral("sh"), QFileInfo(recorderProgram()).absoluteFilePath(), head.slavePath(),
         statusFile},
        {}, folder.path());
    QVERIFY(run.waitForExit(5000) >= 0);
    QCOMPARE(run.process.exitCode(), 0);
    const QByteArray shown = run.process.readAllStandardOutput();
    QCOMPARE(lineCount(shown), 3);
    QVERIFY(shown.startsWith(Header));
    QCOMPARE(run.process.readAllStandardError(), QByteArray());
    QCOMPARE(readBytes(statusFile), QByteArray("0\n"));
    QVERIFY(!QFileInfo::exists(folder.filePath(QStringLiteral("-"))));
}

void TestRecorder::loadsNoQtGui()
{
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {recorderProgram()});
    QVERIFY(ldd.waitForFinished(10000));
    const QString libraries = QString::fromLocal8Bit(ldd.readAllStandardOutput());
    QVERIFY2(libraries.contains(QRegularExpression(QStringLiteral("libQt\\dCore"))),
             qPrintable(libraries));
    QVERIFY2(libraries.contains(QRegularExpression(QStringLiteral("libQt\\dSerialPort"))),
             qPrintable(libraries));
    QVERIFY2(!libraries.contains(QRegularExpression(QStringLiteral("libQt\\d(Gui|Widgets)"))),
             qPrintable(libraries));
}

QTEST_GUILESS_MAIN(TestRecorder)
#include "tst_recorder.moc"
