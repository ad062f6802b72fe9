/*
 * Drives the main window's export actions and checks the files, status text and dialogs they
 * produce. Those actions are the CSV export, the telemetry report and the screenshot with its PNG
 * converter. Each test gets a fresh temporary folder as current directory, a saved PATH, fake
 * message boxes and a fake process starter, whose completion callback the test fires by hand. The
 * converter outcomes are covered twice: through the fake with every end state, and through a real
 * shell script placed first on PATH.
 */
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include "core/frame_decoder.h"
#include "ui/main_window.h"
#include "ui/process_starter.h"

namespace orsel {
namespace {

// Both dialog kinds are recorded as "title|text", so a test compares exactly what the user would
// see.
class FakeMessages : public MessageBoxes {
  public:
    void plain(QWidget*, const QString& text, const QString& title) override {
        shown << title + QLatin1Char('|') + text;
    }
    void information(QWidget*, const QString& text, const QString& title) override {
        shown << title + QLatin1Char('|') + text;
    }
    QStringList shown;
};

// Records what would be started; the test ends the "process" when it likes.
class FakeProcesses : public ProcessStarter {
  public:
    void start(const QString& program, const QStringList& arguments, QObject*,
               std::function<void(const ProcessOutcome&)> done) override {
        m_program = program;
        m_arguments = arguments;
        // The callback is kept rather than called, so the test decides when and how the process
        // ends.
        m_done = std::move(done);
        ++m_started;
    }
    QString m_program;
    QStringList m_arguments;
    std::function<void(const ProcessOutcome&)> m_done;
    int m_started = 0;
};

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Channel 0 is the given temperature, channel 1 is 120, channel 15 is -5, and every other channel
// keeps its default.
TelemetryRecord Record(double temperature) {
    TelemetryRecord record;
    record.values[0] = temperature;
    record.values[1] = 120;
    record.values[15] = -5;
    record.obcTime = "2022/02/04 13:05:09";
    return record;
}

}  // namespace

class ExportsUiTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void csvUsesTheLocaleAndTheOpenedName();
    void csvOfAnEmptyStoreWithNothingOpened();
    void csvNeverReplacesItsInput();
    void tlmReportsWhatTheBoxesShow();
    void failedExportsSayWhy();
    void screenshotHidesTheButtonsAndStartsTheConverter();
    void screenshotConverterOutcomes_data();
    void screenshotConverterOutcomes();
    void failedBitmapStartsNoConverter();
    void realConverter_data();
    void realConverter();

  private:
    std::unique_ptr<MainWindow> makeWindow(ProcessStarter* processes);
    // text4 is the control the window writes its status messages into.
    QString status() const { return m_window->controls().text4->text(); }
    QString path(const QString& name) const { return m_dir->filePath(name); }

    // Held in an optional so each test can create the folder and delete it.
    std::optional<QTemporaryDir> m_dir;
    FakeMessages m_messages;
    FakeProcesses m_processes;
    std::unique_ptr<MainWindow> m_window;
    QString m_oldCurrent;
    QByteArray m_oldPath;
};

std::unique_ptr<MainWindow> ExportsUiTest::makeWindow(ProcessStarter* processes) {
    AppPaths paths;
    // All program paths point into the temporary folder, so the tests never touch real
    // configuration or data.
    paths.programFolder = m_dir->path().toStdString();
    paths.confFile = paths.programFolder / "conf.ini";
    paths.dataFolder = paths.programFolder / "data";
    Platform platform;
    platform.messages = &m_messages;
    // A null starter makes the window start real processes, which realConverter relies on.
    platform.processes = processes;
    auto window = std::make_unique<MainWindow>(platform, paths);
    window->show();
    return window;
}

