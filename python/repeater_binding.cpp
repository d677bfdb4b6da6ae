// Repeater, Config and the results of writes and updates as Python sees them. Every argument is
// checked here, with tarvelctl's words, before the port is touched.
#include <pybind11/stl.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/bus_slots.h"
#include "cli/rate_text.h"
#include "cli/slot_assignment.h"
#include "cli/update_image.h"
#include "device/firmware_image.h"
#include "operations/checked_update.h"
#include "operations/config_change.h"
#include "python/bindings.h"
#include "python/python_types.h"
#include "python/repeater.h"

namespace tarvel::python {
namespace {

using namespace pybind11::literals;

// Slots are stored from index 0 but shown from 1, so slots[0] appears as "1=" and its timing. The
// flags are stored as numbers, and any value other than 0 shows as True.
std::string ConfigRepr(const RepeaterConfig& config) {
  std::string text = "<Config";
  for (std::size_t i = 0; i < config.slots.size(); ++i) {
    text += " " + std::to_string(i + 1) + "=" + TimingText(config.slots[i]);
  }
  return text + " listen_can0=" + (config.listen_can0 != 0 ? "True" : "False") +
         " listen_can1=" + (config.listen_can1 != 0 ? "True" : "False") + ">";
}

const BitTiming& SlotOf(const RepeaterConfig& config, int slot) {
  // The range is checked before 1 is subtracted, since slot 0 would turn into a huge index. Slot 1
  // reads slots[0] and slot 6 reads slots[5]; 0 and 7 raise ValueError.
  if (slot < 1 || slot > kSlotCount) {
    throw py::value_error("slot " + std::to_string(slot) + ": slots are numbered 1 to " +
                          std::to_string(kSlotCount));
  }
  return config.slots[static_cast<std::size_t>(slot - 1)];
}

// The slots and listen mode of write_config, checked as tarvelctl's config set checks them.
WriteConfigRequest MakeWriteRequest(const py::dict& slots, const std::optional<std::string>& listen,
                                    bool dry_run, const std::optional<BusDescription>& bus,
                                    bool force, std::vector<std::string>& notes) {
  WriteConfigRequest request;
  request.dry_run = dry_run;
  // The two kinds of value take separate ways: texts are gathered for one call of the parser,
  // while Timings wait in given until the parser's assignments are in the request.
  std::vector<std::string> texts;
  std::vector<SlotAssignment> given;
  for (const auto& [key, value] : slots) {
    // Python's bool is a subclass of int, so without the second test True would pass as slot 1.
    if (!py::isinstance<py::int_>(key) || py::isinstance<py::bool_>(key)) {
      throw py::type_error("slots are numbered 1 to " + std::to_string(kSlotCount) + ", not " +
                           py::repr(key).cast<std::string>());
    }
    const int slot = key.cast<int>();
    if (py::isinstance<py::str>(value)) {
      texts.push_back(std::to_string(slot) + "=" + value.cast<std::string>());
      continue;
    }
    // Tested before the cast, so that a wrong type gets this message instead of pybind11's own
    // cast error.
    if (!py::isinstance<BitTiming>(value)) {
      throw py::type_error("slot " + std::to_string(slot) +
                           ": a timing is a Timing or tarvelctl's text (\"500k@87.5\"), not " +
                           py::repr(value).cast<std::string>());
    }
    // Refers to the object inside the Python Timing, which the dict keeps alive during the loop;
    // given takes a copy.
    const auto& timing = value.cast<const BitTiming&>();
    // Timings do not pass through the parser, so their slot is checked here. The code below relies
    // on it when it uses slot - 1 as an index into codes_given.
    if (slot < 1 || slot > kSlotCount) {
      throw py::value_error("'" + std::to_string(slot) + "=" + TimingText(timing) +
                            "': slots are numbered 1 to " + std::to_string(kSlotCount));
    }
    // A Timing whose rate comes out below 1 kbit/s is stopped here, before the rate is looked up
    // in the table.
    if (timing.bit_rate_kbps < 1) {
      throw py::value_error("slot " + std::to_string(slot) + ": " + TimingText(timing) +
                            " gives no bit rate a bus runs at");
    }
    given.push_back({slot, timing});
  }
  // Called even when texts is empty, so that the request takes its starting assignments and
  // codes_given from one place.
  const Outcome<cli::BusAssignments, std::string> parsed =
      cli::ParseAssignmentsForBus(texts, Table(), bus, force);
  if (!parsed) {
    throw py::value_error(parsed.error());
  }
  // These three lines replace what the request and notes held. The Timings and their notes must
  // therefore be added afterwards, or they would be lost.
  request.assignments = parsed->assignments;
  request.codes_given = parsed->codes_given;
  notes = parsed->notes;
  for (const SlotAssignment& assignment : given) {
    // Looks at the parsed texts and at the Timings appended in earlier rounds, so a Timing cannot
    // join a slot that already has an assignment.
    for (const SlotAssignment& other : request.assignments) {
      if (other.slot == assignment.slot) {
        throw py::value_error("slot " + std::to_string(assignment.slot) + " is named twice");
      }
    }
    // Without a bus there is nothing to measure a Timing against; the general rate warnings at the
    // end take the place of this check.
    if (bus) {
      if (const Outcome<Done, std::string> suits =
              cli::CheckSlotSuits(assignment.slot, assignment.timing, *bus);
          !suits) {
        // force does not skip the check: the reason that would have been the error is kept as a
        // note instead.
        if (!force) {
          throw py::value_error(suits.error() +
                                "; nothing was written (force=True writes it anyway)");
        }
        notes.push_back(suits.error() + " (written: force=True)");
      }
    }
    // Codes that are not the table's own for the rate and sample point are the operator's.
    const Outcome<BitTiming, std::string> listed =
        cli::FindTiming(Table(), assignment.timing.bit_rate_kbps,
                        *cli::ParseSamplePoint(std::to_string(assignment.timing.sample_point_pct)));
    // True when the table has no entry for the rate and sample point, and also when its entry has
    // other codes. A Timing of 500 kbit/s at 87.5 % with the table's own codes gives false; the
    // same rate and point reached with different codes gives true.
    request.codes_given[static_cast<std::size_t>(assignment.slot - 1)] =
        !listed || !(*listed == assignment.timing);
    request.assignments.push_back(assignment);
  }
  if (listen) {
    const Outcome<cli::ListenMode, std::string> mode = cli::ParseListenMode(*listen);
    if (!mode) {
      throw py::value_error(mode.error());
    }
    // One mode sets both flags, so at most one is true: can0 gives true and false, can1 false and
    // true, none false for both. Without listen both optionals stay empty, and WriteConfig keeps
    // the flags the repeater holds.
    request.listen_can0 = *mode == cli::ListenMode::kCan0;
    request.listen_can1 = *mode == cli::ListenMode::kCan1;
  }
  // listen alone is enough, "none" included, because clearing the flags is a change too. A call
  // with neither slots nor listen is refused.
  if (request.assignments.empty() && !listen) {
    throw py::value_error("write_config needs slots ({1: \"500k@87.5\"}) or listen");
  }
  // Comes last, so that the warnings cover the slots given as text and those given as Timings
  // together.
  if (!bus) {
    for (const std::string& warning : RateWarnings(request.assignments)) {
      notes.push_back("warning: " + warning);
    }
  }
  return request;
}

// os.fsencode raises TypeError for an object that is no path, and that exception goes to the
// caller as it is.
std::string PathText(const py::object& path) {
  // A str, a path object or a bytes path, as the file system's bytes (a name that is not UTF-8
  // too).
  return py::module_::import("os").attr("fsencode")(path).cast<std::string>();
}

// The image of update(): the carried one, bytes, or a file, with its manifest and signature;
// all checked before the port is used.
UpdateRequest MakeUpdateRequest(const py::object& image, bool force, bool dry_run,
                                const std::optional<std::string>& expect_version,
                                const py::object& progress, const py::object& manifest,
                                const py::object& trusted_key, bool allow_downgrade) {
  UpdateRequest request;
  request.force = force;
  request.dry_run = dry_run;
  request.allow_downgrade = allow_downgrade;
  request.progress = progress;
  // Checked here because the callback is first called when the transfer begins, which is too late
  // to find out that it cannot be called.
  if (!progress.is_none() && !PyCallable_Check(progress.ptr())) {
    throw py::type_error("progress is called as progress(acknowledged_bytes, image_bytes)");
  }
  cli::ImageChoice choice;
  choice.force = force;
  choice.expect_version = expect_version.value_or("");
  // Bytes are the image itself, never its path: b"/tmp/fw.bin" is an image of eleven bytes. For
  // manifest and trusted_key, bytes are a path.
  if (py::isinstance<py::bytes>(image) || py::isinstance<py::bytearray>(image) ||
      py::isinstance<py::memoryview>(image)) {
    const std::string bytes = py::bytes(image).cast<std::string>();
    // Copied, so the choice does not depend on the Python object. Empty bytes still set
    // choice.bytes, which keeps them apart from no image given.
    choice.bytes.emplace(bytes.begin(), bytes.end());
  } else if (!image.is_none()) {
    choice.path = PathText(image);
  }
  if (!manifest.is_none()) {
    choice.manifest_path = PathText(manifest);
    // None leaves manifest_path empty, so an empty path passed on would look as if no manifest had
    // been named.
    if (choice.manifest_path.empty()) {
      throw py::value_error("manifest names no file");
    }
  }
  if (!trusted_key.is_none()) {
    choice.trusted_key_path = PathText(trusted_key);
    // Refused for the same reason: an empty path here could not be told from trusted_key=None.
    if (choice.trusted_key_path.empty()) {
      throw py::value_error("trusted_key names no file");
    }
  }
  cli::ImageChoiceResult chosen = cli::ChooseImage(choice, PythonUpdateWords());
  if (!chosen) {
    const cli::RefusedImage& refused = chosen.error();
    // The functions that raise do not return, so no case runs into the next. A wrong argument is a
    // plain ValueError, while the other refusals are ImageError or one of its subclasses.
    switch (refused.refusal) {
      case cli::ImageRefusal::kArgument:
        throw py::value_error(refused.text);
      case cli::ImageRefusal::kManifest:
        RaiseImageError(ImageErrorKind::kManifest, refused.text);
      case cli::ImageRefusal::kSignature:
        RaiseImageError(ImageErrorKind::kSignature, refused.text);
      case cli::ImageRefusal::kImage:
        // Leaves the switch for the raise below, the one that also passes on what the file looks
        // like.
        break;
    }
    RaiseImageError(ImageErrorKind::kImage, refused.text, refused.looks_like);
  }
  request.image = std::move(*chosen);
  return request;
}

}  // namespace

// The configuration and result classes are registered before Repeater, so that pybind11 can write
// their Python names into the signatures of its methods. Timing is not registered here; it has to
// be by the time a slot is read.
void BindRepeater(py::module_& module) {
  py::class_<RepeaterConfig>(module, "Config",
                             R"(A repeater's configuration: six bit-rate slots and two listen flags.

slots is a tuple of six Timings, slot 1 first (slot(n) takes the number the window and
tarvelctl use); listen_can0 and listen_can1 are the listen-mode flags.)")
      .def_property_readonly("slots",
                             [](const RepeaterConfig& config) {
                               // Builds a new tuple on each access. py::cast copies the timings,
                               // so nothing done to them in Python reaches back into the
                               // configuration.
                               py::tuple slots(kSlotCount);
                               for (std::size_t i = 0; i < config.slots.size(); ++i) {
                                 slots[i] = py::cast(config.slots[i]);
                               }
                               return slots;
                             })
      .def("slot", &SlotOf, "slot"_a, "The timing of slot 1 to 6.")
      .def_property_readonly("listen_can0",
                             [](const RepeaterConfig& config) { return config.listen_can0 != 0; })
      .def_property_readonly("listen_can1",
                             [](const RepeaterConfig& config) { return config.listen_can1 != 0; })
      .def(
          "__eq__", [](const RepeaterConfig& a, const RepeaterConfig& b) { return a == b; },
          "other"_a, py::is_operator())
      .def("__repr__", &ConfigRepr);

  // The C++ member after is called config in Python. left_alone and notes are converted to a new
  // Python list on each access, so appending to one does not change the result.
  py::class_<WriteConfigResult>(module, "WriteResult", "What write_config() did.")
      .def_readonly("written", &WriteConfigResult::written,
                    "A write was sent and the read-back holds it (False: nothing needed writing, "
                    "or a dry run).")
      .def_readonly("dry_run", &WriteConfigResult::dry_run)
      .def_readonly("acknowledged", &WriteConfigResult::acknowledged,
                    "The repeater acknowledged the write (a lost acknowledgement whose read-back "
                    "shows the write is still written).")
      .def_readonly("left_alone", &WriteConfigResult::left_alone,
                    "Slots that already ran the wanted rate and sample point, kept as they were.")
      .def_readonly("notes", &WriteConfigResult::notes)
      .def_readonly("before", &WriteConfigResult::before, "What the repeater held before.")
      .def_readonly("planned", &WriteConfigResult::planned, "What was, or would be, written.")
      .def_readonly("config", &WriteConfigResult::after, "What the repeater holds now.")
      .def_readonly("text", &WriteConfigResult::text)
      .def("__repr__", [](const WriteConfigResult& result) {
        // A dry run reads "<WriteResult written=False dry_run: Dry run: nothing written.>".
        return "<WriteResult written=" + std::string(result.written ? "True" : "False") +
               (result.dry_run ? " dry_run" : "") + ": " + result.text + ">";
      });

  py::class_<UpdateResult>(module, "UpdateResult", "What update() did.")
      .def_readonly("written", &UpdateResult::written, "The repeater took the whole image.")
      .def_readonly("dry_run", &UpdateResult::dry_run)
      .def_readonly("skipped", &UpdateResult::skipped,
                    "The repeater already ran the manifest's version: nothing was written.")
      .def_readonly("image_bytes", &UpdateResult::image_bytes)
      .def_readonly("crc", &UpdateResult::crc, "The image's CRC-16/MODBUS.")
      .def_readonly("acknowledged_bytes", &UpdateResult::acknowledged_bytes)
      .def_property_readonly("version_before",
                             [](const UpdateResult& result) -> py::object {
                               // Shows None when no version was read. The lambda names its return
                               // type because the two branches yield different types of Python
                               // object.
                               return result.version_before ? ToPython(*result.version_before)
                                                            : py::none();
                             })
      .def_property_readonly("version_after",
                             [](const UpdateResult& result) -> py::object {
                               return result.version_after ? ToPython(*result.version_after)
                                                           : py::none();
                             })
      .def_readonly("transfer_seconds", &UpdateResult::transfer_seconds)
      .def_readonly("total_seconds", &UpdateResult::total_seconds)
      .def_readonly("text", &UpdateResult::text)
      .def("__repr__",
           [](const UpdateResult& result) { return "<UpdateResult " + result.text + ">"; });

  // Methods that return C++ results rely on the classes registered above, while version and
  // counters go through ToPython to become named tuples. __enter__ returns the same Python object,
  // since pybind11 finds the wrapper it already has for that address.
  py::class_<Repeater>(module, "Repeater", R"(A repeater on a serial port.

Repeater(port) opens the port at 115200 8N1; port is what tarvelctl's -p takes: a device
(/dev/ttyUSB0, COM3) or a filter that names exactly one port (serial:A5XK3RJT, usb:0403:6001,
id:FT232R). Use it in a with block, which closes the port at its end, also on an exception.

Each call is one of tarvelctl's operations and raises a tarvel.Error subclass when it fails,
with tarvelctl's words. Calls release the GIL: threads can drive one repeater each at once.
Ctrl-C during a call ends the exchange within one receive window, closes the port and raises
KeyboardInterrupt.)")
      .def(py::init<const std::string&>(), "port"_a)
      .def_property_readonly("port", &Repeater::port, "The device opened.")
      .def_property_readonly("closed", &Repeater::closed,
                             "True once the port is closed: close(), the end of the with block, "
                             "or Ctrl-C during a call.")
      .def("close", &Repeater::Close, "Closes the port; closing a closed port does nothing.")
      .def(
          "__enter__", [](Repeater& repeater) -> Repeater& { return repeater; },
          py::return_value_policy::reference)
      .def(
          "__exit__",
          [](Repeater& repeater, const py::object&, const py::object&, const py::object&) {
            // Close waits for an exchange that another thread still runs, so the end of the with
            // block can take as long as that exchange.
            repeater.Close();
            // False tells Python not to swallow the exception that ended the block.
            return false;
          },
          "exc_type"_a, "exc_value"_a, "traceback"_a)
      .def(
          "version", [](Repeater& repeater) { return ToPython(repeater.Version()); },
          "The firmware version the repeater reports, as tarvel.Version (str(): \"1.3\").")
      .def(
          "counters", [](Repeater& repeater) { return ToPython(repeater.Counters()); },
          "The twelve status counters, as tarvel.Counters (unsigned, in the repeater's order).")
      .def("config", &Repeater::Config,
           "The six slots (rates and sample points computed from their codes) and the two listen "
           "flags.")
      .def(
          "write_config",
          [](Repeater& repeater, const py::dict& slots, const std::optional<std::string>& listen,
             bool dry_run, const std::optional<BusDescription>& bus, bool force) {
            std::vector<std::string> notes;
            // Built in full before the repeater is used, so a bad argument raises without any
            // exchange on the port.
            const WriteConfigRequest request =
                MakeWriteRequest(slots, listen, dry_run, bus, force, notes);
            WriteConfigResult result = repeater.WriteConfig(request);
            // Notes about the arguments go in front of those from the write, which keeps them in
            // the order they arose.
            result.notes.insert(result.notes.begin(), notes.begin(), notes.end());
            return result;
          },
          "slots"_a = py::dict(), "listen"_a = py::none(), "dry_run"_a = false,
          "bus"_a = py::none(), "force"_a = false,
          R"(Writes slots and the listen mode as tarvelctl's config set does, and reads them back.

slots maps slot numbers 1 to 6 to tarvelctl's text ("1M@75", "500k@87.5") or a Timing; with a
bus, "500k" alone takes the best codes for it, and a slot that does not suit is refused unless
force. listen is "can0", "can1" or "none" (None: as it is). What the repeater holds is read
first; a slot that already runs the wanted rate and sample point is left alone, and nothing is
written when nothing changes. dry_run reads and plans only. Bad arguments raise ValueError
before anything is sent; a write the read-back does not show raises a tarvel.Error.)")
      .def(
          "update",
          [](Repeater& repeater, const py::object& image, bool force, const py::object& progress,
             bool dry_run, const std::optional<std::string>& expect_version,
             const py::object& manifest, const py::object& trusted_key, bool allow_downgrade) {
            // Must live until Update returns, as the progress reporter inside refers to this
            // request's callback. It is destroyed with the GIL held, which releasing the callback
            // needs.
            const UpdateRequest request =
                MakeUpdateRequest(image, force, dry_run, expect_version, progress, manifest,
                                  trusted_key, allow_downgrade);
            return repeater.Update(request);
          },
          "image"_a = py::none(), "force"_a = false, "progress"_a = py::none(), "dry_run"_a = false,
          "expect_version"_a = py::none(), "manifest"_a = py::none(), "trusted_key"_a = py::none(),
          "allow_downgrade"_a = false,
          R"(Writes a firmware image as tarvelctl's update does: the carried image (v1.3) unless
image is given (bytes, or a path). The image is checked first (size; a file that looks like a
picture, an archive, a hex file ... is refused unless force) and raises tarvel.ImageError, also
a ValueError. progress(acknowledged_bytes, image_bytes) is called in the caller's thread after
each block; an exception it raises stops the update and is raised. expect_version "1.4" checks
the version the repeater reports afterwards.

manifest (a path: the image manifest of `tarvelctl image manifest`) takes the image beside it
unless image is given, and refuses one whose size or SHA-256 differ (tarvel.ManifestError); a
repeater that already runs its version is skipped (result.skipped; force writes it again), one
that runs a newer version refused (tarvel.DowngradeError) unless allow_downgrade, and the
version after must be the manifest's (tarvel.VerifyError). trusted_key (a path to a minisign
public key) needs a good signature by it in IMAGE.minisig beside the image, naming the
manifest's version in its trusted comment ("version 1.4"), or tarvel.SignatureError. Every
refusal comes before anything is written.)")
      .def("__repr__", [](Repeater& repeater) {
        // closed() waits for the port's mutex, so printing a repeater that another thread is using
        // blocks until that call ends.
        return "<tarvel.Repeater " + repeater.port() + (repeater.closed() ? " closed>" : " open>");
      });

  module.def(
      "ports",
      [] {
        std::vector<SerialPortInfo> ports;
        {
          // Other Python threads can run while the system is searched. The block touches C++
          // values alone; the Python list is made after it, with the GIL held again.
          const py::gil_scoped_release release;
          ports = ListSerialPorts();
        }
        py::list list;
        for (const SerialPortInfo& port : ports) {
          list.append(ToPython(port));
        }
        return list;
      },
      "The system's serial ports, as `tarvelctl ports` lists them, with their USB identity.");
  module.def(
      "carried_image",
      [] {
        const std::span<const std::uint8_t> image = FirmwareImage();
        // py::bytes copies the data, so the object Python gets is independent of the module's own
        // image. The cast is there because py::bytes takes char pointers; the length is passed, so
        // zero bytes in the image do not cut it short.
        return py::bytes(reinterpret_cast<const char*>(image.data()), image.size());
      },
      "The firmware image this module carries (the one update() writes without image).");
}

}  // namespace tarvel::python
