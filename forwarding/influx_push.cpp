/*
 * Sends queued telemetry records to InfluxDB over HTTP and sorts each reply into a delivered,
 * retry or settings outcome, with a count of refused records. The transport turns a batch into one
 * line-protocol body and posts it with a poster that gets its user agent, content type and
 * credentials once, in the constructor. ReadInfluxRefusal reads influxd's JSON answer to count the
 * lines of a partial write. The timestamp keeper is marked before each batch, kept once the batch
 * is settled, and rolled back when the same batch will come again. InfluxUrlProblem is the check a
 * URL must pass before a transport is made for it.
 */
#include "forwarding/influx_push.h"

#include <cstdlib>
#include <regex>

#include <nlohmann/json.hpp>

#include "forwarding/http_post.h"
#include "forwarding/queued_line.h"
#include "forwarding/sids_form.h"

namespace orsel {

namespace {

class InfluxTransport final : public RecordTransport {
  public:
    InfluxTransport(InfluxTarget target, const std::string& version) : m_target(std::move(target)) {
        m_poster.setUserAgent("ORSEL-Telemetry/" + version);
        m_poster.addHeader("Content-Type: text/plain; charset=utf-8");
        if (!m_target.token.empty()) m_poster.addHeader("Authorization: Token " + m_target.token);
        if (!m_target.username.empty() || !m_target.password.empty())
            m_poster.setBasicAuth(m_target.username, m_target.password);
        m_host = UrlHost(m_target.url).value_or(m_target.url);
    }

    PushOutcome send(std::span<const QueuedRecord> records,
                     const std::atomic<bool>& cancel) override {
        m_body.clear();
        std::size_t written = 0;
        // A batch sent again gets the same timestamps: the points of one source at one
        // millisecond are counted on only once the batch is done with.
        m_stamps.mark();
        for (const QueuedRecord& record : records) {
            if (AppendQueuedLine(m_body, record, LineKind::Influx, m_stamps)) ++written;
        }
        const auto done = [&](PushOutcome outcome) {
            m_stamps.keep();
            return outcome;
        };
        PushOutcome outcome;
        outcome.done = records.size();
        // Example: 10 records of which 2 gave no line: written is 8, refused starts at 2, and all
        // 10 count as done.
        outcome.refused = records.size() - written;
        outcome.kind = PushOutcome::Kind::Delivered;
        // With no line to post nothing is sent, yet the batch counts as delivered with every
        // record refused, so it still leaves the queue.
        if (written == 0) {
            outcome.text = "no reception time";
            return done(outcome);
        }
        const PostReply reply = m_poster.post(m_target.url, m_body, m_target.timeout, cancel);
        if (reply.delivered()) return done(outcome);
        const long s = reply.status;
        const InfluxRefusal refusal = ReadInfluxRefusal(reply.body);
        const std::string answer =
            reply.failure + (refusal.reason.empty() ? "" : " (" + refusal.reason + ")");
        if (s == 400 || s == 422) {
            // A partial write: influxd kept the lines it could take.
            outcome.refused += std::min(refusal.dropped.value_or(written), written);
            outcome.text = refusal.reason.empty() ? reply.failure : refusal.reason;
            return done(outcome);
        }
        // Any other failure leaves the whole batch queued: nothing is done or refused, and the
        // timestamps go back to the mark so the resent lines carry the same ones.
        outcome.done = 0;
        outcome.refused = 0;
        outcome.retryAfter = reply.retryAfter;
        m_stamps.rollback();  // the batch comes again
        // Status 0 (no reply), server errors, 408 and 429 are passing faults. Every other status,
        // including 401, 403, 404 and redirects, needs a change of settings.
        if (s == 0 || s >= 500 || s == 408 || s == 429) {
            outcome.kind = PushOutcome::Kind::Retry;
            outcome.text = answer;
            return outcome;
        }
        outcome.kind = PushOutcome::Kind::Settings;
        // A leading "HTTP " is cut from the failure text so the message does not repeat it after
        // "influxd answered".
        outcome.text =
            "influxd answered " + answer.substr(answer.starts_with("HTTP ") ? 5 : 0) +
            // A redirect not followed names where it points in the answer already.
            (reply.location.empty() || answer.find(" to ") != std::string::npos
                 ? ""
                 : ", pointing to " + reply.location) +
            (s == 401 || s == 403 ? ": check INFLUX_TOKEN or INFLUX_USERNAME and INFLUX_PASSWORD"
                                  : ": check the URL");
        return outcome;
    }

  private:
    InfluxTarget m_target;
    HttpPoster m_poster;
    std::string m_host;
    std::string m_body;
    InfluxTimestamps m_stamps;  // of the records delivered or refused so far
};

}  // namespace

std::string InfluxUrlProblem(const std::string& url) {
    if (!url.starts_with("http://") && !url.starts_with("https://"))
        return "not an http:// or https:// URL";
    // hostEnd may be npos, in which case substr takes the rest of the URL as the host part.
    const std::size_t hostStart = url.find("://") + 3;
    const std::size_t hostEnd = url.find_first_of("/?#", hostStart);
    if (url.substr(hostStart, hostEnd - hostStart).find('@') != std::string::npos)
        return "a user or password in the URL: give them as INFLUX_USERNAME and INFLUX_PASSWORD";
    // Case-insensitive, and it matches after either ? or &, so both ?token= and &P= are caught
    // anywhere in the URL.
    static const std::regex secret("[?&](p|u|password|token)=", std::regex::icase);
    if (std::regex_search(url, secret))
        return "credentials in the URL: give them as INFLUX_TOKEN, INFLUX_USERNAME, "
               "INFLUX_PASSWORD";
    const bool v1 =
        url.find("/write?") != std::string::npos && url.find("db=") != std::string::npos;
    const bool v2 =
        url.find("/api/v2/write?") != std::string::npos && url.find("bucket=") != std::string::npos;
    if (!v1 && !v2)
        return "neither .../write?db=NAME (InfluxDB 1.x) nor "
               ".../api/v2/write?org=ORG&bucket=BUCKET (2.x)";
    return {};
}

std::unique_ptr<RecordTransport> MakeInfluxTransport(const InfluxTarget& target,
                                                     const std::string& version) {
    return std::make_unique<InfluxTransport>(target, version);
}

InfluxRefusal ReadInfluxRefusal(const std::string& body) {
    InfluxRefusal refusal;
    // Parsed without exceptions: a body that is not JSON gives a discarded value rather than an
    // object, so the reason stays empty.
    const auto json = nlohmann::json::parse(body, nullptr, false);
    if (json.is_object()) {
        for (const char* key : {"error", "message"}) {
            if (json.contains(key) && json[key].is_string()) {
                refusal.reason = json[key].get<std::string>();
                break;
            }
        }
    }
    // At most nine digits, so stoul cannot overflow. A reason that ends in dropped=3 gives dropped
    // 3.
    static const std::regex dropped("dropped=([0-9]{1,9})");
    std::smatch match;
    if (std::regex_search(refusal.reason, match, dropped)) {
        refusal.dropped = static_cast<std::size_t>(std::stoul(match[1].str()));
    }
    return refusal;
}

}  // namespace orsel