void ExportsUiTest::init() {
    // The folder name contains spaces, which tests quoting of paths passed to the converter.
    m_dir.emplace(QDir::tempPath() + QStringLiteral("/orsel export ui XXXXXX"));
    QVERIFY(m_dir->isValid());
    m_oldCurrent = QDir::currentPath();
    // Relative export names such as "orsel.csv" resolve to this folder.
    QDir::setCurrent(m_dir->path());
    m_oldPath = qgetenv("PATH");
    m_messages.shown.clear();
    // The fake is reset by assignment, which clears the previous test's recorded call and
    // callback.
    m_processes = FakeProcesses();
    m_window = makeWindow(&m_processes);
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void ExportsUiTest::cleanup() {
    // The window goes first, while the folder it may use still exists; then the locale, directory
    // and PATH are restored.
    m_window.reset();
    QLocale::setDefault(QLocale::c());
    QDir::setCurrent(m_oldCurrent);
    qputenv("PATH", m_oldPath);
    m_dir.reset();
}

void ExportsUiTest::csvUsesTheLocaleAndTheOpenedName() {
    // The German locale makes the export use a decimal comma: 2.3 is written as "2,30".
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QVERIFY(m_window->telemetry().store.append(Record(2.3)));
    QVERIFY(m_window->telemetry().store.append(Record(-12.8)));
    // The export takes the opened file's name with its extension changed to .csv.
    m_window->appState().lastOpenedPath = path(QStringLiteral("pass 1.kss"));
    m_window->controls().writeCsvFile->trigger();

    const QString csv = path(QStringLiteral("pass 1.csv"));
    QCOMPARE(status(), csv + QStringLiteral(" has been written"));
    const QList<QByteArray> lines = ReadAll(csv).split('\n');
    // Lines end in CR LF, so splitting on '\n' leaves a trailing '\r' on each line and one empty
    // element at the end.
    QCOMPARE(lines.size(), 4);  // three lines and the empty text after the last line end
    QVERIFY(lines[0].startsWith("obc_time;Temperature;Current EPS -> OBC;"));
    // The header names what the channel buttons show.
    for (QRadioButton* button : m_window->controls().channelButtons) {
        // Every channel button's caption must appear as its own semicolon-delimited column name.
        QVERIFY(lines[0].contains(';' + button->text().toUtf8() + ';'));
    }
    // 120 is written as "120,00" and an unset channel as "0,00": two decimals, with the locale's
    // separator.
    QVERIFY(lines[1].startsWith("2022/02/04 13:05:09;2,30;120,00;0,00;"));
    QVERIFY(lines[2].startsWith("2022/02/04 13:05:09;-12,80;"));
    QVERIFY(lines[2].endsWith(";\r"));
}

void ExportsUiTest::csvOfAnEmptyStoreWithNothingOpened() {
    m_window->controls().writeCsvFile->trigger();
    // With nothing opened, exporting stores "orsel.csv" as the opened name, relative to the
    // current directory.
    QCOMPARE(m_window->appState().lastOpenedPath, QStringLiteral("orsel.csv"));
    QCOMPARE(status(), QStringLiteral("orsel.csv has been written"));
    const QByteArray csv = ReadAll(path(QStringLiteral("orsel.csv")));
    // An empty store still writes the header, and only that line.
    QCOMPARE(csv.count("\r\n"), 1);
    QVERIFY(csv.startsWith("obc_time;") && csv.endsWith(";\r\n"));

    // The report and the screenshot now take their names from it.
    m_window->controls().writeTlmFile->trigger();
    QCOMPARE(status(), QStringLiteral("orsel.tlm has been written"));
    QVERIFY(QFile::exists(path(QStringLiteral("orsel.tlm"))));
}

void ExportsUiTest::csvNeverReplacesItsInput() {
    const QString input = path(QStringLiteral("pass1.csv"));
    QFile file(input);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("2022-02-04 13:05:09|8A00\r\n");
    file.close();
    m_window->appState().lastOpenedPath = input;
    m_window->controls().writeCsvFile->trigger();
    // The opened file is itself a .csv, so the export gets a "_decoded" suffix instead of
    // overwriting its input.
    QCOMPARE(status(),
             path(QStringLiteral("pass1_decoded.csv")) + QStringLiteral(" has been written"));
    QCOMPARE(ReadAll(input), QByteArray("2022-02-04 13:05:09|8A00\r\n"));
}

void ExportsUiTest::tlmReportsWhatTheBoxesShow() {
    QVERIFY(m_window->telemetry().store.append(Record(2.3)));
    // Fills the value boxes from the stored record; the report then reads the boxes, not the
    // store.
    m_window->ShowRecord(1);
    m_window->controls().valueBoxes[1]->setText(QStringLiteral("edited"));
    m_window->controls().valueBoxes[2]->clear();
    // Only the name has no extension; the dot in the folder name must not be treated as one, so
    // ".tlm" is appended to "pass1".
    m_window->appState().lastOpenedPath = path(QStringLiteral("my.data/pass1"));
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("my.data")));
    m_window->controls().writeTlmFile->trigger();

    const QString tlm = path(QStringLiteral("my.data/pass1.tlm"));
    QCOMPARE(status(), tlm + QStringLiteral(" has been written"));
    const QList<QByteArray> lines = ReadAll(tlm).split('\n');
    // 15 report lines plus the empty text after the final line end.
    QCOMPARE(lines.size(), 16);
    const QByteArray shown = m_window->controls().valueBoxes[0]->text().toLatin1();
    // The value column is padded to eight characters, and the edited box text appears as typed.
    QCOMPARE(lines[3], QByteArray("Temperature         ") + shown.leftJustified(8) +
                           "C    |  Current EPS -> OBC  edited  mA  \r");
    // The cleared box leaves its value column blank while the caption and unit stay.
    QVERIFY(lines[4].startsWith("OBC Bus Voltage             mV   |  "));
    // Units are written in ISO-8859-1: 0xB5 for micro and 0xB0 for degree.
    QVERIFY(lines[11].contains(" \xB5T  "));
    QVERIFY(lines[14].contains(" \xB0/s "));
}

