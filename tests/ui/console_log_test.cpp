/*
 * Checks that ConsoleLog keeps only its last kLines lines, both in lines() and in the
 * QPlainTextEdit after flush(), and that clear() lets the next line start a new list. The box is
 * flushed once early, so it already holds text when the limit is passed.
 */
#include <QPlainTextEdit>
#include <QTest>

#include "ui/console_log.h"

using namespace orsel;

class ConsoleLogTest : public QObject {
    Q_OBJECT

  private slots:
    void keepsTheLastTenThousandLines() {
        QPlainTextEdit box;
        ConsoleLog console(&box);
        const auto line = [](int i) { return QStringLiteral("line %1").arg(i); };
        for (int i = 0; i < 100; ++i) console.appendLine(line(i));
        console.flush();  // some lines reach the box before the limit is passed
        for (int i = 100; i < 25'050; ++i) console.appendLine(line(i));
        QCOMPARE(console.lines().size(), ConsoleLog::kLines);
        QCOMPARE(console.lines().front(), line(15'050));
        QCOMPARE(console.lines().back(), line(25'049));

        console.flush();
        const QStringList shown = box.toPlainText().split(QLatin1Char('\n'));
        // Every shown line ends in a line end, so splitting on '\n' leaves one empty piece after
        // the last line.
        QCOMPARE(shown.size(), ConsoleLog::kLines + 1);  // and the empty text after the last end
        QCOMPARE(shown.front(), line(15'050));
        QCOMPARE(shown[shown.size() - 2], line(25'049));

        console.clear();
        console.appendLine(line(1));
        QCOMPARE(console.lines(), QStringList{line(1)});
    }
};

QTEST_MAIN(ConsoleLogTest)
#include "console_log_test.moc"
