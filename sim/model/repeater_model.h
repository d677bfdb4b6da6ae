// The repeater's protocol state as a pure object: one request payload in, at most one reply
// payload out. No I/O and no clock: the time a request comes is handed in with it, and the
// counters are the buses' (BusModel) at that time; the line, pacing and faults are wrapped
// around it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "device/repeater_config.h"
#include "device/status_counters.h"
#include "sim/model/bus_model.h"
#include "sim/model/bus_scenario.h"
#include "sim/model/sim_time.h"

namespace tarvel::sim {

// The reply code of every refused request (a block out of order, an end with a wrong image, a
// request shorter than its layout). It is no command's reply code, so the tool sees a failure.
inline constexpr std::uint8_t kRefusedCode = 0x7F;
// The configuration as stored: the four codes of each slot, then the flags byte, kept raw (the
// reserved flag bits too) so that what was written or set reads back unchanged.
inline constexpr std::size_t kConfigBytes = kConfigPayloadBytes - 1;
using ConfigBytes = std::array<std::uint8_t, kConfigBytes>;

// Every slot at 250 kbit/s, 75 %, both listen modes off.
ConfigBytes PowerOnConfig();

enum class UpdateState { kIdle, kReceiving, kComplete, kRefused };
const char* UpdateStateName(UpdateState state);

struct UpdateRecord {
  UpdateState state = UpdateState::kIdle;
  std::uint32_t announced_length = 0;
  std::uint16_t announced_crc = 0;
  std::vector<std::uint8_t> image;  // the blocks received, in order
  int blocks = 0;                   // blocks stored
  int repeated_blocks = 0;          // blocks acknowledged again without being stored
  std::optional<std::uint32_t> last_block_offset;
};

struct ModelReply {
  // Nothing for a request the repeater ignores (an unknown command).
  std::optional<std::vector<std::uint8_t>> payload;
  // Why a request was refused, for the operator; empty otherwise.
  std::string note;
  // True for every EndUpdate, accepted or refused: the received image is final.
  bool update_ended = false;
};

// An image the simulator knows by its length and CRC, and the version it carries: once an update
// of that image has ended, the repeater reports that version.
struct ImageVersion {
  std::uint32_t length = 0;
  std::uint16_t crc = 0;
  FirmwareVersion version;
  friend bool operator==(const ImageVersion&, const ImageVersion&) = default;
};

struct PowerOnState {
  FirmwareVersion version{1, 3};
  CounterValues counters{};
  bool count_up = false;
  ConfigBytes config = PowerOnConfig();
  std::vector<ImageVersion> image_versions = {};  // known from the start (--image-version)
  // What the buses do from power-on, applied in order (both quiet when empty).
  std::vector<BusCommand> bus{};
};

class RepeaterModel {
 public:
  explicit RepeaterModel(PowerOnState power_on = {})
      : power_on_(std::move(power_on)), image_versions_(power_on_.image_versions) {
    Reset();
  }

  // Back to the power-on state at `now`: version, counters, buses, configuration, no update. The
  // images it has learned stay known.
  void Reset(SimTime now = {});
  // The request as it came at `now`.
  ModelReply Handle(std::span<const std::uint8_t> request, SimTime now = {});

  FirmwareVersion version() const { return version_; }
  void set_version(FirmwareVersion version) { version_ = version; }
  CounterValues counters(SimTime now = {}) const { return bus_.At(now); }
  void set_counters(const CounterValues& counters, SimTime now = {}) {
    bus_.SetCounters(counters, now);
  }
  bool count_up() const { return count_up_; }
  // Every counter goes up by one after each read, as on a busy bus.
  void set_count_up(bool on) { count_up_ = on; }
  const ConfigBytes& config() const { return config_; }
  void set_config(const ConfigBytes& config, SimTime now = {});
  const UpdateRecord& update() const { return update_; }
  // Learns (or learns anew) the version an image of this length and CRC carries.
  void LearnImageVersion(const ImageVersion& image);
  const std::vector<ImageVersion>& image_versions() const { return image_versions_; }
  BusModel& bus() { return bus_; }
  const BusModel& bus() const { return bus_; }

 private:
  ModelReply ReadCounters(SimTime now);
  // The listen flags as configured, told to the buses.
  void FollowListenFlags(SimTime now);
  ModelReply BeginUpdate(std::span<const std::uint8_t> request);
  ModelReply WriteBlock(std::span<const std::uint8_t> request);
  ModelReply EndUpdate();

  PowerOnState power_on_;
  FirmwareVersion version_;
  BusModel bus_;
  bool count_up_ = false;
  ConfigBytes config_{};
  UpdateRecord update_;
  std::vector<ImageVersion> image_versions_;
};

}  // namespace tarvel::sim
