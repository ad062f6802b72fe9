/*
 * Tests how the main window takes files from command-line arguments, from the open action, from
 * openFiles and from drops, how Go To finds a record by number or by UTC time, and the Info
 * window's licence text. The helpers write KISS logs and one-line CSV exports into the harness's
 * temporary folder, so that record values follow from each frame's base number. Drops send a
 * drag-enter event and then a drop event, as Qt does. Go To is driven by typing into the dialog's
 * entry and clicking its OK button.
 */
#include <QAction>
#include <QCommandLineParser>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "ui/command_line.h"
#include "ui/go_to_dialog.h"
#include "ui/info_window.h"
#include "window_harness.h"

using namespace orsel;
using namespace orsel::testing;

// Files from the command line and from drops, Go To, and the licence in the Info window.
class FilesAndGoToTest : public WindowTestBase {
    Q_OBJECT

    QString dir() { return fakes().folder.path(); }
    int records() { return window().model().telemetry().store.count(); }
    // Frame i is MakeFrame(base + i), and its channel 1 holds base + i + 1: base 100 gives 101 in
    // record 1. The reception time is left empty.
    QString kissLog(const QString& name, int frames, int base) {
        std::vector<KissEntry> entries;
        for (int i = 0; i < frames; ++i) entries.push_back({"", MakeFrame(base + i)});
        const QString path = dir() + QLatin1Char('/') + name;
        WriteKissLog(path, entries);
        return path;
    }
    // One line, "time|HEX". Each byte is written as two hex digits: b + 256 always has three hex
    // digits, and mid(1) drops the leading one, so 0x0A gives "10a", then "0a", and "0A" after
    // toUpper.
    QString satnogsExport(const QString& name, int base) {
        QByteArray line = "2024-03-10 09:50:03|";
        for (const std::uint8_t b : MakeFrame(base)) line += QByteArray::number(b + 256, 16).mid(1);
        const QString path = dir() + QLatin1Char('/') + name;
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) file.write(line.toUpper() + "\r\n");
        return path;
    }
    // Sends a drag of `urls` and, when the window takes it, the drop.
    bool drop(const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        const QPoint at(100, 100);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window(), &enter);
        // The drop is sent only if the window accepted the drag-enter, so a refused drag counts as
        // not dropped.
        if (!enter.isAccepted()) return false;
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window(), &dropped);
        return dropped.isAccepted();
    }
    GoToDialog& goTo() { return window().goToDialog(); }
    // Types `entry` into the open Go To dialog and presses OK.
    void enter(const QString& entry) {
        goTo().entry()->setText(entry);
        // Clicking OK runs the dialog's own check, so a failed entry leaves it open.
        goTo().findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    }

  private slots:
    void init() { m_h = std::make_unique<WindowHarness>(); }
    void cleanup() { m_h.reset(); }

    // Relative arguments are resolved against the given folder, "../up/c.kss" is normalised, "--"
    // ends the options so "-odd.kss" is a file, and an unknown option makes parse() fail.
    void argumentsAreFilesTakenFromTheWorkingFolder() {
        QCommandLineParser parser;
        SetUpCommandLine(parser);
        QVERIFY(parser.parse({QStringLiteral("orsel-telemetry"), QStringLiteral("b.kss"),
                              QStringLiteral("/data/pass.csv"), QStringLiteral("../up/c.kss"),
                              QStringLiteral("--"), QStringLiteral("-odd.kss")}));
        QCOMPARE(FilesToOpen(parser, QDir(QStringLiteral("/home/op/logs"))),
                 (QStringList{QStringLiteral("/home/op/logs/b.kss"),
                              QStringLiteral("/data/pass.csv"), QStringLiteral("/home/op/up/c.kss"),
                              QStringLiteral("/home/op/logs/-odd.kss")}));
        QVERIFY(!parser.parse({QStringLiteral("orsel-telemetry"), QStringLiteral("--bogus")}));
    }

    // KISS logs first, each reader's files in name order, as one selection.
    void givenFilesLoadAsOneSelection() {
        (void)kissLog(QStringLiteral("old.kss"), 5, 900);
        c().openKissFileAction->trigger();  // nothing chosen: the dialog is cancelled
        const QString b = kissLog(QStringLiteral("b.kss"), 1, 200);
        const QString csv = satnogsExport(QStringLiteral("pass.CSV"), 500);
        const QString a = kissLog(QStringLiteral("A.kss"), 2, 100);
        window().openFiles({b, csv, a});
        // KISS logs come first, "A.kss" before "b.kss", then the CSV, whatever order they were
        // given in.
        QCOMPARE(window().model().view().fileList, (QStringList{a, b, csv}));
        // Two frames from A.kss, one from b.kss and one CSV line. The five frames of old.kss are
        // absent because the open dialog was cancelled.
        QCOMPARE(records(), 4);
        const RecordStore& store = window().model().telemetry().store;
        // Record 1 is A.kss's first frame (base 100), record 3 is b.kss's frame (base 200) and
        // record 4 is the CSV frame (base 500).
        QCOMPARE(store.at(1).values[1], 101.0);
        QCOMPARE(store.at(3).values[1], 201.0);
        QCOMPARE(store.at(4).values[1], 501.0);
        QCOMPARE(store.at(4).rxTime, std::string("2024-03-10 09:50:03"));
        // The last file loaded, the CSV, becomes lastOpenedPath.
        QCOMPARE(window().model().view().lastOpenedPath, csv);
        QCOMPARE(c().navigationText->text(), QStringLiteral("#1 / 4"));
        // An empty list loads nothing and keeps the store as it is.
        window().openFiles({});
        QCOMPARE(records(), 4);
    }

    void droppedFilesLoad() {
        const QString a = kissLog(QStringLiteral("a.kss"), 3, 100);
        const QString b = kissLog(QStringLiteral("b.kss"), 2, 200);
        // A URL that is not a local file is refused at drag-enter.
        QVERIFY(!drop({QUrl(QStringLiteral("https://example.org/a.kss"))}));
        QVERIFY(drop({QUrl::fromLocalFile(b), QUrl::fromLocalFile(a)}));
        // The load runs after the drop returns, so the count is polled.
        QTRY_COMPARE(records(), 5);
        QCOMPARE(window().model().view().fileList, (QStringList{a, b}));
        // The status line shows b, the last file loaded in name order.
        QCOMPARE(c().statusLine->text(), b);
    }

    void dropWhileFilesLoadIsRefused() {
        const QString a = kissLog(QStringLiteral("a.kss"), 3, 100);
        const QString b = kissLog(QStringLiteral("b.kss"), 2, 200);
        bool refused = false;
        // The KISS load yields before each file: a drop then is turned away.
        QTimer::singleShot(0, this, [&] { refused = !drop({QUrl::fromLocalFile(a)}); });
        window().openFiles({b});
        QVERIFY(refused);
        // Only b.kss's two frames were loaded; a was never taken.
        QCOMPARE(records(), 2);
    }

    void goToARecordOrATime() {
        decode(100);  // records 1..100 received at 13:05:00 + (k - 1) seconds
        QCOMPARE(c().goToAction->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_G));
        c().goToAction->trigger();
        QVERIFY(goTo().isVisible());
        enter(QStringLiteral("42"));
        QVERIFY(!goTo().isVisible());
        QCOMPARE(c().recordBrowser->value(), 42);
        QCOMPARE(c().navigationText->text(), QStringLiteral("#42 / 100"));
        QCOMPARE(c().valueBoxes[1]->text(), QStringLiteral("42"));

        c().goToAction->trigger();
        // 13:06:10 is 70 seconds after 13:05:00, so record 71 is the first received at or after
        // it, at .123.
        enter(QStringLiteral("2022-02-04 13:06:10"));
        QCOMPARE(c().recordBrowser->value(), 71);
        QCOMPARE(c().rxTimeLabel->text(),
                 QStringLiteral("RX Timestamp: 2022-02-04 13:06:10.123 UTC"));
        c().goToAction->trigger();
        // A time without seconds means 13:05:00, and record 1, at 13:05:00.123, is the first at or
        // after it.
        enter(QStringLiteral("2022-02-04 13:05"));
        QCOMPARE(c().recordBrowser->value(), 1);
    }

    void goToThatFindsNothingSaysSoInTheDialog() {
        decode(100);
        c().recordBrowser->setValue(7);
        c().goToAction->trigger();
        const struct {
            const char* entry;
            const char* message;
        } cases[] = {
            {"101", "There is no record 101: the records are numbered 1 to 100."},
            {"2022-02-04 13:06:40", "No record was received at or after 2022-02-04 13:06:40."},
            {"13:45", "Enter a record number, or a UTC time such as 2022-02-04 13:45."},
        };
        // Inside the loop, c is the case struct and hides c(). After each failed entry the dialog
        // stays open with its message, and the browser stays on record 7.
        for (const auto& c : cases) {
            enter(QString::fromLatin1(c.entry));
            QVERIFY(goTo().isVisible());
            QCOMPARE(goTo().message()->text(), QString::fromLatin1(c.message));
        }
        QCOMPARE(c().recordBrowser->value(), 7);
        goTo().reject();
        c().goToAction->trigger();
        // Reopening after reject shows an empty message.
        QVERIFY(goTo().message()->text().isEmpty());
    }

    void infoWindowNamesTheLicenceAndKeepsItsDisclaimer() {
        c().infoAction->trigger();
        InfoWindow* info = window().infoWindow();
        QVERIFY(info);
        // The licence label is found by its object name.
        const QString licence = info->findChild<QLabel*>(QStringLiteral("Label12"))->text();
        QVERIFY(licence.contains(QStringLiteral("GNU General Public License")));
        QVERIFY(licence.contains(QStringLiteral("GPL-3.0-or-later")));
        QVERIFY(info->disclaimerLabel()->text().startsWith(QStringLiteral("THE ORSEL TELEMETRY")));
    }
};

QTEST_MAIN(FilesAndGoToTest)
#include "files_and_go_to_test.moc"
