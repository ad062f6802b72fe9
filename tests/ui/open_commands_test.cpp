/*
 * Qt Test suite for the open commands: the KISS file and server log actions, driven through the
 * harness's fake file dialog and message box. Each test writes logs into the fake data folder and
 * queues a dialog answer with files.choose or files.next. It then triggers an action and checks
 * the loaded records, browser, status line, console and title. The Shown snapshot gathers what the
 * window displays, so a command that must change nothing is checked by comparing snapshots taken
 * before and after it.
 */
#include <qcustomplot.h>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <functional>

#include "ui/console_log.h"
#include "ui/open_commands.h"
#include "window_harness.h"

using namespace orsel;
using namespace orsel::testing;

class OpenCommandsTest : public WindowTestBase {
    Q_OBJECT

    QString dir() { return fakes().folder.path(); }
    // A log of `frames` frames whose channel values start at `base`.
    QString kissLog(const QString& name, int frames, int base) {
        // Entry i is stamped at second i, written as one digit, and holds MakeFrame(base + i);
        // tests here write at most 8 entries.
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
        // Exactly one dialog opens, offering the KISS filter first and all files second.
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
        // MakeFrame(100) puts 101 in channel 1, so this box shows the first record.
        QCOMPARE(c().valueBoxes[1]->text(), QStringLiteral("101"));
        QCOMPARE(c().rxTimeLabel->text(),
                 QStringLiteral("RX Timestamp: 2022-02-04 13:05:00.000 UTC"));
        QCOMPARE(c().chart->plottableCount(), 1);
        // The load writes four console lines, the first of them the frame count.
        QCOMPARE(window().console().lines().first(), QStringLiteral("kiss frames: 12"));
        QCOMPARE(window().console().lines().size(), 4);
    }

    void filesLoadInNameOrderWithoutRegardToCase() {
        const QString b = kissLog(QStringLiteral("b.kss"), 1, 200);
        const QString a = kissLog(QStringLiteral("A.kss"), 2, 100);
        const QString cc = kissLog(QStringLiteral("c.kss"), 1, 300);
        fakes().files.choose({b, a, cc});
        c().openKissFileAction->trigger();
        // Names sort without regard to case, so A.kss comes first; its two records are 1 and 2,
        // b.kss gives record 3 and c.kss record 4.
        QCOMPARE(fileList(), (QStringList{a, b, cc}));
        QCOMPARE(records(), 4);
        const auto& store = window().model().telemetry().store;
        QCOMPARE(store.at(1).values[1], 101.0);
        QCOMPARE(store.at(3).values[1], 201.0);
        QCOMPARE(store.at(4).values[1], 301.0);
        // lastOpenedPath is the last file in sorted order, not the last one chosen.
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
        // The browser was at 6 of 8; the smaller load resets it to 1 of 2.
        QCOMPARE(c().recordBrowser->value(), 1);
        QCOMPARE(c().navigationText->text(), QStringLiteral("#1 / 2"));
    }

    void cancelledOrRefusedDialogChangesNothing() {
        const QString path = kissLog(QStringLiteral("pass150.kss"), 2, 0);
        fakes().files.choose({path});
        c().openKissFileAction->trigger();
        const Shown before = shown();
        QCOMPARE(before.records, 2);
        QCOMPARE(title(), QStringLiteral("pass150.kss \u2014 ORSEL Telemetry Decoder"));

        // An empty selection stands for a cancelled dialog; both open commands then leave
        // everything as it was and show no message.
        fakes().files.next = {};  // cancel
        c().openKissFileAction->trigger();
        QVERIFY(shown() == before);
        c().openServerLogAction->trigger();
        QVERIFY(shown() == before);
        QVERIFY(fakes().messages.shown.empty());

        // A selection that is too long shows one message with no icon and no title, and loads
        // nothing.
        fakes().files.next = {FileSelection::Outcome::TooLong, {}};
        c().openKissFileAction->trigger();
        QCOMPARE(fakes().messages.shown.size(), std::size_t{1});
        QCOMPARE(fakes().messages.shown[0].text,
                 QStringLiteral("Es wurden zu viele Dateien ausgewählt!"));
        QVERIFY(!fakes().messages.shown[0].icon);
        QVERIFY(fakes().messages.shown[0].title.isEmpty());
        QVERIFY(shown() == before);
        QCOMPARE(title(), QStringLiteral("pass150.kss \u2014 ORSEL Telemetry Decoder"));

        // The export still writes every record.
        c().writeCsvAction->trigger();
        QFile csv(dir() + QStringLiteral("/pass150.csv"));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        // Three CRLF-ended lines for the two records show that the earlier load survived both
        // failed commands.
        QCOMPARE(csv.readAll().count("\r\n"), 3);
    }

