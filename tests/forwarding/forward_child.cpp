// Queues one frame for URL in QUEUE and forwards it, then waits to be killed:
// forward_child QUEUE URL RX_MILLIS HEX
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "forwarding/sids_forwarder.h"

int main(int argc, char** argv) {
    if (argc != 5) return 2;
    orsel::ForwardingConfig config;
    config.station = {argv[2], 99999, "CHILD", 1, 2};
    config.queueFolder = argv[1];
    config.version = "test";
    orsel::ForwardingObserver observer;
    std::string error;
    auto forwarder = orsel::SidsForwarder::start(config, observer, error);
    if (!forwarder) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    orsel::SharedFrame frame;
    frame.rxMillis = std::stoll(argv[3]);
    const std::string hex = argv[4];
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        frame.payload.push_back(
            static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    if (!forwarder->submit(frame)) return 1;
    std::puts("queued");
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::seconds(60));
    return 0;
}
