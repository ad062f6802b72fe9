/*
 * Reads the sinks' credentials and starts an InfluxDB or MQTT pusher from a PushStart.
 * CredentialsOf fills each field from conf.ini, then lets a set, non-empty environment variable
 * replace it. Both Start functions put those credentials into a transport target, name the pusher
 * after the URL's host for its messages, and hand the transport to RecordPusher::start, which
 * opens the queue folder and reports a failure through `error`. ConfigOf gives both pushers the
 * same queue folder and the same rule for records that cannot be queued.
 */
#include "forwarding/push_start.h"

#include "forwarding/influx_push.h"
#include "forwarding/mqtt_push.h"
#include "forwarding/sids_form.h"

namespace orsel {

PushCredentials CredentialsOf(const ConfIni& conf) {
    PushCredentials c{conf.influxToken.value_or(""), conf.influxUsername.value_or(""),
                      conf.influxPassword.value_or(""), conf.mqttUsername.value_or(""),
                      conf.mqttPassword.value_or("")};
    // The environment is read after conf.ini, so a set variable wins; an empty one leaves
    // conf.ini's value.
    TakeEnvironment("INFLUX_TOKEN", c.influxToken);
    TakeEnvironment("INFLUX_USERNAME", c.influxUsername);
    TakeEnvironment("INFLUX_PASSWORD", c.influxPassword);
    TakeEnvironment("MQTT_USERNAME", c.mqttUsername);
    TakeEnvironment("MQTT_PASSWORD", c.mqttPassword);
    return c;
}

namespace {

PusherConfig ConfigOf(const PushStart& start, std::string name) {
    PusherConfig config;
    config.name = std::move(name);
    config.queueFolder = start.queueFolder;
    // Outside live mode, records that cannot be queued are counted as not queued instead of being
    // held in memory.
    if (!start.live) config.heldInMemory = 0;
    return config;
}

}  // namespace

std::unique_ptr<RecordPusher> StartInfluxPusher(const PushStart& start,
                                                const PushCredentials& credentials,
                                                std::string& error) {
    InfluxTarget target;
    target.url = start.url;
    target.token = credentials.influxToken;
    target.username = credentials.influxUsername;
    target.password = credentials.influxPassword;
    // The whole URL stands in the name when UrlHost finds no host in it.
    return RecordPusher::start(
        ConfigOf(start, "InfluxDB at " + UrlHost(start.url).value_or(start.url)),
        MakeInfluxTransport(target, start.version), start.say, error);
}

std::unique_ptr<RecordPusher> StartMqttPusher(const PushStart& start, const std::string& station,
                                              const PushCredentials& credentials,
                                              std::function<std::string()> health,
                                              std::string& error) {
    // MqttTargetOf settles the host, port, TLS and topics for the station; its user and password
    // are then replaced by the credentials.
    MqttTarget target = MqttTargetOf(start.url, station);
    target.username = credentials.mqttUsername;
    target.password = credentials.mqttPassword;
    return RecordPusher::start(ConfigOf(start, "the MQTT broker " + target.host),
                               MakeMqttTransport(target, std::move(health)), start.say, error);
}

}  // namespace orsel
