// Repeaters on serial lines for the exporter's tests: devices by name, each played by the
// simulator's repeater model, that tests can plug, unplug, hold for another program or slow down;
// a port list with the adapters' serial numbers; a clock of seconds the test moves. Every open and
// every request is recorded.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "cli/exporter/repeater_source.h"
#include "link/frame_codec.h"
#include "link/serial_backend.h"
#include "link/serial_port.h"
#include "sim/model/repeater_model.h"

namespace tarvel::testing {

// Plays the machine's serial side in memory: a test plugs models in by name, and each port the
// environment makes gets its own PlantBackend, which looks its device up here on Open. Bytes
// written there are collected into requests, answered by the model and queued as frames for
// reading. The mutex guards the maps, lists and counters shared by the backends and the methods
// here. It is not recursive, so code holding it must not call another method that locks. The
// environment keeps a pointer to the plant, so the plant must outlive the source that uses it.
struct FakePlant {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<sim::RepeaterModel>> devices;
  std::set<std::string> held;  // in use by another program: the open is refused
  std::vector<SerialPortInfo> listed;
  std::vector<std::string> opens;                     // every device opened
  std::vector<std::pair<std::string, int>> requests;  // device, request code
  int open_ports = 0;                                 // open now
  int listings = 0;                                   // port lists made
  double now_s = 1000;
  // Runs (unlocked) before a counters request is answered; a test may block here.
  std::function<void()> before_counters;

  // Gives the device a fresh model and adds it to the port list. Plugging a name again replaces
  // its model but adds a second list entry, so a test calls Unplug first. The returned pointer
  // lets the test set counters while the device is in use.
  std::shared_ptr<sim::RepeaterModel> Plug(const std::string& name,
                                           const std::string& serial = {}) {
    const std::lock_guard lock(mutex);
    auto model = std::make_shared<sim::RepeaterModel>();
    devices[name] = model;
    SerialPortInfo info;
    info.name = name;
    info.identity.serial_number = serial;
    listed.push_back(info);
    return model;
  }
  // Takes the name out of both the devices and the list. A backend that has it open keeps its
  // model but sees the line as lost, because Gone looks the name up each time.
  void Unplug(const std::string& name) {
    const std::lock_guard lock(mutex);
    devices.erase(name);
    std::erase_if(listed, [&](const SerialPortInfo& info) { return info.name == name; });
  }
  // Counts by the first byte of the request; an empty request is recorded as -1.
  int CountRequests(int code) {
    const std::lock_guard lock(mutex);
    int count = 0;
    for (const auto& request : requests) {
      count += request.second == code ? 1 : 0;
    }
    return count;
  }

  cli::SourceEnvironment Environment(std::vector<std::string>* log = nullptr);
};

class PlantBackend : public SerialBackend {
 public:
  explicit PlantBackend(FakePlant& plant) : plant_(plant) {}
  ~PlantBackend() override { Close(); }

  Opened Open(const std::string& device) override {
    const std::lock_guard lock(plant_.mutex);
    // Recorded ahead of the checks, so a refused open is counted too.
    plant_.opens.push_back(device);
    if (plant_.held.contains(device)) {
      return SerialError{11, "in use by another program"};
    }
    const auto found = plant_.devices.find(device);
    if (found == plant_.devices.end()) {
      return SerialError{2, "No such file or directory"};
    }
    model_ = found->second;
    device_ = device;
    ++plant_.open_ports;
    return Done{};
  }
  void Close() override {
    // A non-empty device_ marks the port as open. It is cleared below, so closing again, as the
    // destructor does, lowers open_ports only once.
    if (!device_.empty()) {
      const std::lock_guard lock(plant_.mutex);
      --plant_.open_ports;
    }
    device_.clear();
    model_.reset();
  }
  bool IsOpen() const override { return !device_.empty(); }
  int Write(const std::uint8_t* bytes, int count) override {
    if (Gone()) {
      return 0;
    }
    for (int i = 0; i < count; ++i) {
      if (!collector_.Push(bytes[i])) {
        continue;
      }
      const std::vector<std::uint8_t> request(collector_.payload().begin(),
                                              collector_.payload().end());
      // The hook runs before the lock is taken and before the request is recorded. A test blocked
      // in it can therefore still call CountRequests, and the held request is not in that count
      // yet.
      if (!request.empty() && request[0] == 0x03 && plant_.before_counters) {
        plant_.before_counters();
      }
      const std::lock_guard lock(plant_.mutex);
      plant_.requests.emplace_back(device_, request.empty() ? -1 : request[0]);
      const sim::ModelReply reply = model_->Handle(request);
      // Without a payload nothing is queued, so the next wait on an empty queue times out.
      if (reply.payload) {
        const std::vector<std::uint8_t> frame = EncodeFrame(*reply.payload);
        queued_.insert(queued_.end(), frame.begin(), frame.end());
      }
    }
    return count;
  }
  int ReadQueued(std::uint8_t* buffer, int room) override {
    int taken = 0;
    while (taken < room && !queued_.empty()) {
      buffer[taken++] = queued_.front();
      queued_.pop_front();
    }
    return taken;
  }
  std::uint32_t GetEventMask() override { return IsOpen() ? kEventRxChar : 0; }
  bool WaitForInput(std::uint32_t timeout_ms) override {
    if (!queued_.empty()) {
      return true;
    }
    // Nobody sleeps: a wait that finds nothing moves this backend's clock by the whole timeout and
    // fails at once, so timeouts cost the tests no real time.
    now_ms_ += timeout_ms;
    return false;
  }
  std::uint32_t NowMs() override { return now_ms_; }
  SerialError LineLost() const override {
    return Gone() ? SerialError{5, "Input/output error"} : SerialError{};
  }

 private:
  // Takes the plant's lock itself, so Write calls it before locking.
  bool Gone() const {
    const std::lock_guard lock(plant_.mutex);
    return device_.empty() || !plant_.devices.contains(device_);
  }

  FakePlant& plant_;
  std::string device_;
  std::shared_ptr<sim::RepeaterModel> model_;
  FrameCollector collector_;
  std::deque<std::uint8_t> queued_;
  std::uint32_t now_ms_ = 0;
};

// Defined down here because it needs the complete PlantBackend. The log must also outlive the
// source; with a null log the lines are dropped.
inline cli::SourceEnvironment FakePlant::Environment(std::vector<std::string>* log) {
  cli::SourceEnvironment environment;
  environment.make_port = [this] {
    return std::make_unique<SerialPort>(std::make_unique<PlantBackend>(*this));
  };
  environment.list_ports = [this] {
    const std::lock_guard lock(mutex);
    ++listings;
    return listed;
  };
  environment.now_s = [this] {
    const std::lock_guard lock(mutex);
    return now_s;
  };
  environment.log = [log](const std::string& line) {
    if (log != nullptr) {
      log->push_back(line);
    }
  };
  return environment;
}

}  // namespace tarvel::testing
