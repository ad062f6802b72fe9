// A QoS 1 subscriber for the tests: mqtt_subscriber HOST PORT TOPIC CLIENT_ID prints every
// message's payload on a line of its own ("# subscribed" once the broker took the
// subscription), with a session the broker keeps (clean session off), so messages published
// while it reconnects after a broker restart still reach it. Runs until SIGTERM or SIGINT.
#include <mosquitto.h>

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int) {
    g_stop = 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: mqtt_subscriber HOST PORT TOPIC CLIENT_ID\n");
        return 2;
    }
    static std::string topic = argv[3];
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
    mosquitto_lib_init();
    mosquitto* m = mosquitto_new(argv[4], false, nullptr);
    mosquitto_int_option(m, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_connect_callback_set(m, [](mosquitto* mosq, void*, int rc) {
        if (rc == 0) mosquitto_subscribe(mosq, nullptr, topic.c_str(), 1);
    });
    mosquitto_subscribe_callback_set(m, [](mosquitto*, void*, int, int, const int*) {
        std::printf("# subscribed\n");
        std::fflush(stdout);
    });
    mosquitto_message_callback_set(m, [](mosquitto*, void*, const mosquitto_message* msg) {
        std::fwrite(msg->payload, 1, static_cast<std::size_t>(msg->payloadlen), stdout);
        std::printf("\n");
        std::fflush(stdout);
    });
    mosquitto_connect(m, argv[1], std::atoi(argv[2]), 10);
    while (!g_stop) {
        if (mosquitto_loop(m, 100, 1) != MOSQ_ERR_SUCCESS) {
            usleep(200000);  // a pause, then the broker again
            mosquitto_reconnect(m);
        }
    }
    mosquitto_disconnect(m);
    mosquitto_destroy(m);
    mosquitto_lib_cleanup();
    return 0;
}
