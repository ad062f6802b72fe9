#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "forwarding/record_pusher.h"

namespace orsel {

// Where the InfluxDB points go: a 1.x URL ".../write?db=NAME" or a 2.x URL
// ".../api/v2/write?org=ORG&bucket=BUCKET", with a token (sent as "Authorization: Token")
// or a user name and password (basic authentication). The credentials never come from the
// URL: they are read from the environment or conf.ini, and never appear in a message.
struct InfluxTarget {
    std::string url;
    std::string token;
    std::string username;
    std::string password;
    std::chrono::milliseconds timeout{30'000};
};

// Why the URL cannot be used ("not an http:// or https:// URL", credentials in it…);
// empty when it can.
[[nodiscard]] std::string InfluxUrlProblem(const std::string& url);

// Posts batches of records as InfluxDB lines (those of --format influx, timestamps in
// nanoseconds) on one kept-alive connection. 2xx: delivered. 400 and 422 (a partial write):
// the lines influxd names are refused (its reason said), the others delivered. 401, 403,
// 404, other 4xx and redirects not followed: a settings fault. 5xx, 408, 429 and no
// connection: tried again.
[[nodiscard]] std::unique_ptr<RecordTransport> MakeInfluxTransport(const InfluxTarget& target,
                                                                   const std::string& version);

// What influxd's reply to a write says: its reason ("error" or "message" of the JSON) and,
// for a partial write, how many lines it dropped (nothing when it does not say).
struct InfluxRefusal {
    std::string reason;
    std::optional<std::size_t> dropped;
};
[[nodiscard]] InfluxRefusal ReadInfluxRefusal(const std::string& body);

}  // namespace orsel
