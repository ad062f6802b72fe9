/*
 * Turns the push options as given on the command line into requests for an InfluxDB sink and an
 * MQTT sink. The option parser stores each option's text through IsPushOption and SetPushOption,
 * which share one table of names and PushArguments members. ReadPushArguments later checks the
 * stored strings: a sink exists only when its URL option was given, its queue and wait options
 * need that URL, and the station name falls back to the host name. Problems come back through the
 * shared error string, and on error the result holds no sink.
 */
#include "cli/push_options.h"

#include <unistd.h>

#include <array>
#include <utility>

#include "forwarding/influx_push.h"
#include "forwarding/mqtt_push.h"
#include "forwarding/sids_form.h"

namespace orsel::cli {

namespace {

using Member = std::optional<std::string> PushArguments::*;

// --station is read with the other options (it names the archive's station too).
constexpr std::array<std::pair<std::string_view, Member>, 6> kOptions{{
    {"--influx-url", &PushArguments::influxUrl},
    {"--influx-queue", &PushArguments::influxQueue},
    {"--influx-wait", &PushArguments::influxWait},
    {"--mqtt", &PushArguments::mqttUrl},
    {"--mqtt-queue", &PushArguments::mqttQueue},
    {"--mqtt-wait", &PushArguments::mqttWait},
}};

// One sink's request from its URL, queue and wait options.
std::optional<PushRequest> ReadSink(std::string_view urlOption,
                                    const std::optional<std::string>& url, std::string_view prefix,
                                    const std::optional<std::string>& queue,
                                    const std::optional<std::string>& wait, std::string& error) {
    // Without a URL there is no sink, and a queue or wait given alone is a usage error:
    // --mqtt-wait 5 without --mqtt yields "--mqtt-queue and -wait need --mqtt".
    if (!url) {
        if (queue || wait)
            error = std::string(prefix) + "-queue and -wait need " + std::string(urlOption);
        return std::nullopt;
    }
    PushRequest request;
    request.url = *url;
    if (queue) request.queue = *queue;
    if (wait) {
        // The wait must be a whole number of seconds from 0 to 86,400, so --influx-wait 45 gives a
        // 45 s wait; when ReadWholeNumber refuses the text, no request is returned. Without the
        // option, the request keeps PushRequest's 30 s default.
        long long seconds = 0;
        const std::string name = std::string(prefix) + "-wait";
        if (!ReadWholeNumber({name, *wait}, 0, 86'400, seconds, error)) return std::nullopt;
        request.wait = std::chrono::seconds(seconds);
    }
    return request;
}

std::string HostName() {
    // The buffer starts zeroed and gethostname may fill at most 255 bytes, so the last byte stays
    // a terminator even when the name is cut short; a failure or an empty name gives "station".
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "station";
    return name;
}

}  // namespace

// Only the six names in kOptions match, and only exactly; --station is not among them.
bool IsPushOption(std::string_view name) {
    for (const auto& [option, member] : kOptions)
        if (option == name) return true;
    return false;
}

// A repeated option overwrites the earlier value, so the last one given wins; an unknown name
// changes nothing.
void SetPushOption(PushArguments& arguments, std::string_view name, std::string value) {
    for (const auto& [option, member] : kOptions)
        if (option == name) arguments.*member = std::move(value);
}

PushRequests ReadPushArguments(const PushArguments& a, std::string& error) {
    PushRequests requests;
    requests.influx =
        ReadSink("--influx-url", a.influxUrl, "--influx", a.influxQueue, a.influxWait, error);
    // Returning after each sink is read keeps the first error, instead of letting the MQTT sink's
    // check overwrite it.
    if (!error.empty()) return {};
    requests.mqtt = ReadSink("--mqtt", a.mqttUrl, "--mqtt", a.mqttQueue, a.mqttWait, error);
    if (!error.empty()) return {};
    // URL checks run after both sinks were read. An Influx URL problem leaves error set, which
    // skips the MQTT and station checks below, so only the first problem is reported.
    if (requests.influx) {
        const std::string problem = InfluxUrlProblem(requests.influx->url);
        if (!problem.empty()) error = "--influx-url: " + problem;
    }
    // The station names the MQTT topics, so "/", "+" and "#" are refused, since they separate
    // levels and act as wildcards in MQTT topic names.
    requests.station = a.station.value_or(HostName());
    if (requests.mqtt && error.empty()) {
        const std::string problem = MqttUrlProblem(requests.mqtt->url);
        if (!problem.empty()) error = "--mqtt: " + problem;
    }
    if (error.empty() &&
        (requests.station.empty() || requests.station.find_first_of("/+#") != std::string::npos)) {
        error = "--station: a name without \"/\", \"+\" or \"#\"";
    }
    // On any error the caller gets an empty PushRequests, with no sink and no station.
    if (!error.empty()) return {};
    return requests;
}

std::string PushUsageText() {
    return "       orsel-decode [--influx-url URL [--influx-queue DIR] [--influx-wait S]]\n"
           "                    [--mqtt URL [--mqtt-queue DIR] [--mqtt-wait S]] [--station NAME]\n"
           "                    (FILE... | --connect HOST:PORT)\n";
}

std::string PushHelpText() {
    return "Pushing records (each with a queue folder of its own; what waits is sent by the\n"
           "next run):\n"
           "  --influx-url URL  write every record's --format influx line to InfluxDB:\n"
           "                   http://HOST:8086/write?db=NAME (1.x) or\n"
           "                   http://HOST:8086/api/v2/write?org=ORG&bucket=BUCKET (2.x);\n"
           "                   credentials from INFLUX_TOKEN, or INFLUX_USERNAME and\n"
           "                   INFLUX_PASSWORD, never in the URL\n"
           "  --influx-queue DIR  its queue (default: the data folder's influx-queue/)\n"
           "  --influx-wait S  at the end, wait up to S seconds for it to empty (default 30)\n"
           "  --mqtt URL       publish every record's --format jsonl line, QoS 1, to\n"
           "                   mqtt://HOST[:PORT][/TOPIC] or mqtts:// (the system's CAs);\n"
           "                   topic default orsel/telemetry/STATION; user and password from\n"
           "                   MQTT_USERNAME and MQTT_PASSWORD. Station health every 60 s,\n"
           "                   retained, on orsel/status/STATION\n"
           "  --mqtt-queue DIR its queue (default: the data folder's mqtt-queue/)\n"
           "  --mqtt-wait S    at the end, wait up to S seconds for the acknowledgements\n"
           "  --station NAME   the station's name in the topics (default: the host name)\n";
}

}  // namespace orsel::cli
