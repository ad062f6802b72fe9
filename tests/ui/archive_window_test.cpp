#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QTest>
#include <QTimer>

#include <cstdlib>

#include "archive/archive_writer.h"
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
