#include <qcustomplot.h>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>

#include "sources/qt/open_commands.h"
#include "ui/console_log.h"
#include "window_harness.h"

using namespace orsel;
using namespace orsel::testing;

class OpenCommandsTest : public WindowTestBase {
    Q_OBJECT

    QString dir() { return fakes().folder.path(); }
    // A log of `frames` frames whose channel values start at `base`.
    QString kissLog(const QString& name, int frames, int base) {
        std::vector<KissEntry> entries;
        for (int i = 0; i < frames; ++i) {
            entries.push_back(
                {"2022-02-04 13:05:0" + std::to_string(i) + ".000 UTC", MakeFrame(base + i)});
        }
        const QString path = dir() + QLatin1Char('/') + name;
        WriteKissLog(path, entries);
        return path;
    }
    QStringList fileList() { return window().model().view().fileList; }
    int records() { return window().model().telemetry().store.count(); }

    // What the window shows of a load, to compare before and after a command.
    struct Shown {
        int records;
        QStringList values;
        QString rxTime;
        QString navigation;
        int chartPoints;
        QStringList console;
        QStringList files;
        QString lastOpened;
        bool operator==(const Shown&) const = default;
    };
    Shown shown() {
        QStringList values;
        for (QLineEdit* box : c().valueBoxes) values << box->text();
        return {
            records(),
            values,
            c().rxTimeLabel->text(),
            c().navigationText->text(),
            c().chart->plottableCount() ? c().chart->plottable(0)->interface1D()->dataCount() : 0,
            window().console().lines(),
            fileList(),
            window().model().view().lastOpenedPath};
    }

  private slots:
    void init() { m_h = std::make_unique<WindowHarness>(); }
    void cleanup() { m_h.reset(); }

    void oneKissFileLoads() {
        const QString path = kissLog(QStringLiteral("2022-02-04_orsel.kss"), 3, 100);
        fakes().files.choose({path});
        c().openKissFileAction->trigger();
        QCOMPARE(fakes().files.shown.size(), std::size_t{1});
        QCOMPARE(fakes().files.shown[0].filters, (QStringList{QStringLiteral("KISS Files (*.kss)"),
                                                              QStringLiteral("All Files (*)")}));
        QCOMPARE(fileList(), QStringList{path});
        QCOMPARE(window().model().view().lastOpenedPath, path);
        QCOMPARE(c().statusLine->text(), path);
        QCOMPARE(records(), 3);
        QCOMPARE(c().recordBrowser->maximum(), 3);
        QCOMPARE(c().channelGroup->checkedId(), 0);
        QCOMPARE(c().navigationText->text(), QStringLiteral("#1 / 3"));
        QCOMPARE(c().valueBoxes[1]->text(), QStringLiteral("101"));
        QCOMPARE(c().rxTimeLabel->text(),
                 QStringLiteral("RX Timestamp: 2022-02-04 13:05:00.000 UTC"));
        QCOMPARE(c().chart->plottableCount(), 1);
        QCOMPARE(window().console().lines().first(), QStringLiteral("kiss frames: 12"));
        QCOMPARE(window().console().lines().size(), 4);
    }

    void filesLoadInNameOrderWithoutRegardToCase() {
        const QString b = kissLog(QStringLiteral("b.kss"), 1, 200);
        const QString a = kissLog(QStringLiteral("A.kss"), 2, 100);
        const QString cc = kissLog(QStringLiteral("c.kss"), 1, 300);
        fakes().files.choose({b, a, cc});
        c().openKissFileAction->trigger();
        QCOMPARE(fileList(), (QStringList{a, b, cc}));
        QCOMPARE(records(), 4);
        const auto& store = window().model().telemetry().store;
        QCOMPARE(store.at(1).values[1], 101.0);
        QCOMPARE(store.at(3).values[1], 201.0);
        QCOMPARE(store.at(4).values[1], 301.0);
        QCOMPARE(window().model().view().lastOpenedPath, cc);
        QCOMPARE(c().statusLine->text(), cc);
    }

    void aNewLoadReplacesTheOldOne() {
        fakes().files.choose({kissLog(QStringLiteral("big.kss"), 8, 0)});
        c().openKissFileAction->trigger();
        c().recordBrowser->setValue(6);
        fakes().files.choose({kissLog(QStringLiteral("small.kss"), 2, 50)});
        c().openKissFileAction->trigger();
        QCOMPARE(records(), 2);
        QCOMPARE(c().recordBrowser->maximum(), 2);
        QCOMPARE(c().recordBrowser->value(), 1);
        QCOMPARE(c().navigationText->text(), QStringLiteral("#1 / 2"));
    }

    void cancelledOrRefusedDialogChangesNothing() {
        const QString path = kissLog(QStringLiteral("pass150.kss"), 2, 0);
        fakes().files.choose({path});
        c().openKissFileAction->trigger();
        const Shown before = shown();
        QCOMPARE(before.records, 2);

        fakes().files.next = {};  // cancel
        c().openKissFileAction->trigger();
        QVERIFY(shown() == before);
        c().openServerLogAction->trigger();
        QVERIFY(shown() == before);
        QVERIFY(fakes().messages.shown.empty());

        fakes().files.next = {FileSelection::Outcome::TooLong, {}};
        c().openKissFileAction->trigger();
        QCOMPARE(fakes().messages.shown.size(), std::size_t{1});
        QCOMPARE(fakes().messages.shown[0].text,
                 QStringLiteral("Es wurden zu viele Dateien ausgewählt!"));
        QVERIFY(!fakes().messages.shown[0].icon);
        QVERIFY(fakes().messages.shown[0].title.isEmpty());
        QVERIFY(shown() == before);

        // The export still writes every record.
        c().writeCsvAction->trigger();
        QFile csv(dir() + QStringLiteral("/pass150.csv"));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        QCOMPARE(csv.readAll().count("\r\n"), 3);
    }

    void satnogsCommandUsesItsOwnDialogAndNeverRewritesTheFile() {
        const QString path = dir() + QStringLiteral("/pass.csv");
        QByteArray hex;
        for (const std::uint8_t b : MakeFrame(10))
            hex += QByteArray::number(b, 16).rightJustified(2, '0').toUpper();
        const QByteArray content =
            "header\n2022-02-04 13:05:09|" + hex + "\n2022-02-04 13:05:19|" + hex + "\n";
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        fakes().files.choose({path});
        c().openServerLogAction->trigger();
        QCOMPARE(
            fakes().files.shown.back().filters,
            (QStringList{QStringLiteral("Log Files (*.csv)"), QStringLiteral("All Files (*)")}));
        QCOMPARE(records(), 2);
        QCOMPARE(c().valueBoxes[1]->text(), QStringLiteral("11"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), content);
    }

    void selectionTextLength() {
        QCOMPARE(SelectionTextLength({QStringLiteral("/data/a.kss")}), 11);
        // "/data" NUL "a.kss" NUL "bb.kss"
        QCOMPARE(
            SelectionTextLength({QStringLiteral("/data/a.kss"), QStringLiteral("/data/bb.kss")}),
            5 + 6 + 7);
        QStringList many;
        for (int i = 0; i < 200; ++i)
            many << QStringLiteral("/data/2022-02-%1_orsel.kss").arg(i, 3, 10, QLatin1Char('0'));
        QVERIFY(SelectionTextLength(many) > kMaxSelectionText);
        QVERIFY(SelectionTextLength(many.mid(0, 80)) <= kMaxSelectionText);
    }
};

QTEST_MAIN(OpenCommandsTest)
#include "open_commands_test.moc"
