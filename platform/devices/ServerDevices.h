// The sound server's side of the device lists (not installed): its sinks and sources, asked of
// it through PulseAudio's client library. PipeWire answers the same through its PulseAudio
// service.
#pragma once

#include "platform/devices/Devices.h"

#include <chrono>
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

// Asks the server, at most a few seconds, over the program's one connection to it. Once it
// did not answer, that connection goes on waiting for it and every reading says so at once
// (no other connection is made meanwhile), until the server answers there; a refusal while
// it is silent reads as not answering too. `briefly`: when another thread is already waiting
// for the server, wait for that only a moment (a list read while the program starts).
Reading ReadDevices(bool briefly = false);

// A connection given up on while the server stays silent is replaced, when next asked, no
// sooner than this after it was made (so a hung server's queue of connections fills slowly).
void SetReconnectInterval(std::chrono::milliseconds interval);

} // namespace platform::devices::server
