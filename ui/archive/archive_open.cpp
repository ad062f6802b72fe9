/*
 * Provides File > Open Archive…. ArchiveEntry adds the menu action. Its open() asks for an archive
 * file, reads the file's station names and reception span, shows ArchiveOpenDialog, and hands the
 * dialog's query and range text to LoadArchive. The dialog turns a preset, or the From–To minutes
 * typed in, into an ArchiveQuery through QueryForSpan, and keeps the date fields showing the range
 * each preset stands for. LoadArchive takes the window model through a load: loading flag, emptied
 * window, file list, status, read, and then the title or the error.
 */
#include "ui/archive/archive_open.h"

#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QLineEdit>
#include <QMenu>
#include <QTimeZone>

#include <array>
#include <chrono>

#include "core/typed_time.h"
#include "ui/window_model.h"

namespace orsel {

namespace {

// One day in milliseconds.
constexpr UtcMillis kDay = 86'400'000;

struct SpanChoice {
    const char* text;
    ArchiveSpan span;
};
// The order must match ArchiveSpan: the combo box index picks the entry here, and rangeText()
// compares the index with the enum value.
constexpr std::array<SpanChoice, 5> kSpans{{{"Last day", ArchiveSpan::LastDay},
                                            {"Last 7 days", ArchiveSpan::Last7Days},
                                            {"Last 30 days", ArchiveSpan::Last30Days},
                                            {"All", ArchiveSpan::All},
                                            {"From\u2013To", ArchiveSpan::FromTo}}};

constexpr UtcMillis kMinute = 60'000;

// The minute an instant lies in: the date fields show minutes, and hold no more than they show.
QDateTime MinuteOf(UtcMillis at) {
    // Rounds down even before the epoch: at = -1 gives (-1 + 60000) % 60000 = 59999, so the minute
    // starts at -60000, where a plain % would round up to 0.
    return QDateTime::fromMSecsSinceEpoch(at - ((at % kMinute) + kMinute) % kMinute,
                                          QTimeZone::utc());
}

// A UTC date and time to the minute. A click selects the part under the pointer (year, month,
// day, hour, minute), so that the digits typed next replace it: typed into the middle of a
// part, they would make no date and be refused.
class MinuteEdit final : public QDateTimeEdit {
  public:
    MinuteEdit(UtcMillis at, QWidget* parent) : QDateTimeEdit(MinuteOf(at), parent) {
        setTimeSpec(Qt::UTC);
        setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
        setCalendarPopup(true);
        lineEdit()->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only a click that leaves nothing selected picks a section, so a selection made by
        // dragging is kept.
        if (watched == lineEdit() && event->type() == QEvent::MouseButtonRelease &&
            !lineEdit()->hasSelectedText()) {
            setSelectedSection(currentSection());
        }
        return QDateTimeEdit::eventFilter(watched, event);
    }
};

// The instant a field shows, read as --from and --to read the same text.
UtcMillis ShownInstant(const QDateTimeEdit& edit) {
    // The text is parsed as a typed time first. If it does not parse, as with the blank special
    // text, the field's own value cut to its minute is used.
    return ParseTypedTime(edit.text().toStdString())
        .value_or(MinuteOf(edit.dateTime().toMSecsSinceEpoch()).toMSecsSinceEpoch());
}

}  // namespace

// The presets bound only the start and leave the end and station open. All bounds nothing.
ArchiveQuery QueryForSpan(ArchiveSpan span, UtcMillis now, UtcMillis from, UtcMillis to) {
    switch (span) {
        case ArchiveSpan::LastDay:
            return {now - kDay, std::nullopt, std::nullopt};
        case ArchiveSpan::Last7Days:
            return {now - 7 * kDay, std::nullopt, std::nullopt};
        case ArchiveSpan::Last30Days:
            return {now - 30 * kDay, std::nullopt, std::nullopt};
        case ArchiveSpan::All:
            return {};
        case ArchiveSpan::FromTo:
            return {from, to, std::nullopt};
    }
    // Reached only for a value outside the enum.
    return {};
}

ArchiveOpenDialog::ArchiveOpenDialog(const std::vector<std::string>& stations, QWidget* parent,
                                     std::optional<ArchiveTimes> span)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Open Archive"));
    setObjectName(QStringLiteral("ArchiveOpenDialog"));
    auto* form = new QFormLayout(this);
    m_span = new QComboBox(this);
    m_span->setObjectName(QStringLiteral("ArchiveSpan"));
    for (const SpanChoice& choice : kSpans) m_span->addItem(QString::fromUtf8(choice.text));
    // Index 2 in kSpans.
    m_span->setCurrentIndex(2);  // the last 30 days
    // Cuts the current instant down to the start of its UTC day.
    const UtcMillis today = ArchiveNow() / kDay * kDay;
    m_from = new MinuteEdit(today - kDay, this);
    m_from->setObjectName(QStringLiteral("ArchiveFrom"));
    m_from->setToolTip(QStringLiteral("Records received at this minute or later (UTC)"));
    m_to = new MinuteEdit(today, this);
    m_to->setObjectName(QStringLiteral("ArchiveTo"));
    m_to->setToolTip(QStringLiteral("Records received before this minute (UTC)"));
    m_station = new QComboBox(this);
    m_station->setObjectName(QStringLiteral("ArchiveStation"));
    m_station->addItem(QStringLiteral("All stations"));
    for (const auto& name : stations) m_station->addItem(QString::fromStdString(name));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    form->addRow(QStringLiteral("Range"), m_span);
    form->addRow(QStringLiteral("From (UTC)"), m_from);
    form->addRow(QStringLiteral("To (UTC)"), m_to);
    form->addRow(QStringLiteral("Station"), m_station);
    form->addRow(buttons);
    // A preset shows the range it stands for (and From–To starts from it), "All" the first
    // and the last reception of the archive (the fields blank when it has none); the dates
    // are typed only for From–To.
    const auto showDates = [this, span, today] {
        const ArchiveSpan chosen = kSpans[static_cast<std::size_t>(m_span->currentIndex())].span;
        m_from->setEnabled(chosen == ArchiveSpan::FromTo);
        m_to->setEnabled(chosen == ArchiveSpan::FromTo);
        // All on an archive without receptions blanks both fields.
        const bool blank = chosen == ArchiveSpan::All && !span;
        for (QDateTimeEdit* edit : {m_from, m_to}) {
            // The special text shows while a field holds its minimum, so setting the minimum makes
            // the field look empty.
            edit->setSpecialValueText(blank ? QStringLiteral(" ") : QString());
            if (blank) edit->setDateTime(edit->minimumDateTime());
        }
        if (blank) return;
        if (chosen == ArchiveSpan::FromTo) {
            // Left blank by "All": From–To starts from the last day.
            if (m_from->dateTime() == m_from->minimumDateTime()) {
                m_from->setDateTime(MinuteOf(today - kDay));
                m_to->setDateTime(MinuteOf(today));
            }
            return;
        }
        if (chosen == ArchiveSpan::All) {
            m_from->setDateTime(MinuteOf(span->first));
            // The minute after the last reception: From–To started here opens them all.
            m_to->setDateTime(MinuteOf(span->last).addSecs(60));
            return;
        }
        const UtcMillis now = ArchiveNow();
        // The presets ignore from and to, so only preset.from is used.
        const ArchiveQuery preset = QueryForSpan(chosen, now, now, now);
        m_from->setDateTime(MinuteOf(preset.from.value_or(now)));
        m_to->setDateTime(MinuteOf(now));
    };
    showDates();
    // The fields are refreshed each time the range changes.
    connect(m_span, &QComboBox::currentIndexChanged, this, showDates);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

ArchiveQuery ArchiveOpenDialog::query(UtcMillis now) const {
    // From–To is [From, To) to the minute the fields show, as --from and --to are.
    ArchiveQuery q = QueryForSpan(kSpans[static_cast<std::size_t>(m_span->currentIndex())].span,
                                  now, ShownInstant(*m_from), ShownInstant(*m_to));
    // Index 0 is "All stations", which sets no station.
    if (m_station->currentIndex() > 0) q.station = m_station->currentText().toStdString();
    return q;
}

QString ArchiveOpenDialog::rangeText() const {
    QString text = m_span->currentText();
    // For From–To the title shows the minutes typed in, in place of the preset's name.
    if (m_span->currentIndex() == static_cast<int>(ArchiveSpan::FromTo)) {
        text = m_from->text() + QStringLiteral(" \u2013 ") + m_to->text() + QStringLiteral(" UTC");
    }
    if (m_station->currentIndex() > 0)
        text += QStringLiteral(", station ") + m_station->currentText();
    return text;
}

bool LoadArchive(const std::filesystem::path& archive, const ArchiveQuery& query,
                 const QString& rangeText, WindowModel& host, LoadObserver& observer) {
    const QString path = QString::fromStdString(archive.string());
    ArchiveFile file;
    // A file that cannot be opened is reported before anything in the window changes, and the
    // loading flag is never set.
    if (!file.open(archive, ArchiveAccess::Read)) {
        host.showUnreadFiles(QString::fromStdString(file.error()));
        return false;
    }
    host.setLoading(true);
    host.prepareForLoad();
    host.showFileList({path});
    host.openingFile(path);
    // Lets the window show the status before a read that may take long.
    host.yieldToEvents();
    const ReadResult result = ReadArchive(file, query, observer);
    if (result.ok) {
        // The title names the archive and the range (the name has no folder in it).
        host.fileRead(QFileInfo(path).fileName() + QStringLiteral(" (") +
                      QString(rangeText).replace(QLatin1Char('/'), QLatin1Char('-')) +
                      QLatin1Char(')'));
    } else {
        host.showUnreadFiles(UnreadFilesText(path, QString::fromStdString(result.error), 0));
    }
    // Loading ends whether or not the read succeeded.
    host.setLoading(false);
    return result.ok;
}

ArchiveEntry::ArchiveEntry(Ports ports, QWidget* parent)
    : QObject(parent), m_ports(ports), m_parent(parent) {
    m_action = new QAction(QStringLiteral("Open &Archive\u2026"), this);
    m_action->setObjectName(QStringLiteral("MnuOpenArchive"));
    // The entry is inserted above the `before` action of the menu.
    m_ports.fileMenu.insertAction(m_ports.before, m_action);
    connect(m_action, &QAction::triggered, this, &ArchiveEntry::open);
}

void ArchiveEntry::open() {
    // The file dialog opens in the folder of the default archive.
    const QString start = QString::fromStdString(m_ports.defaultArchive.parent_path().string());
    const FileSelection chosen = m_ports.files.chooseFiles(
        {{QStringLiteral("Station archives (*.sqlite)"), QStringLiteral("All files (*)")}, start});
    // Nothing happens on cancel or an empty choice.
    if (chosen.outcome != FileSelection::Outcome::Chosen || chosen.paths.isEmpty()) return;
    const std::filesystem::path path = chosen.paths.front().toStdString();
    ArchiveFile file;
    std::string error;
    std::vector<std::string> stations;
    std::optional<ArchiveTimes> span;
    // Stations are read only from a file that opened, and the span only when no error came before
    // it.
    if (file.open(path, ArchiveAccess::Read)) stations = ArchiveStations(file, error);
    if (error.empty() && file.error().empty()) span = ArchiveTimeSpan(file, error);
    // The file's own error is shown in preference to the reading error.
    if (!file.error().empty() || !error.empty()) {
        m_ports.host.showUnreadFiles(
            QString::fromStdString(file.error().empty() ? error : file.error()));
        return;
    }
    ArchiveOpenDialog dialog(stations, m_parent, span);
    // The load's result needs no handling here, because LoadArchive already reports a failure on
    // the status line.
    if (dialog.exec() != QDialog::Accepted) return;
    (void)LoadArchive(path, dialog.query(ArchiveNow()), dialog.rangeText(), m_ports.host,
                      m_ports.observer);
}

}  // namespace orsel
