#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <cstdlib>

#include "archive/archive_writer.h"
#include "core/typed_time.h"
#include "sources/qt/live_client.h"
#include "tests/support/kiss_frames.h"
#include "ui/archive/archive_open.h"
#include "ui/live/live_panel.h"
#include "window_harness.h"

using namespace orsel;
using namespace orsel::testing;

// File > Open Archive… loads an archive's range as the open commands load files; with
// ARCHIVE_FILE, live frames reach the archive.
class ArchiveWindowTest : public WindowTestBase {
    Q_OBJECT

    QString dir() { return fakes().folder.path(); }
    int records() { return window().model().telemetry().store.count(); }

    // An archive of `frames` generated frames a second apart, heard by station A, and the
    // first `heardByB` of them by station B too.
    QString archive(int frames, int heardByB) {
        const QString path = dir() + QStringLiteral("/season.sqlite");
        ArchiveFile file;
        if (!file.open(path.toStdString(), ArchiveAccess::Write)) return {};
        ArchiveWriter writer(file, 600'000);
        if (!writer.begin()) return {};
        for (int i = 0; i < frames; ++i) {
            const auto body = MakeFrame(i);
            const UtcMillis at = 1'643'982'310'000 + i * 1'000LL;
            const ReceptionTime rx{ArchiveRxText(at), at};
            (void)writer.add({body, rx, "A", "a.kss", at});
            if (i < heardByB) (void)writer.add({body, rx, "B", "b.kss", at});
        }
        return writer.commit() ? path : QString();
    }
    // An archive of one frame at each of `times` ("2022-03-04 00:00:10.5"), heard by station A.
    QString archiveAt(const std::vector<std::string>& times) {
        const QString path = dir() + QStringLiteral("/bounds.sqlite");
        ArchiveFile file;
        if (!file.open(path.toStdString(), ArchiveAccess::Write)) return {};
        ArchiveWriter writer(file, 600'000);
        if (!writer.begin()) return {};
        for (std::size_t i = 0; i < times.size(); ++i) {
            const UtcMillis at = *ParseTypedTime(times[i]);
            (void)writer.add(
                {MakeFrame(static_cast<int>(i)), {ArchiveRxText(at), at}, "A", "a.kss", at});
        }
        return writer.commit() ? path : QString();
    }
    // What a user does: a click into the year of a date field, then the digits of the date
    // and time, part after part.
    static void typeDate(QDateTimeEdit* edit, const QString& digits) {
        auto* line = edit->findChild<QLineEdit*>();
        QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(8, line->height() / 2));
        QTest::keyClicks(edit, digits);
    }
    // The reception times of the records loaded, as the CSV's rx_time gives them.
    QStringList loadedTimes() {
        QStringList times;
        const RecordStore& store = window().model().telemetry().store;
        for (int k = 1; k <= store.count(); ++k) times << QString::fromStdString(store.rxTime(k));
        return times;
    }
    QAction* openArchiveAction() {
        return window().findChild<QAction*>(QStringLiteral("MnuOpenArchive"));
    }
    // Opens the archive through the menu, answering the range dialog with `span` and
    // station index `station` (0: all).
    void openThroughMenu(const QString& path, int span, int station) {
        fakes().files.choose({path});
        QTimer::singleShot(0, this, [span, station] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<ArchiveOpenDialog*>(w);
                if (!dialog) continue;
                dialog->findChild<QComboBox*>(QStringLiteral("ArchiveSpan"))->setCurrentIndex(span);
                dialog->findChild<QComboBox*>(QStringLiteral("ArchiveStation"))
                    ->setCurrentIndex(station);
                dialog->accept();
            }
        });
        openArchiveAction()->trigger();
    }

  private slots:
    void init() { m_h = std::make_unique<WindowHarness>(); }
    void cleanup() { m_h.reset(); }

    void opensTheRangeAndStationChosen() {
        const QString path = archive(40, 10);
        QVERIFY(!path.isEmpty());
        QVERIFY(openArchiveAction());
        openThroughMenu(path, static_cast<int>(ArchiveSpan::All), 0);
        QCOMPARE(records(), 40);
        QCOMPARE(title().section(QStringLiteral(" \u2014 "), 0, 0),
                 QStringLiteral("season.sqlite (All)"));
        openThroughMenu(path, static_cast<int>(ArchiveSpan::All), 2);  // station B
        QCOMPARE(records(), 10);
        QVERIFY(title().startsWith(QStringLiteral("season.sqlite (All, station B)")));
        // Records of 2022 are not in the last 30 days.
        openThroughMenu(path, static_cast<int>(ArchiveSpan::Last30Days), 0);
        QCOMPARE(records(), 0);
    }

    // The dates beside a preset are the range it opens; From–To starts from them.
    void presetsShowTheirRangeAndFromToStartsThere() {
        ArchiveOpenDialog dialog({"A"}, nullptr);
        auto* span = dialog.findChild<QComboBox*>(QStringLiteral("ArchiveSpan"));
        auto* from = dialog.findChild<QDateTimeEdit*>(QStringLiteral("ArchiveFrom"));
        auto* to = dialog.findChild<QDateTimeEdit*>(QStringLiteral("ArchiveTo"));
        QVERIFY(span && from && to);
        const auto daysShown = [&] {
            const qint64 shown =
                to->dateTime().toMSecsSinceEpoch() - from->dateTime().toMSecsSinceEpoch();
            return static_cast<long long>((shown + 43'200'000) / 86'400'000);
        };
        QCOMPARE(daysShown(), 30LL);  // the dialog opens on the last 30 days
        QVERIFY(std::llabs(to->dateTime().toMSecsSinceEpoch() - ArchiveNow()) < 120'000);
        QVERIFY(!from->isEnabled());
        span->setCurrentIndex(static_cast<int>(ArchiveSpan::Last7Days));
        QCOMPARE(daysShown(), 7LL);
        span->setCurrentIndex(static_cast<int>(ArchiveSpan::FromTo));
        QVERIFY(from->isEnabled() && to->isEnabled());
        QCOMPARE(daysShown(), 7LL);
        const ArchiveQuery query = dialog.query(ArchiveNow());
        QCOMPARE(*query.from, from->dateTime().toMSecsSinceEpoch());
        QCOMPARE(*query.to, to->dateTime().toMSecsSinceEpoch());
    }

    // From–To loads [From, To) to the minute the fields show, as --from and --to do, whatever
    // the seconds of the moment the dialog opened; a year typed into a field takes.
    void fromToLoadsTheMinutesShown() {
        const QString path =
            archiveAt({"2022-03-03 23:59:59.999", "2022-03-04 00:00", "2022-03-04 00:00:20.676",
                       "2022-03-04 23:59:59.999", "2022-03-05 00:00", "2022-03-05 00:00:10"});
        QVERIFY(!path.isEmpty());
        fakes().files.choose({path});
        QString shown;
        QTimer::singleShot(0, this, [&shown] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<ArchiveOpenDialog*>(w);
                if (!dialog) continue;
                dialog->findChild<QComboBox*>(QStringLiteral("ArchiveSpan"))
                    ->setCurrentIndex(static_cast<int>(ArchiveSpan::FromTo));
                auto* from = dialog->findChild<QDateTimeEdit*>(QStringLiteral("ArchiveFrom"));
                auto* to = dialog->findChild<QDateTimeEdit*>(QStringLiteral("ArchiveTo"));
                typeDate(from, QStringLiteral("202203040000"));
                typeDate(to, QStringLiteral("202203050000"));
                shown = from->text() + QLatin1Char('|') + to->text();
                dialog->accept();
            }
        });
        openArchiveAction()->trigger();
        QCOMPARE(shown, QStringLiteral("2022-03-04 00:00|2022-03-05 00:00"));
        QCOMPARE(loadedTimes(), (QStringList{QStringLiteral("2022-03-04 00:00:00.000 UTC"),
                                             QStringLiteral("2022-03-04 00:00:20.676 UTC"),
                                             QStringLiteral("2022-03-04 23:59:59.999 UTC")}));
        QVERIFY(title().startsWith(
            QStringLiteral("bounds.sqlite (2022-03-04 00:00 \u2013 2022-03-05 00:00 UTC)")));
    }

    // Beside "All" the archive's first and last reception (the fields blank for an archive
    // without a timed one); From–To then starts from them and opens them all.
    void allShowsTheArchivesOwnDates() {
        const QString path = archiveAt({"2022-03-06 08:00:59", "2022-03-04 10:15:30.5"});
        ArchiveFile file;
        QVERIFY(file.open(path.toStdString(), ArchiveAccess::Read));
        std::string error;
        const std::optional<ArchiveTimes> times = ArchiveTimeSpan(file, error);
        QVERIFY(times && error.empty());
        ArchiveOpenDialog dialog({"A"}, nullptr, times);
        auto* span = dialog.findChild<QComboBox*>(QStringLiteral("ArchiveSpan"));
        auto* from = dialog.findChild<QDateTimeEdit*>(QStringLiteral("ArchiveFrom"));
        auto* to = dialog.findChild<QDateTimeEdit*>(QStringLiteral("ArchiveTo"));
        span->setCurrentIndex(static_cast<int>(ArchiveSpan::All));
        QCOMPARE(from->text(), QStringLiteral("2022-03-04 10:15"));
        QCOMPARE(to->text(), QStringLiteral("2022-03-06 08:01"));
        span->setCurrentIndex(static_cast<int>(ArchiveSpan::FromTo));
        const ArchiveQuery query = dialog.query(ArchiveNow());
        QCOMPARE(*query.from, *ParseTypedTime("2022-03-04 10:15"));
        QCOMPARE(*query.to, *ParseTypedTime("2022-03-06 08:01"));

        ArchiveOpenDialog untimed({"A"}, nullptr, std::nullopt);
        auto* untimedSpan = untimed.findChild<QComboBox*>(QStringLiteral("ArchiveSpan"));
        untimedSpan->setCurrentIndex(static_cast<int>(ArchiveSpan::All));
        QCOMPARE(untimed.findChild<QDateTimeEdit*>(QStringLiteral("ArchiveFrom"))->text().trimmed(),
                 QString());
        untimedSpan->setCurrentIndex(static_cast<int>(ArchiveSpan::FromTo));
        const QString fromText =
            untimed.findChild<QDateTimeEdit*>(QStringLiteral("ArchiveFrom"))->text();
        QVERIFY2(ParseTypedTime(fromText.toStdString()), qPrintable(fromText));
    }

    void refusesWhatIsNoArchiveOnTheStatusLine() {
        const QString notes = dir() + QStringLiteral("/notes.sqlite");
        QFile file(notes);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("no database here, only text that SQLite will not read as one\n");
        file.close();
        decode(3);
        fakes().files.choose({notes});
        openArchiveAction()->trigger();
        QCOMPARE(records(), 3);  // the window keeps what it holds
        QVERIFY(c().statusLine->text().contains(QStringLiteral("file is not a database")));
    }

    void archivesLiveFramesWithArchiveFile() {
        m_h = std::make_unique<WindowHarness>(
            "ARCHIVE_FILE = live.sqlite\r\nSIDS_SOURCE = DL0ABC\r\n");
        std::vector<std::uint8_t> bytes;
        for (int i = 0; i < 25; ++i) {
            const auto frame = KissFrame(0x00, MakeFrame(i));
            bytes.insert(bytes.end(), frame.begin(), frame.end());
        }
        window().livePanel().client().feed(bytes);
        // Committed by the worker within a moment, the window's thread never waiting.
        const std::string path = dir().toStdString() + "/live.sqlite";
        const auto archived = [&path](const char* sql) {
            ArchiveFile archive;
            if (!archive.open(path, ArchiveAccess::Read)) return std::int64_t{-1};
            return archive.db().integer(sql).value_or(-1);
        };
        QTRY_COMPARE_WITH_TIMEOUT(archived("SELECT count(*) FROM frames"), std::int64_t{25},
                                  10'000);
        QCOMPARE(archived("SELECT count(*) FROM receptions WHERE station = 'DL0ABC'"),
                 std::int64_t{25});
    }
};

QTEST_MAIN(ArchiveWindowTest)
#include "archive_window_test.moc"
