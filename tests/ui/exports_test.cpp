/*
 * Drives the CSV and TLM exports and the screenshot button through a shown main window built by
 * WindowHarness, with fake message boxes, a fake process starter and a temporary folder. init
 * makes that folder the current directory, so relative default names such as orsel.csv land there,
 * and it saves PATH, which cleanup restores together with the C locale. Each export sets
 * lastOpenedPath or starts from it, then the test reads the status line and the written bytes.
 * Converter outcomes are fed back through the completion callback that the click leaves in the
 * fake starter. realConverter instead runs a shell script through QProcess, found on a changed
 * PATH.
 */
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "window_harness.h"

using namespace orsel;
using namespace orsel::testing;

namespace {

// Gives an empty array when the file cannot be opened, so a missing file reads the same as an
// empty one.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QVERIFY only returns from this helper when opening fails, so the calling test goes on.
// Permissions are set after close; realConverter adds ExeOwner so its script can run.
void WriteFile(const QString& path, const QByteArray& bytes,
               QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    file.setPermissions(permissions);
}

}  // namespace

// "Write CSV File", "Write TLM File" and the screenshot button, through the window.
class ExportsTest : public WindowTestBase {
    Q_OBJECT

    QString status() { return c().statusLine->text(); }
    // Resolves a name inside the harness's temporary folder, which is also the current directory
    // during each test.
    QString path(const QString& name) { return fakes().folder.filePath(name); }
    // Makes the folder and any missing parents. A failure only warns. The result ends in '/' so
    // callers can append a file name directly.
    QString mkdir(const QString& name) {
        const QString dir = path(name);
        if (!QDir().mkpath(dir)) qWarning("cannot make %s", qPrintable(dir));
        return dir + QLatin1Char('/');
    }