    void dialogOpensInTheFolderOfTheFileOpenedLast() {
        QVERIFY(QDir(dir()).mkdir(QStringLiteral("logs")));
        const QString log = kissLog(QStringLiteral("logs/a.kss"), 1, 0);
        fakes().files.choose({log});
        c().openKissFileAction->trigger();
        fakes().files.next = {};
        c().openServerLogAction->trigger();
        const auto& shown = fakes().files.shown;
        QCOMPARE(shown.size(), std::size_t{2});
        // The first dialog has no folder to start in; the second starts in the folder of the file
        // opened last.
        QVERIFY(shown[0].folder.isEmpty());
        QCOMPARE(shown[1].folder, dir() + QStringLiteral("/logs"));
    }

    void receptionTimeCarriesOverWithinASelectionOnly() {
        const QString stamped = kissLog(QStringLiteral("a.kss"), 2, 0);
        const QString bare = dir() + QStringLiteral("/b.kss");
        WriteKissLog(bare, {{"", MakeFrame(10)}, {"", MakeFrame(11)}});
        const auto rxTimes = [this] {
            QStringList times;
            for (int i = 1; i <= records(); ++i)
                times << QString::fromStdString(window().model().telemetry().store.at(i).rxTime);
            return times;
        };

        fakes().files.choose({stamped, bare});
        c().openKissFileAction->trigger();
        const QString last = QStringLiteral("2022-02-04 13:05:01.000 UTC");
        // Records of b.kss carry no stamp, so they take the last one read earlier in the same
        // selection: the 13:05:01 stamp of a.kss's second record.
        QCOMPARE(rxTimes(),
                 (QStringList{QStringLiteral("2022-02-04 13:05:00.000 UTC"), last, last, last}));

        // A new command starts without one, whatever the command before it read last.
        fakes().files.choose({bare});
        c().openKissFileAction->trigger();
        // Loaded alone, b.kss has no earlier stamp to inherit, so its records and the label stay
        // empty.
        QCOMPARE(rxTimes(), (QStringList{QString(), QString()}));
        QCOMPARE(c().rxTimeLabel->text(), QStringLiteral("RX Timestamp: "));
    }

