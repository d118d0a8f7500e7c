// The sound server's side of the device lists (not installed): its sinks and sources, asked of
// it through PulseAudio's client library. PipeWire answers the same through its PulseAudio
// service.
#pragma once

#include "platform/devices/Devices.h"

#include <optional>
#include <string>
#include <vector>

namespace platform::devices::server {

struct Devices {
    // The server's sinks as outputs and its sources as inputs (monitors included), in the
    // server's order, each under the description the server gives it, and its default sink
    // and source.
    DeviceList list;
    // The server's own names of the outputs and of the inputs, in the same order.
    std::vector<std::string> sinks, sources;

    const std::vector<std::string>& NamesOf(Direction d) const { return d == Direction::Output ? sinks : sources; }
};

enum class Status {
    Answered,     // the devices are its
    NoServer,     // nothing listens where the server would be
    NotAnswering, // one is there but did not answer within its limit
};

struct Reading {
    Status status = Status::NoServer;
    Devices devices; // when it answered
};

// Asks the server, at most a few seconds. Once it did not answer, a connection keeps waiting
// for it in the background and every reading says so at once, until the server answers
// there; the next reading then asks it again.
Reading ReadDevices();

// Connects the watch that ServerStreamWatch uses, ahead of the first stream.
void PrepareWatch();

} // namespace platform::devices::server