void ExportsUiTest::failedExportsSayWhy() {
    m_window->appState().lastOpenedPath = path(QStringLiteral("missing folder/pass1.kss"));
    m_window->controls().writeCsvFile->trigger();
    // A failed export names the target path, then the reason after the colon, and never reports
    // success.
    QVERIFY2(status().startsWith(path(QStringLiteral("missing folder/pass1.csv")) +
                                 QStringLiteral(" could not be written: ")),
             qPrintable(status()));
    m_window->controls().writeTlmFile->trigger();
    QVERIFY2(status().startsWith(path(QStringLiteral("missing folder/pass1.tlm")) +
                                 QStringLiteral(" could not be written: ")),
             qPrintable(status()));
    QVERIFY(!status().contains(QStringLiteral("has been written")));
}

void ExportsUiTest::screenshotHidesTheButtonsAndStartsTheConverter() {
    const Form1Controls& c = m_window->controls();
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("shots dir")));
    m_window->appState().imageFolder = path(QStringLiteral("shots dir/"));
    // The base name holds spaces and a shell-like "; rm -rf"; it must stay one literal file name
    // and one argument.
    m_window->appState().lastOpenedPath = QStringLiteral("/sat/pass 1; rm -rf x.kss");
    c.check1->setChecked(true);
    // Grabbed while the check box and button are visible, so it can be compared with the saved
    // picture.
    const QImage before = c.central->grab().toImage();
    c.command1->click();

    const QString bitmap = path(QStringLiteral("shots dir/pass 1; rm -rf x.bmp"));
    QCOMPARE(status(), bitmap + QStringLiteral(" saved"));
    QVERIFY(c.check1->isVisible() && c.command1->isVisible());
    const QImage picture(bitmap, "BMP");
    QVERIFY(!picture.isNull());
    // The bitmap is in device pixels: widget size times the device pixel ratio.
    QCOMPARE(picture.size(), c.central->size() * c.central->devicePixelRatio());
    // Where the two controls stand, the picture shows what lies behind them.
    for (QWidget* hidden : {static_cast<QWidget*>(c.check1), static_cast<QWidget*>(c.command1)}) {
        const QRect area(hidden->mapTo(c.central, QPoint(0, 0)), hidden->size());
        // Where each control stands, the saved picture differs from the earlier grab, so the
        // controls were hidden during the capture and shown again after it.
        QVERIFY(picture.copy(area) != before.copy(area).convertToFormat(picture.format()));
    }

    QCOMPARE(m_processes.m_started, 1);
    QCOMPARE(m_processes.m_program, QStringLiteral("nconvert"));
    // The bitmap path is passed as a single list element, so spaces and semicolons reach the
    // converter unchanged.
    QCOMPARE(m_processes.m_arguments,
             QStringList({"-out", "png", "-colors", "256", "-quiet", "-D", bitmap}));
}

void ExportsUiTest::screenshotConverterOutcomes_data() {
    QTest::addColumn<int>("end");
    QTest::addColumn<bool>("writePng");
    QTest::addColumn<QString>("statusEnd");
    QTest::addColumn<QString>("message");
    using End = ProcessOutcome::End;
    // A success with a PNG present reports the PNG. A success without one, or a failure, reports
    // that the bitmap stays.
    QTest::newRow("converted") << int(End::Succeeded) << true
                               << "orsel_screenshot.png converted and saved"
                               << "";
    QTest::newRow("no png") << int(End::Succeeded) << false
                            << "(no PNG was written); the bitmap stays"
                            << "";
    QTest::newRow("failed") << int(End::Failed) << false
                            << "(nconvert ended with exit code 3); the bitmap stays"
                            << "";
    // When the converter cannot start, the status keeps "saved" and an error dialog says the
    // converter was not found.
    QTest::newRow("missing") << int(End::FailedToStart) << false << "orsel_screenshot.bmp saved"
                             << "Error|nconvert.exe not found";
}

