#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orsel {

// The settings of conf.ini. Lines end at CR LF or a lone CR; empty lines and lines that
// begin with "#" are skipped; every other line is upper-cased and split at its first "="
// into key and value, each trimmed of spaces (only spaces). Later lines win.
struct ConfIni {
    // Why conf.ini could not be read ("Is a directory"); empty when it was read or is absent.
    std::string readError;
    std::optional<std::string> imagePath;  // IMAGE_PATH, as written (see ParseConfIni)
    std::optional<std::string> tcpServer;  // TCP_SERVER, upper case
    std::optional<std::uint16_t> tcpPort;  // TCP_PORT, when it is a port number
    std::optional<bool> screenshot;        // SCREENSHOT: shown when "YES"
    // TCP_RECONNECT = 1: the window's live client tries a refused, closed or lost connection
    // again while "TCP client" stays ticked (any other value: it does not).
    bool tcpReconnect = false;
    // "[host:port]" as written at the last TCP_SERVER or TCP_PORT line; empty when none.
    std::string serverText;
    // The last TCP_PORT value that is no port number (the port then keeps its default).
    std::optional<std::string> badPort;
    // MAX_RECORDS, the record store's capacity, when the last such line gives a whole number
    // from 1 to RecordStore::kMaxCapacity; otherwise that line's value is in badMaxRecords
    // and the capacity stays the default.
    std::optional<int> maxRecords;
    std::optional<std::string> badMaxRecords;
    // PASS_GAP: seconds between reception times that end a pass, when the last such line
    // gives a whole number from 0 to kLongestPassGap.
    std::optional<int> passGapSeconds;
    std::optional<std::string> badPassGap;  // the last PASS_GAP value that is none of these
    // Limits and alarms: LIMITS_FILE and ALARM_COMMAND as written; SILENCE_MINUTES, the
    // minutes without a live frame before a warning (0 = never), when the last such line
    // gives a whole number from 0 to kMaxSilenceMinutes, else its value is in badSilenceMinutes.
    std::optional<std::string> limitsFile;
    // ARCHIVE_FILE as written: the station archive the window archives live frames into.
    std::optional<std::string> archiveFile;
    std::optional<std::string> alarmCommand;
    int silenceMinutes = 0;
    std::optional<std::string> badSilenceMinutes;
    static constexpr int kMaxSilenceMinutes = 10'080;  // a week
    // The text's lines end in LF alone, so none of them was read (the window says so).
    bool lfLineEnds = false;
    // Sharing frames: SIDS_URL, SIDS_NORAD_ID, SIDS_SOURCE, SIDS_LATITUDE, SIDS_LONGITUDE as
    // written (the URL and the callsign keep their case).
    std::optional<std::string> sidsUrl;
    std::optional<std::string> sidsNoradId;
    std::optional<std::string> sidsSource;
    std::optional<std::string> sidsLatitude;
    std::optional<std::string> sidsLongitude;
    // Pushing records: INFLUX_URL, MQTT_URL, STATION and the credentials INFLUX_TOKEN,
    // INFLUX_USERNAME, INFLUX_PASSWORD, MQTT_USERNAME, MQTT_PASSWORD, as written (the
    // environment's variables of the same names win).
    std::optional<std::string> influxUrl;
    std::optional<std::string> mqttUrl;
    std::optional<std::string> station;
    std::optional<std::string> influxToken;
    std::optional<std::string> influxUsername;
    std::optional<std::string> influxPassword;
    std::optional<std::string> mqttUsername;
    std::optional<std::string> mqttPassword;
};

// The longest PASS_GAP, in seconds: ten years.
inline constexpr int kLongestPassGap = 10 * 366 * 86400;

// The sharing keys and the settings they fill, in the order the station is read.
struct SidsKey {
    const char* name;
    std::optional<std::string> ConfIni::*setting;
};
inline constexpr SidsKey kSidsKeys[] = {
    {"SIDS_URL", &ConfIni::sidsUrl},
    {"SIDS_NORAD_ID", &ConfIni::sidsNoradId},
    {"SIDS_SOURCE", &ConfIni::sidsSource},
    {"SIDS_LATITUDE", &ConfIni::sidsLatitude},
    {"SIDS_LONGITUDE", &ConfIni::sidsLongitude},
};

// The push keys and the settings they fill.
inline constexpr SidsKey kPushKeys[] = {
    {"INFLUX_URL", &ConfIni::influxUrl},
    {"MQTT_URL", &ConfIni::mqttUrl},
    {"STATION", &ConfIni::station},
    {"INFLUX_TOKEN", &ConfIni::influxToken},
    {"INFLUX_USERNAME", &ConfIni::influxUsername},
    {"INFLUX_PASSWORD", &ConfIni::influxPassword},
    {"MQTT_USERNAME", &ConfIni::mqttUsername},
    {"MQTT_PASSWORD", &ConfIni::mqttPassword},
};

// The record store's capacity that the settings give.
[[nodiscard]] int StoreCapacity(const ConfIni& conf);

// The limits file: LIMITS_FILE (a relative path from conf.ini's folder), or limits.ini in
// conf.ini's folder. `named` is true when conf.ini names it, so a missing file is an error.
struct LimitsFileChoice {
    std::filesystem::path path;
    bool named = false;
};
[[nodiscard]] LimitsFileChoice LimitsFileOf(const ConfIni& conf,
                                            const std::filesystem::path& confFile);

// The station archive: ARCHIVE_FILE (a relative path from the data folder), or
// archive.sqlite in the data folder. `named` is true when conf.ini names it.
struct ArchiveFileChoice {
    std::filesystem::path path;
    bool named = false;
};
[[nodiscard]] ArchiveFileChoice ArchiveFileOf(const ConfIni& conf,
                                              const std::filesystem::path& dataFolder);
// The station that archived frames name: SIDS_SOURCE (the callsign), else "local".
[[nodiscard]] std::string StationName(const ConfIni& conf);
// Parses the text of conf.ini. A text with LF line ends only, which the line rules above
// would read as one long line, gives the defaults. The IMAGE_PATH value keeps the case
// the file gives it: folder names on this system depend on case.
[[nodiscard]] ConfIni ParseConfIni(std::string_view text);

// What the window and orsel-decode say of the settings' faults, each a clause after
// "conf.ini: " ("TCP_PORT 99999 is not a port number"); empty when there is none.
[[nodiscard]] std::vector<std::string> ConfIniFaults(const ConfIni& conf);

// Reads and parses the file; a missing or unreadable file gives the defaults.
[[nodiscard]] ConfIni ReadConfIni(const std::filesystem::path& path);

}  // namespace orsel
