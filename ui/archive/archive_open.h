#pragma once

#include <QDialog>
#include <QObject>
#include <QString>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "ui/open_commands.h"

class QAction;
class QComboBox;
class QDateTimeEdit;
class QMenu;
class QWidget;

namespace orsel {

class WindowModel;

// The ranges File > Open Archive… offers.
enum class ArchiveSpan { LastDay, Last7Days, Last30Days, All, FromTo };

// The records of a span: the last day (days) before `now`, everything, or [from, to) (as
// --from and --to: From included, To not).
[[nodiscard]] ArchiveQuery QueryForSpan(ArchiveSpan span, UtcMillis now, UtcMillis from,
                                        UtcMillis to);

// Range and station of an archive to open.
class ArchiveOpenDialog : public QDialog {
    Q_OBJECT
  public:
    // `span`: the archive's first and last reception, shown beside "All".
    ArchiveOpenDialog(const std::vector<std::string>& stations, QWidget* parent,
                      std::optional<ArchiveTimes> span = std::nullopt);

    [[nodiscard]] ArchiveQuery query(UtcMillis now) const;
    // "Last 7 days", "2022-02-04 00:00 – 2022-02-05 00:00 UTC", with ", station A" when one
    // station is chosen: what the title says after the archive's name.
    [[nodiscard]] QString rangeText() const;

  private:
    QComboBox* m_span = nullptr;
    QDateTimeEdit* m_from = nullptr;
    QDateTimeEdit* m_to = nullptr;
    QComboBox* m_station = nullptr;
};

// Loads the archive's records of `query` into the window as an open command loads files:
// the window emptied first, the archive named on the status line, and the title
// "<archive> (<range>)" once read. False, said on the status line, when it cannot be read.
bool LoadArchive(const std::filesystem::path& archive, const ArchiveQuery& query,
                 const QString& rangeText, WindowModel& host, LoadObserver& observer);

// File > Open Archive…: the file dialog, the range dialog, the load.
class ArchiveEntry : public QObject {
    Q_OBJECT
  public:
    struct Ports {
        QMenu& fileMenu;
        QAction* before;  // the entry goes above this one
        FileChooser& files;
        WindowModel& host;
        LoadObserver& observer;
        std::filesystem::path defaultArchive;  // where the file dialog starts
    };
    ArchiveEntry(Ports ports, QWidget* parent);

    void open();
    [[nodiscard]] QAction* menuAction() const { return m_action; }

  private:
    Ports m_ports;
    QWidget* m_parent;
    QAction* m_action = nullptr;
};

}  // namespace orsel