void ExportsUiTest::screenshotConverterOutcomes() {
    QFETCH(int, end);
    QFETCH(bool, writePng);
    QFETCH(QString, statusEnd);
    QFETCH(QString, message);
    // Nothing is opened, so the screenshot falls back to the name orsel_screenshot.
    m_window->appState().imageFolder = m_dir->path() + QLatin1Char('/');
    m_window->controls().command1->click();
    // The converter must have been started for the callback to exist.
    QVERIFY(m_processes.m_done);
    if (writePng) {
        QFile png(path(QStringLiteral("orsel_screenshot.png")));
        QVERIFY(png.open(QIODevice::WriteOnly));
    }
    // Ends the fake process with the row's end state and exit code 3, which appears in the failure
    // message.
    m_processes.m_done({static_cast<ProcessOutcome::End>(end), 3, {}});
    QVERIFY2(status().endsWith(statusEnd), qPrintable(status()));
    QCOMPARE(m_messages.shown, message.isEmpty() ? QStringList() : QStringList{message});
}

void ExportsUiTest::failedBitmapStartsNoConverter() {
    const Form1Controls& c = m_window->controls();
    // The bitmap cannot be saved into a missing folder.
    m_window->appState().imageFolder = path(QStringLiteral("missing folder/"));
    c.command1->click();
    QVERIFY2(status().startsWith(path(QStringLiteral("missing folder/orsel_screenshot.bmp")) +
                                 QStringLiteral(" could not be saved: ")),
             qPrintable(status()));
    QVERIFY(c.check1->isVisible() && c.command1->isVisible());
    // No bitmap means no converter is started, and the controls are visible again.
    QCOMPARE(m_processes.m_started, 0);
}

void ExportsUiTest::realConverter_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("statusEnd");
    QTest::addColumn<bool>("bitmapStays");
    // A stand-in converter: the last argument is the bitmap; -D removes it.
    QTest::newRow("succeeds") << "cp \"$7\" \"${7%.bmp}.png\" && rm \"$7\""
                              << "pass 1.png converted and saved" << false;
    QTest::newRow("fails") << "exit 3"
                           << "(nconvert ended with exit code 3); the bitmap stays" << true;
    QTest::newRow("missing") << ""
                             << "pass 1.bmp saved" << true;
}

void ExportsUiTest::realConverter() {
    QFETCH(QString, script);
    QFETCH(QString, statusEnd);
    QFETCH(bool, bitmapStays);
    const QString bin = path(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    if (!script.isEmpty()) {
        QFile file(bin + QStringLiteral("/nconvert"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The script exits 9 unless it gets exactly the seven arguments; the seventh, $7, is the
        // bitmap path.
        file.write("#!/bin/sh\n[ \"$#\" -eq 7 ] || exit 9\n" + script.toUtf8() + "\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // The script's folder comes first on PATH; /usr/bin and /bin follow so cp and rm are found.
    qputenv("PATH", bin.toLocal8Bit() + ":/usr/bin:/bin");
    // A new window using real processes replaces the one built in init().
    m_window = makeWindow(nullptr);  // the real process starter
    m_window->appState().imageFolder = m_dir->path() + QLatin1Char('/');
    m_window->appState().lastOpenedPath = QStringLiteral("/sat/pass 1.kss");
    m_window->controls().command1->click();
    const QString bitmap = path(QStringLiteral("pass 1.bmp"));
    QCOMPARE(status(), bitmap + QStringLiteral(" saved"));
    if (script.isEmpty()) {
        // The process ends asynchronously, so the QTRY macros wait for the dialog or the status
        // change.
        QTRY_COMPARE(m_messages.shown, QStringList{QStringLiteral("Error|nconvert.exe not found")});
    } else {
        QTRY_VERIFY2(status().endsWith(statusEnd), qPrintable(status()));
        QVERIFY(m_messages.shown.isEmpty());
    }
    // Checked again after waiting; in the missing case the status still ends in "pass 1.bmp
    // saved".
    QCOMPARE(status().endsWith(statusEnd), true);
    // Only a successful conversion removes the bitmap, as the script's rm stands for -D.
    QCOMPARE(QFile::exists(bitmap), bitmapStays);
}

}  // namespace orsel

// Runs every private slot as a test, with init() and cleanup() around each one. The moc include is
// required because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(orsel::ExportsUiTest)
#include "exports_ui_test.moc"
