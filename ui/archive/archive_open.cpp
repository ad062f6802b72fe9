#include "ui/archive/archive_open.h"

#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QMenu>
#include <QTimeZone>

#include <array>
#include <chrono>

#include "ui/window_model.h"

namespace orsel {

namespace {

constexpr UtcMillis kDay = 86'400'000;

struct SpanChoice {
    const char* text;
    ArchiveSpan span;
};
constexpr std::array<SpanChoice, 5> kSpans{{{"Last day", ArchiveSpan::LastDay},
                                            {"Last 7 days", ArchiveSpan::Last7Days},
                                            {"Last 30 days", ArchiveSpan::Last30Days},
                                            {"All", ArchiveSpan::All},
                                            {"From\u2013To", ArchiveSpan::FromTo}}};

QDateTimeEdit* UtcEdit(const QDateTime& at, QWidget* parent) {
    auto* edit = new QDateTimeEdit(at, parent);
    edit->setTimeSpec(Qt::UTC);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    edit->setCalendarPopup(true);
    return edit;
}

}  // namespace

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
    return {};
}

ArchiveOpenDialog::ArchiveOpenDialog(const std::vector<std::string>& stations, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Open Archive"));
    setObjectName(QStringLiteral("ArchiveOpenDialog"));
    auto* form = new QFormLayout(this);
    m_span = new QComboBox(this);
    m_span->setObjectName(QStringLiteral("ArchiveSpan"));
    for (const SpanChoice& choice : kSpans) m_span->addItem(QString::fromUtf8(choice.text));
    m_span->setCurrentIndex(2);  // the last 30 days
    const QDateTime today(QDateTime::currentDateTimeUtc().date(), {}, QTimeZone::utc());
    m_from = UtcEdit(today.addDays(-1), this);
    m_from->setObjectName(QStringLiteral("ArchiveFrom"));
    m_to = UtcEdit(today, this);
    m_to->setObjectName(QStringLiteral("ArchiveTo"));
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
    // A preset shows the range it stands for (and From–To starts from it); the dates are
    // typed only for From–To.
    const auto showDates = [this] {
        const ArchiveSpan span = kSpans[static_cast<std::size_t>(m_span->currentIndex())].span;
        m_from->setEnabled(span == ArchiveSpan::FromTo);
        m_to->setEnabled(span == ArchiveSpan::FromTo);
        if (span == ArchiveSpan::FromTo || span == ArchiveSpan::All) return;
        const UtcMillis now = ArchiveNow();
        const ArchiveQuery preset = QueryForSpan(span, now, now, now);
        m_from->setDateTime(
            QDateTime::fromMSecsSinceEpoch(preset.from.value_or(now), QTimeZone::utc()));
        m_to->setDateTime(QDateTime::fromMSecsSinceEpoch(now, QTimeZone::utc()));
    };
    showDates();
    connect(m_span, &QComboBox::currentIndexChanged, this, showDates);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

ArchiveQuery ArchiveOpenDialog::query(UtcMillis now) const {
    ArchiveQuery q =
        QueryForSpan(kSpans[static_cast<std::size_t>(m_span->currentIndex())].span, now,
                     m_from->dateTime().toMSecsSinceEpoch(), m_to->dateTime().toMSecsSinceEpoch());
    if (m_station->currentIndex() > 0) q.station = m_station->currentText().toStdString();
    return q;
}

QString ArchiveOpenDialog::rangeText() const {
    QString text = m_span->currentText();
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
    if (!file.open(archive, ArchiveAccess::Read)) {
        host.showUnreadFiles(QString::fromStdString(file.error()));
        return false;
    }
    host.setLoading(true);
    host.prepareForLoad();
    host.showFileList({path});
    host.openingFile(path);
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
    host.setLoading(false);
    return result.ok;
}

ArchiveEntry::ArchiveEntry(Ports ports, QWidget* parent)
    : QObject(parent), m_ports(ports), m_parent(parent) {
    m_action = new QAction(QStringLiteral("Open &Archive\u2026"), this);
    m_action->setObjectName(QStringLiteral("MnuOpenArchive"));
    m_ports.fileMenu.insertAction(m_ports.before, m_action);
    connect(m_action, &QAction::triggered, this, &ArchiveEntry::open);
}

void ArchiveEntry::open() {
    const QString start = QString::fromStdString(m_ports.defaultArchive.parent_path().string());
    const FileSelection chosen = m_ports.files.chooseFiles(
        {{QStringLiteral("Station archives (*.sqlite)"), QStringLiteral("All files (*)")}, start});
    if (chosen.outcome != FileSelection::Outcome::Chosen || chosen.paths.isEmpty()) return;
    const std::filesystem::path path = chosen.paths.front().toStdString();
    ArchiveFile file;
    std::string error;
    std::vector<std::string> stations;
    if (file.open(path, ArchiveAccess::Read)) stations = ArchiveStations(file, error);
    if (!file.error().empty() || !error.empty()) {
        m_ports.host.showUnreadFiles(
            QString::fromStdString(file.error().empty() ? error : file.error()));
        return;
    }
    ArchiveOpenDialog dialog(stations, m_parent);
    if (dialog.exec() != QDialog::Accepted) return;
    (void)LoadArchive(path, dialog.query(ArchiveNow()), dialog.rangeText(), m_ports.host,
                      m_ports.observer);
}

}  // namespace orsel