  private slots:
    // A new harness for each test. The current directory and PATH are saved before either is
    // changed. Exposure is awaited because the shortcut and screenshot tests need a shown window.
    void init() {
        m_h = std::make_unique<WindowHarness>();
        m_oldCurrent = QDir::currentPath();
        QDir::setCurrent(fakes().folder.path());
        m_oldPath = qgetenv("PATH");
        window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&window()));
    }
    // The harness goes first, while the fake folder still exists; then the locale set by the
    // German test, the current directory and the PATH set by realConverter are put back.
    void cleanup() {
        m_h.reset();
        QLocale::setDefault(QLocale::c());
        QDir::setCurrent(m_oldCurrent);
        qputenv("PATH", m_oldPath);
    }

    void csvUsesTheLocaleAndTheOpenedName() {
        // A German locale gives decimal commas, so 7.5 is expected as "7,50".
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        decode(2);
        // The folder name holds a dot, and "pass 1.csv" is expected inside it: only the opened
        // file's extension is replaced.
        window().model().view().lastOpenedPath = mkdir(QStringLiteral("my.data")) + "pass 1.kss";
        c().writeCsvAction->trigger();

        const QString csv = path(QStringLiteral("my.data/pass 1.csv"));
        QCOMPARE(status(), csv + QStringLiteral(" has been written"));
        const QList<QByteArray> lines = ReadAll(csv).split('\n');
        // Header and two records, each ended by CRLF.
        QCOMPARE(lines.size(), 4);  // three lines, then nothing after the last line end
        QVERIFY(lines[0].startsWith("obc_time;Temperature;Current EPS -> OBC;"));
        // The header names what the channel buttons show.
        for (QRadioButton* button : c().channelButtons) {
            QVERIFY(lines[0].contains(';' + button->text().toUtf8() + ';'));
        }
        QVERIFY2(lines[1].startsWith("2022/02/04 13:05:09;7,50;1,00;2,00;3,00;"), lines[1]);
        QVERIFY2(lines[2].contains(";7,50;2,00;3,00;"), lines[2]);
        QVERIFY(lines[2].endsWith("24,00;\r"));
    }

    void csvOfAnEmptyStoreWithNothingOpened() {
        c().writeCsvAction->trigger();
        // With nothing opened, the export settles on the relative name orsel.csv, resolved against
        // the temporary folder.
        QCOMPARE(window().model().view().lastOpenedPath, QStringLiteral("orsel.csv"));
        QCOMPARE(status(), QStringLiteral("orsel.csv has been written"));
        const QByteArray csv = ReadAll(path(QStringLiteral("orsel.csv")));
        // An empty store gives the header line alone, so exactly one CRLF.
        QCOMPARE(csv.count("\r\n"), 1);
        QVERIFY(csv.startsWith("obc_time;") && csv.endsWith(";\r\n"));
        // Written again under the same name; the report takes its name from it.
        c().writeCsvAction->trigger();
        QCOMPARE(status(), QStringLiteral("orsel.csv has been written"));
        // No record: no report.
        c().writeTlmAction->trigger();
        // The TLM report needs a record, so an empty store writes no file.
        QCOMPARE(status(), QStringLiteral("There is no record to write."));
        QVERIFY(!QFile::exists(path(QStringLiteral("orsel.tlm"))));
    }

    void shortcutsWriteTheExports() {
        decode(1);
        // Key clicks reach a shortcut only in the active window, so activation is awaited first.
        QVERIFY(QTest::qWaitForWindowActive(&window()));
        QTest::keyClick(&window(), Qt::Key_E, Qt::ControlModifier);
        QCOMPARE(status(), QStringLiteral("orsel.csv has been written"));
        // Ctrl+T is sent to a value box, not to the window, and still writes the report.
        QTest::keyClick(c().valueBoxes[0], Qt::Key_T, Qt::ControlModifier);
        QCOMPARE(status(), QStringLiteral("orsel.tlm has been written"));
    }

    // The opened file is itself a CSV, so the export is written under the name with "_decoded"
    // added, and the input bytes stay as they were.
    void csvNeverReplacesItsInput() {
        const QString input = path(QStringLiteral("pass1.csv"));
        WriteFile(input, "2022-02-04 13:05:09|8A00\r\n");
        window().model().view().lastOpenedPath = input;
        c().writeCsvAction->trigger();
        QCOMPARE(status(), path(QStringLiteral("pass1_decoded.csv")) + " has been written");
        QCOMPARE(ReadAll(input), QByteArray("2022-02-04 13:05:09|8A00\r\n"));
    }

    // The first trigger is cancelled and asks once. The second is accepted, asks again and writes.
    // The third replaces its own file without asking. The TLM file then goes through the same
    // steps.
    void exportsAskBeforeReplacingAFileThisProgramDidNotWrite() {
        decode(2);
        window().model().view().lastOpenedPath = path(QStringLiteral("D.kss"));
        const QString csv = path(QStringLiteral("D.csv"));
        const QByteArray satnogs = "2022-02-04 13:05:09|8A00\r\n";
        WriteFile(csv, satnogs);
        const QString question =
            csv + QStringLiteral(
                      " already exists and was not written by this program.\n\n"
                      "Replace it? [Replace|Cancel]");

        c().writeCsvAction->trigger();  // answered Cancel
        QCOMPARE(fakes().messages.asked, std::vector<QString>{question});
        QCOMPARE(ReadAll(csv), satnogs);
        QCOMPARE(status(), csv + QStringLiteral(" was kept: nothing has been written"));

        fakes().messages.answer = true;
        c().writeCsvAction->trigger();
        // Accepting also counts one more question, which makes two.
        QCOMPARE(fakes().messages.asked.size(), std::size_t{2});
        QCOMPARE(status(), csv + QStringLiteral(" has been written"));
        // Header and two records.
        QCOMPARE(ReadAll(csv).count("\r\n"), 3);
        // What this program wrote is replaced without a question.
        c().writeCsvAction->trigger();
        QCOMPARE(fakes().messages.asked.size(), std::size_t{2});
        QCOMPARE(status(), csv + QStringLiteral(" has been written"));

        const QString tlm = path(QStringLiteral("D.tlm"));
        WriteFile(tlm, "my notes\n");
        fakes().messages.answer = false;
        c().writeTlmAction->trigger();
        QCOMPARE(fakes().messages.asked.size(), std::size_t{3});
        QVERIFY(fakes().messages.asked.back().startsWith(tlm + QStringLiteral(" already exists")));
        QCOMPARE(ReadAll(tlm), QByteArray("my notes\n"));
        QCOMPARE(status(), tlm + QStringLiteral(" was kept: nothing has been written"));
        fakes().messages.answer = true;
        // The first accepted trigger is the fourth question and writes the report. The second
        // replaces the program's own report, so the count stays at four.
        c().writeTlmAction->trigger();
        c().writeTlmAction->trigger();
        QCOMPARE(fakes().messages.asked.size(), std::size_t{4});
        // The report has 15 CRLF-ended lines; tlmReportsWhatTheBoxesShow splits the same text into
        // 16 pieces.
        QCOMPARE(ReadAll(tlm).count("\r\n"), 15);
    }

    // Cancelling the question about the default name leaves lastOpenedPath empty, unlike
    // csvOfAnEmptyStoreWithNothingOpened, where writing orsel.csv settles it.
    void keptDefaultFileLeavesNothingSettled() {
        WriteFile(path(QStringLiteral("orsel.csv")), "someone else's table\n");
        c().writeCsvAction->trigger();
        QCOMPARE(fakes().messages.asked.size(), std::size_t{1});
        QVERIFY(window().model().view().lastOpenedPath.isEmpty());
        QCOMPARE(ReadAll(path(QStringLiteral("orsel.csv"))), QByteArray("someone else's table\n"));
    }

    // The report takes the text of the value boxes, not the stored values: box 1 is edited and box
    // 2 is emptied before writing.
    void tlmReportsWhatTheBoxesShow() {
        decode(1);
        window().model().showRecord(1);
        c().valueBoxes[1]->setText(QStringLiteral("edited"));
        c().valueBoxes[2]->clear();
        // An opened name without an extension gets ".tlm" added.
        window().model().view().lastOpenedPath = mkdir(QStringLiteral("sat data")) + "pass1";
        c().writeTlmAction->trigger();

        const QString tlm = path(QStringLiteral("sat data/pass1.tlm"));
        QCOMPARE(status(), tlm + QStringLiteral(" has been written"));
        const QList<QByteArray> lines = ReadAll(tlm).split('\n');
        QCOMPARE(lines.size(), 16);
        const QByteArray shown = c().valueBoxes[0]->text().toLatin1();
        QVERIFY(!shown.isEmpty());
        // Two channels per line, split by '|'. The name is padded to 20 columns and the value
        // left-justified to 8: "Temperature" is 11 characters plus 9 spaces.
        QCOMPARE(lines[3], "Temperature         " + shown.leftJustified(8) +
                               "C    |  Current EPS -> OBC  edited  mA  \r");
        // The emptied box leaves eight blanks between the 20-column name and the unit "mV".
        QVERIFY(lines[4].startsWith("OBC Bus Voltage             mV   |  "));
        QCOMPARE(lines[8].size(), 71);  // 70 characters and the CR
        // The report is Latin-1, so the micro and degree signs are single bytes.
        QVERIFY(lines[11].contains(" \xB5T  "));
        QVERIFY(lines[14].contains(" \xB0/s "));
    }

    void failedExportsSayWhy() {
        decode(1);
        // The folder does not exist, so both exports fail and the status gives the target name and
        // then the reason.
        window().model().view().lastOpenedPath = path(QStringLiteral("missing folder/pass1.kss"));
        c().writeCsvAction->trigger();
        QVERIFY2(status().startsWith(path(QStringLiteral("missing folder/pass1.csv")) +
                                     " could not be written: "),
                 qPrintable(status()));
        c().writeTlmAction->trigger();
        QVERIFY2(status().startsWith(path(QStringLiteral("missing folder/pass1.tlm")) +
                                     " could not be written: "),
                 qPrintable(status()));
    }

    void screenshotLeavesOutCheck1AndCommand1() {
        window().appState().imageFolder = mkdir(QStringLiteral("shots dir"));
        // The bitmap takes the opened file's base name with its space and semicolon intact, and it
        // is saved in imageFolder.
        window().model().view().lastOpenedPath = QStringLiteral("/sat/pass 1; rm x.kss");
        // Grabbed before the click, while the two controls are shown.
        const QImage before = c().central->grab().toImage();
        c().screenshotButton->click();

        const QString bitmap = path(QStringLiteral("shots dir/pass 1; rm x.bmp"));
        QCOMPARE(status(), bitmap + QStringLiteral(" saved"));
        // The controls are shown again after the picture is taken.
        QVERIFY(c().barsToggle->isVisible() && c().screenshotButton->isVisible());
        const QImage picture(bitmap, "BMP");
        QVERIFY(!picture.isNull());
        // The bitmap is in device pixels, so the widget size is scaled by its pixel ratio.
        QCOMPARE(picture.size(), c().central->size() * c().central->devicePixelRatio());
        // Where the two controls stand, the picture shows what lies behind them.
        for (QWidget* hidden :
             {static_cast<QWidget*>(c().barsToggle), static_cast<QWidget*>(c().screenshotButton)}) {
            const QRect area(hidden->mapTo(c().central, QPoint(0, 0)), hidden->size());
            // At each control's place the saved picture differs from the earlier grab, which shows
            // the control was hidden while the picture was taken. The format conversion makes the
            // two images comparable.
            QVERIFY(picture.copy(area) != before.copy(area).convertToFormat(picture.format()));
        }
        // The bitmap path reaches the converter as one argument, without a shell.
        const FakeProcessStarter& processes = fakes().processes;
        QCOMPARE(processes.started, 1);
        QCOMPARE(processes.program, QStringLiteral("nconvert"));
        QCOMPARE(processes.arguments,
                 QStringList({"-out", "png", "-colors", "256", "-quiet", "-D", bitmap}));
    }

    // Each row gives the converter's end, as an int, whether a PNG appears before the end is
    // reported, and the expected status ending. No row expects a message box.
    void converterOutcomes_data() {
        QTest::addColumn<int>("end");
        QTest::addColumn<bool>("writePng");
        QTest::addColumn<QString>("statusEnd");
        QTest::addColumn<bool>("message");
        using End = ProcessOutcome::End;
        QTest::newRow("converted")
            << int(End::Succeeded) << true << "orsel_screenshot.png converted and saved" << false;
        QTest::newRow("no png") << int(End::Succeeded) << false
                                << "(no PNG was written); the bitmap stays" << false;
        QTest::newRow("failed") << int(End::Failed) << false
                                << "(nconvert ended with exit code 3); the bitmap stays" << false;
        // Without the converter the window writes the PNG itself (no message box).
        QTest::newRow("missing") << int(End::FailedToStart) << false
                                 << "orsel_screenshot.png converted and saved" << false;
    }

    void converterOutcomes() {
        QFETCH(int, end);
        QFETCH(bool, writePng);
        QFETCH(QString, statusEnd);
        QFETCH(bool, message);
        window().appState().imageFolder = fakes().folder.path() + QLatin1Char('/');
        c().screenshotButton->click();
        // The click leaves the converter's completion callback in the fake. Calling it below
        // reports the end, with exit code 3 and no error text.
        QVERIFY(fakes().processes.done);
        // Stands for a converter that did write its PNG.
        if (writePng) WriteFile(path(QStringLiteral("orsel_screenshot.png")), "png");
        fakes().processes.done({static_cast<ProcessOutcome::End>(end), 3, {}});
        QVERIFY2(status().endsWith(statusEnd), qPrintable(status()));
        const auto& shown = fakes().messages.shown;
        QCOMPARE(shown.size(), message ? 1u : 0u);
        // When the converter cannot start, the window writes the PNG itself and removes the
        // bitmap.
        if (end == int(ProcessOutcome::End::FailedToStart)) {
            // As the converter was asked: a PNG of at most 256 colours, the bitmap removed.
            const QImage png(path(QStringLiteral("orsel_screenshot.png")), "PNG");
            QVERIFY(!png.isNull());
            QVERIFY(png.colorCount() > 0 && png.colorCount() <= 256);
            // The PNG has the size of a picture the model takes now.
            QCOMPARE(png.size(), window().model().takePicture().size());
            QVERIFY(!QFile::exists(path(QStringLiteral("orsel_screenshot.bmp"))));
        }
    }

    void failedBitmapStartsNoConverter() {
        // The folder does not exist, so saving the bitmap fails before any converter could start.
        window().appState().imageFolder = path(QStringLiteral("missing folder/"));
        c().screenshotButton->click();
        QVERIFY2(status().startsWith(path(QStringLiteral("missing folder/orsel_screenshot.bmp")) +
                                     " could not be saved: "),
                 qPrintable(status()));
        QVERIFY(c().barsToggle->isVisible() && c().screenshotButton->isVisible());
        QCOMPARE(fakes().processes.started, 0);
    }

    void screenshotFolderIsMadeWhenFirstNeeded() {
        // An installed copy's data folder (~/.local/share/orsel) may not exist yet.
        AppPaths paths = fakes().paths();
        // Two folder levels that do not exist yet are added under the data folder, and a second
        // window is built on these paths.
        paths.dataFolder = paths.dataFolder / "share dir" / "orsel";
        MainWindow installed(fakes().platform(), paths);
        installed.controls().screenshotButton->click();
        // The status line is read after repaint(), as in realConverter.
        installed.model().repaint();
        const QString bitmap = path(QStringLiteral("share dir/orsel/orsel_screenshot.bmp"));
        QCOMPARE(installed.controls().statusLine->text(), bitmap + QStringLiteral(" saved"));
        QVERIFY(QFile::exists(bitmap));
    }

    void realConverter_data() {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("statusEnd");
        QTest::addColumn<bool>("bitmapStays");
        // A stand-in converter: the bitmap is its seventh argument; -D removes it.
        QTest::newRow("succeeds") << QByteArray("cp \"$7\" \"${7%.bmp}.png\" && rm \"$7\"")
                                  << "pass 1.png converted and saved" << false;
        // Exit code 3 keeps the bitmap.
        QTest::newRow("fails") << QByteArray("exit 3")
                               << "(nconvert ended with exit code 3); the bitmap stays" << true;
        // No script is written, so no nconvert is found in the test folder. The window then writes
        // the PNG itself, as in the "missing" row of converterOutcomes.
        QTest::newRow("missing") << QByteArray() << "pass 1.png converted and saved" << false;
    }

    void realConverter() {
        QFETCH(QByteArray, script);
        QFETCH(QString, statusEnd);
        QFETCH(bool, bitmapStays);
        const QString bin = mkdir(QStringLiteral("bin"));
        if (!script.isEmpty()) {
            // The script first exits with 9 unless it got exactly seven arguments, so a changed
            // argument list shows up as a wrong status.
            WriteFile(bin + "nconvert", "#!/bin/sh\n[ \"$#\" -eq 7 ] || exit 9\n" + script + "\n",
                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        // The test's bin folder comes first on PATH; cleanup restores the old value.
        qputenv("PATH", bin.toLocal8Bit() + ":/usr/bin:/bin");
        Platform platform = fakes().platform();
        platform.processes = nullptr;  // the window's own: QProcess
        MainWindow real(platform, fakes().paths());
        real.appState().imageFolder = fakes().folder.path() + QLatin1Char('/');
        real.model().view().lastOpenedPath = QStringLiteral("/sat/pass 1.kss");
        real.controls().screenshotButton->click();
        real.model().repaint();

        const QString bitmap = path(QStringLiteral("pass 1.bmp"));
        QCOMPARE(real.controls().statusLine->text(), bitmap + QStringLiteral(" saved"));
        // The real process ends asynchronously, so the status is polled until it carries the
        // ending.
        QTRY_VERIFY2(real.model().view().statusText.endsWith(statusEnd),
                     qPrintable(real.model().view().statusText));
        real.model().repaint();
        QVERIFY(fakes().messages.shown.empty());
        QVERIFY(real.controls().statusLine->text().endsWith(statusEnd));
        // Only the "fails" row keeps the bitmap.
        QCOMPARE(QFile::exists(bitmap), bitmapStays);
    }

  private:
    QString m_oldCurrent;
    QByteArray m_oldPath;
};

QTEST_MAIN(ExportsTest)
#include "exports_test.moc"