    void oneLoadAtATime() {
        const QString a = kissLog(QStringLiteral("a.kss"), 2, 0);
        const QString b = kissLog(QStringLiteral("b.kss"), 1, 10);
        const QString other = kissLog(QStringLiteral("other.kss"), 5, 20);
        QList<QAction*> commands{c().openKissFileAction, c().openServerLogAction,
                                 c().writeCsvAction, c().writeTlmAction};
        QList<bool> enabledDuringLoad;
        bool browsingEnabled = false;
        int yields = 0;
        // Runs in each yield of the KISS command, before each file.
        const std::function<void()> duringLoad = [&] {
            ++yields;
            for (QAction* action : commands) enabledDuringLoad << action->isEnabled();
            browsingEnabled = c().recordBrowser->isEnabled() && c().channelButtons[5]->isEnabled();
            fakes().files.choose({other});
            c().openKissFileAction->trigger();
            c().writeCsvAction->trigger();
            // Queues itself once more, so the yield before the second file is seen as well: two
            // yields in all.
            if (yields == 1) QTimer::singleShot(0, duringLoad);
        };
        QTimer::singleShot(0, duringLoad);
        fakes().files.choose({a, b});
        c().openKissFileAction->trigger();

        QCOMPARE(yields, 2);
        // Four commands seen in each of two yields gives 8 disabled states, while browsing stays
        // enabled.
        QCOMPARE(enabledDuringLoad, QList<bool>(8, false));
        QVERIFY(browsingEnabled);
        QCOMPARE(fakes().files.shown.size(), std::size_t{1});
        // The nested commands did nothing: one dialog, 2 + 1 records from a and b, and no CSV
        // written.
        QCOMPARE(records(), 3);
        QCOMPARE(fileList(), (QStringList{a, b}));
        QVERIFY(!QFile::exists(dir() + QStringLiteral("/a.csv")));
        window().model().repaint();
        // The commands are enabled again once the load is over and the model has repainted.
        for (QAction* action : commands) QVERIFY(action->isEnabled());
    }

    void unreadableFileIsSaidAndTheOthersStillLoad() {
        const QString missing = dir() + QStringLiteral("/a-missing.kss");
        const QString good = kissLog(QStringLiteral("b.kss"), 2, 0);
        fakes().files.choose({good, missing});
        c().openKissFileAction->trigger();
        QCOMPARE(records(), 2);
        // The status names the unreadable file with its system error, while the good file still
        // loads its 2 records.
        QCOMPARE(c().statusLine->text(), missing + QStringLiteral(" could not be read: No such "
                                                                  "file or directory"));

        fakes().files.choose({dir() + QStringLiteral("/x.csv"), dir(), good});
        c().openServerLogAction->trigger();
        // In name order the folder comes before its own x.csv, so the directory is reported first
        // and the missing x.csv is counted as 1 more file.
        QCOMPARE(c().statusLine->text(),
                 dir() + QStringLiteral(" could not be read: Is a directory (and 1 more file)"));
    }

    void satnogsCommandUsesItsOwnDialogAndNeverRewritesTheFile() {
        const QString path = dir() + QStringLiteral("/pass.csv");
        QByteArray hex;
        // Each frame byte becomes two upper-case hex digits, and each log line is a time, a "|"
        // and the hex.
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
        // Both lines decode MakeFrame(10), so channel 1 shows 11; the header line is the one line
        // that is no frame.
        QCOMPARE(c().valueBoxes[1]->text(), QStringLiteral("11"));
        // What was not decoded is said in the status history, as orsel-decode says it.
        QCOMPARE(window().model().statusHistory().messages().back().text,
                 path + QStringLiteral(": 2 records; 1 line that is no frame"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Loading the log leaves the file byte for byte as written.
        QCOMPARE(file.readAll(), content);
    }

    void selectionTextLength() {
        // A single path counts its full length, 11 characters.
        QCOMPARE(SelectionTextLength({QStringLiteral("/data/a.kss")}), 11);
        // "/data" NUL "a.kss" NUL "bb.kss"
        QCOMPARE(
            SelectionTextLength({QStringLiteral("/data/a.kss"), QStringLiteral("/data/bb.kss")}),
            5 + 6 + 7);
        QStringList many;
        for (int i = 0; i < 200; ++i)
            many << QStringLiteral("/data/2022-02-%1_orsel.kss").arg(i, 3, 10, QLatin1Char('0'));
        // 200 names exceed kMaxSelectionText, while the first 80 still fit.
        QVERIFY(SelectionTextLength(many) > kMaxSelectionText);
        QVERIFY(SelectionTextLength(many.mid(0, 80)) <= kMaxSelectionText);
    }
};

QTEST_MAIN(OpenCommandsTest)
#include "open_commands_test.moc"
