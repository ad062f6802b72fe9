/*
 * Checks that the record store's capacity is read from conf.ini, and that bad or LF-ended conf.ini
 * text leaves the default of 10,000 records with a status that says why. Each test builds its own
 * WindowHarness from the given conf.ini text. The large test loads 40,000 KISS frames and checks
 * the browser, the navigation text's layout, the chart, and the CSV export, which must match
 * orsel-decode's output byte for byte.
 */
#include <qcustomplot.h>
#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QScrollBar>
#include <QTest>

#include "window_harness.h"

using namespace orsel;
using namespace orsel::testing;

// The record store's capacity from conf.ini, and the window at a capacity beyond the old
// fixed 10,000 records.
class LargeStoreTest : public QObject {
    Q_OBJECT

    static std::unique_ptr<WindowHarness> WindowWithConf(const std::string& conf) {
        return std::make_unique<WindowHarness>(conf);
    }

    // A daily log of `frames` frames, frame i with channel values i + channel.
    static QString WriteLog(const QString& path, int frames) {
        // Reception times run one second apart from 00:00:00.250; the hour wraps at 24. Frame i
        // uses base i % 30000.
        std::vector<KissEntry> entries;
        for (int i = 0; i < frames; ++i) {
            entries.push_back({"2022-02-04 " + WindowHarness::TwoDigits(i / 3600 % 24) + ":" +
                                   WindowHarness::TwoDigits(i / 60 % 60) + ":" +
                                   WindowHarness::TwoDigits(i % 60) + ".250 UTC",
                               MakeFrame(i % 30000, static_cast<std::uint8_t>(i))});
        }
        WriteKissLog(path, entries);
        return path;
    }

  private slots:
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void capacityComesFromConfIni() {
        // Three records fill the store. A fourth frame is refused as StoreFull and counted, and
        // the browser stops at 3.
        auto h = WindowWithConf("MAX_RECORDS = 3\r\n");
        TelemetryState& telemetry = h->window.model().telemetry();
        QCOMPARE(telemetry.store.capacity(), 3);
        h->decode(3);
        QCOMPARE(h->window.model().decodeFrame(MakeFrame(9), {}), DecodeResult::StoreFull);
        QCOMPARE(telemetry.store.count(), 3);
        QCOMPARE(h->window.model().refusedFrames(), 1);
        QCOMPARE(h->c().recordBrowser->maximum(), 3);
    }

    void confIniWithLfLineEndsSaysItIsNotRead() {
        // A file with LF-only line ends is not read at all, so the 10,000-record default stays.
        auto h = WindowWithConf("MAX_RECORDS = 1000000\n");
        QCOMPARE(h->window.model().telemetry().store.capacity(), 10'000);
        QCOMPARE(h->c().statusLine->text(),
                 QStringLiteral("conf.ini: not read, its lines end in LF alone (save it with CR "
                                "LF line ends)"));
    }

    void capacityThatIsNoNumberKeepsTheDefaultAndSaysSo() {
        // Both bad entries are named in one status, TCP_PORT first. MAX_RECORDS must lie from 1 to
        // 10,000,000.
        auto h = WindowWithConf("MAX_RECORDS = 20000000\r\nTCP_PORT = x\r\n");
        QCOMPARE(h->window.model().telemetry().store.capacity(), 10'000);
        const QString status = h->c().statusLine->text();
        QVERIFY2(status.startsWith(QStringLiteral("conf.ini: TCP_PORT X is not a port number; ")),
                 qPrintable(status));
        QVERIFY2(status.endsWith(QStringLiteral("MAX_RECORDS 20000000 is not a number from 1 to "
                                                "10000000; the store keeps 10000 records")),
                 qPrintable(status));
    }

    // 40,000 records: the browser, its navigation text, the chart and "Write CSV File", the
    // CSV being byte for byte what orsel-decode writes of the same log.
    void browserChartAndCsvBeyond32767Records() {
        // The capacity of 50,000 is above the 40,000 frames, so none is refused.
        auto h = WindowWithConf("MAX_RECORDS = 50000\r\n");
        const QString log = WriteLog(h->fakes.folder.filePath(QStringLiteral("big.kss")), 40'000);
        h->window.show();
        h->window.openFiles({log});
        const WindowControls& c = h->c();
        QCOMPARE(h->window.model().telemetry().store.count(), 40'000);
        QCOMPARE(c.recordBrowser->maximum(), 40'000);
        QCOMPARE(c.navigationText->text(), QStringLiteral("#1 / 40000"));
        // The chart's first plottable holds one point per record.
        QCOMPARE(c.chart->plottable(0)->interface1D()->dataCount(), 40'000);

        // Taken before the text grows, so the right edge can be compared afterwards.
        const QRect place = c.navigationText->geometry();
        c.recordBrowser->setValue(39'999);
        h->window.model().repaint();
        QCOMPARE(c.navigationText->text(), QStringLiteral("#39999 / 40000"));
        // The whole text shows: its box grows into the status line's right end.
        QVERIFY(c.navigationText->width() >
                c.navigationText->fontMetrics().horizontalAdvance(c.navigationText->text()));
        QCOMPARE(c.navigationText->geometry().right(), place.right());
        QVERIFY(c.statusLine->geometry().right() < c.navigationText->x());
        // Record 39,999 is frame 39,998: channel 1 holds 39,998 % 30,000 + 1.
        QCOMPARE(c.valueBoxes[1]->text(), QStringLiteral("9999"));
        // Frame 39,998 is 39,998 seconds after midnight: 11 h (39,600 s), then 398 s, which is 6
        // min 38 s.
        QCOMPARE(c.rxTimeLabel->text(),
                 QStringLiteral("RX Timestamp: 2022-02-04 11:06:38.250 UTC"));

        c.writeCsvAction->trigger();
        h->window.model().repaint();
        const QString csv = h->fakes.folder.filePath(QStringLiteral("big.csv"));
        QCOMPARE(c.statusLine->text(), csv + QStringLiteral(" has been written"));
        QProcess decode;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The window writes the CSV in the C locale, since cleanup resets the default, and
        // LC_ALL=C makes orsel-decode format its numbers the same way.
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        decode.setProcessEnvironment(environment);
        decode.start(QStringLiteral(ORSEL_DECODE_PROGRAM), {QStringLiteral("--kiss"), log});
        // Decoding 40,000 frames is allowed up to 60 seconds.
        QVERIFY(decode.waitForFinished(60'000));
        const QByteArray expected = decode.readAllStandardOutput();
        // One header line and one line for each of the 40,000 records.
        QCOMPARE(expected.count('\n'), 40'001);
        QFile written(csv);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QVERIFY(written.readAll() == expected);
    }
};

QTEST_MAIN(LargeStoreTest)
#include "large_store_test.moc"
