#include "forwarding/mqtt_push.h"

#include <mosquitto.h>

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "forwarding/queued_line.h"

namespace orsel {

namespace {

using Clock = std::chrono::steady_clock;

// The system's certificate authorities, as Debian's ca-certificates keeps them.
constexpr const char* kCaFolder = "/etc/ssl/certs";

struct UrlParts {
    bool tls = false;
    std::string host;
    std::optional<int> port;
    std::string topic;
    std::string problem;
};

UrlParts Split(const std::string& url) {
    UrlParts parts;
    std::string_view rest = url;
    if (rest.starts_with("mqtt://")) {
        rest.remove_prefix(7);
    } else if (rest.starts_with("mqtts://")) {
        rest.remove_prefix(8);
        parts.tls = true;
    } else {
        parts.problem = "not an mqtt:// or mqtts:// URL";
        return parts;
    }
    const std::size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    // Everything after the first slash is the topic, which may itself hold slashes.
    if (slash != std::string_view::npos) parts.topic = rest.substr(slash + 1);
    if (authority.find('@') != std::string_view::npos) {
        parts.problem =
            "a user or password in the URL: give them as MQTT_USERNAME and MQTT_PASSWORD";
        return parts;
    }
    const std::size_t colon = authority.rfind(':');
    if (colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos) {
        int port = 0;
        const std::string_view text = authority.substr(colon + 1);
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
        // The whole text after the colon must be a number from 1 to 65535; an empty port text
        // fails too.
        if (ec != std::errc() || end != text.data() + text.size() || port < 1 || port > 65535) {
            parts.problem = "\"" + std::string(text) + "\" is no port";
            return parts;
        }
        parts.port = port;
        authority = authority.substr(0, colon);
    }
    if (authority.starts_with('[') && authority.ends_with(']'))
        authority = authority.substr(1, authority.size() - 2);
    parts.host = authority;
    if (parts.host.empty())
        parts.problem = "no host";
    else if (parts.topic.find_first_of("+#") != std::string::npos)
        parts.problem = "a topic to publish on holds no \"+\" or \"#\"";
    return parts;
}

class MqttTransport final : public RecordTransport {
  public:
    MqttTransport(MqttTarget target, std::function<std::string()> health)
        : m_target(std::move(target)), m_health(std::move(health)) {
        static std::once_flag once;
        // The library is set up once per process, however many transports are made.
        std::call_once(once, [] { mosquitto_lib_init(); });
        // A null id lets the library pick one. The session is clean, and this object is the user
        // data that the callbacks cast back.
        m_mosq = mosquitto_new(m_target.clientId.empty() ? nullptr : m_target.clientId.c_str(),
                               true, this);
        if (m_mosq == nullptr) return;
        mosquitto_int_option(m_mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
        // Zero lifts libmosquitto's limit on messages in flight, so a whole batch can be queued
        // before the acknowledgements come.
        mosquitto_max_inflight_messages_set(m_mosq, 0);  // the batch is the bound
        if (!m_target.username.empty())
            mosquitto_username_pw_set(
                m_mosq, m_target.username.c_str(),
                m_target.password.empty() ? nullptr : m_target.password.c_str());
        if (m_target.tls) mosquitto_tls_set(m_mosq, nullptr, kCaFolder, nullptr, nullptr, nullptr);
        mosquitto_connect_callback_set(m_mosq, [](mosquitto*, void* self, int rc) {
            static_cast<MqttTransport*>(self)->connected(rc);
        });
        mosquitto_disconnect_callback_set(m_mosq, [](mosquitto*, void* self, int) {
            static_cast<MqttTransport*>(self)->m_connected = false;
        });
        mosquitto_publish_callback_set(m_mosq, [](mosquitto*, void* self, int mid) {
            // The broker's acknowledgement of a QoS 1 message lands here as its id, which send
            // then looks up.
            static_cast<MqttTransport*>(self)->m_acked.insert(mid);
        });
    }
    ~MqttTransport() override {
        if (m_mosq == nullptr) return;
        if (m_connected) {
            mosquitto_disconnect(m_mosq);
            // One loop pass of up to 100 ms gives the disconnect a chance to go out before the
            // client is destroyed.
            mosquitto_loop(m_mosq, 100, 1);
        }
        mosquitto_destroy(m_mosq);
    }

    PushOutcome send(std::span<const QueuedRecord> records,
                     const std::atomic<bool>& cancel) override {
        PushOutcome outcome;
        outcome.kind = PushOutcome::Kind::Retry;
        if (!connect(cancel, outcome)) return outcome;
        constexpr int kNotSent = -1;
        constexpr int kNoLine = -2;
        std::vector<int> mids(records.size(), kNotSent);
        // Ids from earlier batches are forgotten, so a reused id cannot count as acknowledged
        // here.
        m_acked.clear();
        std::string line;
        InfluxTimestamps unused;  // JSON lines carry the reception time as it is
        for (std::size_t i = 0; i < records.size(); ++i) {
            line.clear();
            if (!AppendQueuedLine(line, records[i], LineKind::Jsonl, unused)) {
                // A record without a line counts as taken, just like an acknowledged one.
                mids[i] = kNoLine;
                continue;
            }
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
            const int rc = mosquitto_publish(m_mosq, &mids[i], m_target.topic.c_str(),
                                             static_cast<int>(line.size()), line.data(), 1, false);
            if (rc != MOSQ_ERR_SUCCESS) {
                outcome.text = mosquitto_strerror(rc);
                // The records after a failed publish stay unsent, and the acknowledged front ends
                // there.
                break;
            }
            // At every 64th record (0, 64, 128, ...) one non-blocking loop pass writes out what
            // has been queued so far.
            if (i % 64 == 0) (void)mosquitto_loop(m_mosq, 0, 1);
        }
        // Waits for the acknowledgements; the records taken are the acknowledged ones at
        // the front.
        const auto until = Clock::now() + m_target.timeout;
        std::size_t done = 0;
        while (true) {
            while (done < records.size() &&
                   (mids[done] == kNoLine || (mids[done] >= 0 && m_acked.contains(mids[done])))) {
                ++done;
            }
            if (done == records.size() || !m_connected || cancel || Clock::now() >= until) break;
            const int rc = mosquitto_loop(m_mosq, 100, 1);
            // MOSQ_ERR_NO_CONN alone does not end the wait; the cleared m_connected does, on the
            // next pass.
            if (rc != MOSQ_ERR_SUCCESS && rc != MOSQ_ERR_NO_CONN) {
                m_connected = false;
                outcome.text =
                    "the broker " + where() + " went away (" + mosquitto_strerror(rc) + ")";
            }
        }
        outcome.done = done;
        if (done == records.size()) {
            outcome.kind = PushOutcome::Kind::Delivered;
            outcome.text.clear();
        } else if (outcome.text.empty()) {
            outcome.text = m_connected ? "no acknowledgement from " + where()
                                       : "the connection to " + where() + " was lost";
            dropConnection();  // what is in flight is sent again on a new connection
        }
        publishHealth(false);
        return outcome;
    }

    void idle() override {
        if (m_mosq == nullptr || !m_connected) return;
        (void)mosquitto_loop(m_mosq, 0, 1);
        publishHealth(false);
    }

  private:
    std::string where() const { return m_target.host + ":" + std::to_string(m_target.port); }

    void connected(int rc) {
        m_connectResult = rc;
        m_connected = rc == 0;
    }

    void dropConnection() {
        mosquitto_disconnect(m_mosq);
        m_connected = false;
    }

    // Connects when not connected; false with the outcome set when it cannot.
    bool connect(const std::atomic<bool>& cancel, PushOutcome& outcome) {
        if (m_mosq == nullptr) {
            outcome.text = "libmosquitto could not be started";
            return false;
        }
        if (m_connected) return true;
        // -1 means no CONNACK yet. The connect is attempted again with a 30 s keepalive.
        m_connectResult = -1;
        const int rc = mosquitto_connect(m_mosq, m_target.host.c_str(), m_target.port, 30);
        if (rc != MOSQ_ERR_SUCCESS) {
            outcome.text =
                "cannot connect to " + where() + ": " +
                (rc == MOSQ_ERR_ERRNO ? std::string(std::strerror(errno)) : mosquitto_strerror(rc));
            return false;
        }
        const auto until = Clock::now() + m_target.timeout;
        // The connect callback stores the broker's CONNACK code, and the wait ends on it, on
        // cancel or at the timeout.
        while (m_connectResult < 0 && !cancel && Clock::now() < until) {
            if (mosquitto_loop(m_mosq, 100, 1) != MOSQ_ERR_SUCCESS) break;
        }
        if (m_connectResult == 0) {
            // A fresh connection publishes the health at once instead of waiting for statusEvery.
            publishHealth(true);
            return true;
        }
        // CONNACK codes 4 and 5 are MQTT 3.1.1's bad user name or password and not authorized, so
        // they are settings faults. Other refusals and silence stay retries.
        if (m_connectResult == 4 || m_connectResult == 5) {
            outcome.kind = PushOutcome::Kind::Settings;
            outcome.text = "the broker " + where() +
                           " refused the connection: " + mosquitto_connack_string(m_connectResult) +
                           ": check MQTT_USERNAME and MQTT_PASSWORD";
        } else {
            outcome.text = m_connectResult > 0
                               ? "the broker " + where() + " refused the connection: " +
                                     mosquitto_connack_string(m_connectResult)
                               : "no answer from the broker " + where();
        }
        dropConnection();
        return false;
    }

    void publishHealth(bool now) {
        if (!m_connected || !m_health) return;
        if (!now && Clock::now() < m_nextHealth) return;
        m_nextHealth = Clock::now() + m_target.statusEvery;
        // Retained at QoS 1, so a new subscriber to the status topic gets the latest health at
        // once.
        const std::string text = m_health();
        (void)mosquitto_publish(m_mosq, nullptr, m_target.statusTopic.c_str(),
                                static_cast<int>(text.size()), text.data(), 1, true);
    }

    MqttTarget m_target;
    std::function<std::string()> m_health;
    mosquitto* m_mosq = nullptr;
    bool m_connected = false;
    int m_connectResult = -1;
    std::unordered_set<int> m_acked;
    Clock::time_point m_nextHealth{};
};

}  // namespace

std::string MqttUrlProblem(const std::string& url) {
    return Split(url).problem;
}

// Expects a URL that passes MqttUrlProblem; with a bad one, the host and topic stay as Split left
// them.
MqttTarget MqttTargetOf(const std::string& url, const std::string& station) {
    const UrlParts parts = Split(url);
    MqttTarget target;
    target.tls = parts.tls;
    target.host = parts.host;
    target.port = parts.port.value_or(parts.tls ? 8883 : 1883);
    target.topic = parts.topic.empty() ? "orsel/telemetry/" + station : parts.topic;
    target.statusTopic = "orsel/status/" + station;
    // The process id gives two programs run for one station different client ids.
    target.clientId = "orsel-" + station + "-" + std::to_string(::getpid());
    return target;
}

std::unique_ptr<RecordTransport> MakeMqttTransport(const MqttTarget& target,
                                                   std::function<std::string()> health) {
    return std::make_unique<MqttTransport>(target, std::move(health));
}

}  // namespace orsel
