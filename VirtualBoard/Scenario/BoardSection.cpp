// SPDX-License-Identifier: BSD-2-Clause-Patent
// The `board` object: how the virtual board is set up before power-on.
#include "Core/Hex.h"
#include "Devices/EcCommands.h"
#include "Scenario/ScenarioParsing.h"

#include <algorithm>

namespace vb {

namespace {

// Turns the scenario's `board` object into a BoardConfig, checking each field's shape and range
// and failing through JsonField at the path of the bad value. Fields left out keep BoardConfig's
// defaults. Helpers build the I2C master device paths, the UART and controller presets, the EC
// answers and the dispatch volumes. A device path comes either as raw hex, checked against its
// first node's own length, or as fields that patch a vendor node and can shorten it. Dispatch is
// parsed last, because the driver names it must cover depend on the fields before it.
constexpr size_t kVendorNodeLength = 29; // header, GUID, 9 bytes of vendor data
// The last byte of the 29-byte node, index 28.
constexpr size_t kControllerOffset = 28;

// A device-path node written as fields: the vendor hardware node with
// another type, subtype, length or controller. A node too short to hold the
// controller byte is followed, past the end node, by memory whose byte 28
// holds the controller number, so that a reader looking past the node is
// caught matching it.
std::vector<uint8_t> StructuredDevicePath(const JsonField &node) {
  // Each field left out takes the regular node's value: type 1, subtype 4, length 29, controller
  // 6.
  node.RequireObject({"type", "subtype", "length", "controller"});
  const auto type = static_cast<uint8_t>(node.Has("type") ? node["type"].Unsigned(0, 0xFF) : 1);
  const auto subtype =
      static_cast<uint8_t>(node.Has("subtype") ? node["subtype"].Unsigned(0, 0xFF) : 4);
  // At least 4, the size of the node header itself.
  const size_t length = node.Has("length") ? node["length"].Unsigned(4, 0xFFFF) : 29;
  const auto controller =
      static_cast<uint8_t>(node.Has("controller") ? node["controller"].Unsigned(0, 0xFF) : 6);

  // Starts from the regular node for that controller, cut to 29 bytes, zero-padded when the
  // declared length is longer, then copied up to that length. Example: length 20 keeps bytes 0 to
  // 19 and drops the controller byte; length 40 adds 11 zero bytes.
  std::vector<uint8_t> vendor = VendorI2cDevicePath(controller);
  vendor.resize(kVendorNodeLength); // the node without its end node
  vendor.resize(std::max(length, kVendorNodeLength), 0);
  std::vector<uint8_t> path(vendor.begin(), vendor.begin() + static_cast<ptrdiff_t>(length));
  path[0] = type;
  path[1] = subtype;
  // Header bytes 2 and 3 carry the declared length, low byte first; 300 becomes 2C 01.
  path[2] = static_cast<uint8_t>(length & 0xFF);
  path[3] = static_cast<uint8_t>(length >> 8);
  // Appends the UEFI end-of-path node.
  path.insert(path.end(), {0x7F, 0xFF, 0x04, 0x00});
  // Only a length of 24 or less leaves the path at 28 bytes or under. Length 20 plus the end node
  // gives 24 bytes, which are zero-padded to 29 with byte 28 set to the controller.
  if (path.size() <= kControllerOffset) {
    path.resize(kControllerOffset + 1, 0);
    path[kControllerOffset] = controller;
  }
  return path;
}

std::optional<std::vector<uint8_t>> DevicePath(const JsonField &node) {
  // null gives a master with no device path, so none is installed on its handle.
  if (node.IsNull()) {
    return std::nullopt;
  }
  if (!node.value().is_object()) {
    node.Expected("null or an object with \"controller\", or \"hex\"");
  }
  if (node.Has("hex")) {
    node.RequireObject({"hex"});
    std::vector<uint8_t> path = node["hex"].Bytes();
    // The first node's own length says how many bytes a reader may look at.
    const size_t declared = path.size() >= 4 ? (path[2] | path[3] << 8) : 4;
    // A declared length below 4 still needs the 4 header bytes; bytes past the declared length are
    // kept.
    if (path.size() < std::max<size_t>(declared, 4)) {
      node["hex"].Fail("the first node needs " + std::to_string(std::max<size_t>(declared, 4)) +
                       " bytes (its header and its Length), got " + std::to_string(path.size()));
    }
    return path;
  }
  return StructuredDevicePath(node);
}

std::vector<I2cMasterConfig> I2cMasters(const JsonField &list) {
  list.RequireArray();
  std::vector<I2cMasterConfig> masters;
  for (size_t i = 0; i < list.Size(); i++) {
    const JsonField master = list[i];
    master.RequireObject({"device_path", "set_bus_frequency_status", "install_status"});
    I2cMasterConfig config;
    // A master without the key gets the regular path for controller 6; an explicit null gives
    // none.
    config.devicePath =
        master.Has("device_path") ? DevicePath(master["device_path"]) : VendorI2cDevicePath(6);
    // Statuses left out keep I2cMasterConfig's defaults.
    if (master.Has("set_bus_frequency_status")) {
      config.setBusFrequencyStatus = master["set_bus_frequency_status"].StatusValue();
    }
    if (master.Has("install_status")) {
      config.installStatus = master["install_status"].StatusValue();
    }
    masters.push_back(std::move(config));
  }
  return masters;
}

UartConfig Uart(const JsonField &uart) {
  // Two named presets; any other string fails the object check below.
  if (uart.value().is_string()) {
    if (uart.value() == "reset") {
      return UartConfig{};
    }
    if (uart.value() == "configured") {
      return UartConfig::Configured();
    }
  }
  if (!uart.value().is_object()) {
    uart.Expected("\"reset\", \"configured\" or an object with cr, lcr_h, ibrd, fbrd");
  }
  uart.RequireObject({"cr", "lcr_h", "ibrd", "fbrd"});
  UartConfig config;
  // Registers left out keep the values of the "reset" preset, UartConfig{}.
  auto reg = [&](const char *name, uint32_t &value) {
    if (uart.Has(name)) {
      value = static_cast<uint32_t>(uart[name].Unsigned(0, 0xFFFFFFFF));
    }
  };
  reg("cr", config.cr);
  reg("lcr_h", config.lcrH);
  reg("ibrd", config.ibrd);
  reg("fbrd", config.fbrd);
  return config;
}

I2cControllerConfig EcBusController(const JsonField &controller) {
  // Only the two preset names are accepted; there is no field-by-field form.
  if (controller.value() == "reset") {
    return I2cControllerConfig{};
  }
  if (controller.value() != "configured") {
    controller.Expected("\"reset\" or \"configured\"");
  }
  return I2cControllerConfig::Configured();
}

I2cRevision I2cIpRevision(const JsonField &revision) {
  // Anything but the two names fails.
  if (revision.value() == "r1p10") {
    return I2cRevision::R1p10;
  }
  if (revision.value() != "r1p14") {
    revision.Expected("\"r1p10\" or \"r1p14\"");
  }
  return I2cRevision::R1p14;
}

EcConfig Ec(const JsonField &ec) {
  ec.RequireObject({"gpio", "version", "answers", "stretch_us"});
  EcConfig config;
  if (ec.Has("gpio")) {
    // Member names are GPIO numbers up to 0xFF; each value is that GPIO's level byte.
    ec["gpio"].ForEachNumberedMember(0xFF, [&](uint64_t number, const JsonField &level) {
      config.gpio[static_cast<uint8_t>(number)] = static_cast<uint8_t>(level.Unsigned(0, 0xFF));
    });
  }
  if (ec.Has("version")) {
    const std::string version = ec["version"].String();
    // The limit counts bytes, so text with multibyte characters can be refused below 64
    // characters.
    if (version.size() > 64) {
      ec["version"].Expected("a text of at most 64 characters");
    }
    config.version = version;
  }
  if (ec.Has("answers")) {
    ec["answers"].ForEachNumberedMember(0xFFFF, [&](uint64_t number, const JsonField &answer) {
      const auto code = static_cast<uint16_t>(number);
      // An answer is allowed only for a known command with a nonzero answer length. The data is
      // capped at 1024 bytes, not matched to that length.
      const EcCommandInfo *info = FindEcCommand(code);
      if (info == nullptr || info->answerLength == 0) {
        answer.Fail("expected the code of a command that returns data");
      }
      const std::vector<uint8_t> data = answer.Bytes();
      if (data.size() > 1024) {
        answer.Expected("at most 1024 bytes");
      }
      config.answers[code] = data;
    });
  }
  if (ec.Has("stretch_us")) {
    // At most ten seconds, in microseconds.
    config.stretchUs = static_cast<uint32_t>(ec["stretch_us"].Unsigned(0, 10'000'000));
  }
  return config;
}

// The firmware volumes of `dispatch`, each a list of driver names or
// {"apriori": [...], "drivers": [...]}: together they name every driver of
// the board once.
std::vector<DispatchVolume> Dispatch(const JsonField &dispatch, const BoardConfig &config) {
  dispatch.RequireArray();
  // Valid names are the platform drivers this configuration produces, plus the driver image. With
  // only reset and one master, they are reset, i2c_masters[0] and the image.
  std::vector<std::string> drivers = PlatformDriverNames(config);
  drivers.push_back(kDriverImageName);
  std::string known;
  for (const std::string &name : drivers) {
    known += (known.empty() ? "" : ", ") + name;
  }
  std::vector<std::string> named;
  // `named` is shared by every list of every volume, so a driver can appear once across all
  // apriori and drivers lists.
  auto names = [&](const JsonField &list, std::vector<std::string> &into) {
    list.RequireArray();
    for (size_t i = 0; i < list.Size(); i++) {
      const std::string name = list[i].String();
      if (std::find(drivers.begin(), drivers.end(), name) == drivers.end()) {
        list[i].Expected("one of the board's drivers: " + known);
      }
      if (std::find(named.begin(), named.end(), name) != named.end()) {
        list[i].Fail(name + " has a place already");
      }
      named.push_back(name);
      into.push_back(name);
    }
  };
  std::vector<DispatchVolume> volumes;
  for (size_t i = 0; i < dispatch.Size(); i++) {
    const JsonField volume = dispatch[i];
    DispatchVolume volumeNames;
    // The object form separates an apriori list from the rest; either may be left out.
    if (volume.value().is_object()) {
      volume.RequireObject({"apriori", "drivers"});
      if (volume.Has("apriori")) {
        names(volume["apriori"], volumeNames.apriori);
      }
      if (volume.Has("drivers")) {
        names(volume["drivers"], volumeNames.drivers);
      }
    } else if (volume.value().is_array()) {
      names(volume, volumeNames.drivers);
    } else {
      volume.Expected("a list of driver names, or {\"apriori\": [...], \"drivers\": [...]}");
    }
    volumes.push_back(std::move(volumeNames));
  }
  std::string missing;
  // Every driver needs a place; because the image is always a driver, an empty dispatch array
  // always fails.
  for (const std::string &name : drivers) {
    if (std::find(named.begin(), named.end(), name) == named.end()) {
      missing += (missing.empty() ? "" : ", ") + name;
    }
  }
  if (!missing.empty()) {
    dispatch.Fail("every driver of the board needs its place; not named: " + missing);
  }
  return volumes;
}

} // namespace

BoardConfig ParseBoardSection(const JsonField &board) {
  board.RequireObject({"pcd_ec_bus_initialized", "clock_protocol", "reset_protocol",
                       "mmio_record_protocol", "platform_config", "i2c_masters", "uart",
                       "ec_bus_controller", "debug_property_mask", "pool", "create_event_status",
                       "ec", "ec_bus_mutex", "dispatch", "i2c_revision"});
  BoardConfig config;
  if (board.Has("pcd_ec_bus_initialized")) {
    const JsonField pcd = board["pcd_ec_bus_initialized"];
    // null removes the PCD protocol; a boolean keeps it with that value.
    config.pcdEcBusInitialized = pcd.IsNull() ? std::nullopt : std::optional<bool>(pcd.Bool());
  }
  if (board.Has("clock_protocol")) {
    config.clockProtocol = board["clock_protocol"].Bool();
  }
  if (board.Has("reset_protocol")) {
    config.resetProtocol = board["reset_protocol"].Bool();
  }
  if (board.Has("mmio_record_protocol")) {
    const JsonField record = board["mmio_record_protocol"];
    // The object form turns the immediate install off and sets K. A K of 0 still lists the driver,
    // and it installs at once when started.
    if (record.value().is_object()) {
      record.RequireObject({"install_after_records"});
      if (!record.Has("install_after_records")) {
        record.Expected("{\"install_after_records\": K}");
      }
      // Absent at power-on; the board installs it once K accesses went unrecorded.
      config.mmioRecordProtocol = false;
      config.mmioRecordInstallAfter =
          static_cast<uint32_t>(record["install_after_records"].Unsigned(0, 0xFFFFFFFF));
    } else if (record.value().is_boolean()) {
      config.mmioRecordProtocol = record.Bool();
    } else {
      record.Expected("true, false or {\"install_after_records\": K}");
    }
  }
  if (board.Has("platform_config")) {
    const JsonField platform = board["platform_config"];
    // null leaves the configuration protocol out, as omitting the key does.
    if (!platform.IsNull()) {
      platform.RequireObject({"ec_bus_frequency"});
      if (!platform.Has("ec_bus_frequency")) {
        platform.Expected("null or {\"ec_bus_frequency\": HZ}");
      }
      config.platformConfigEcBusFrequency =
          static_cast<uint32_t>(platform["ec_bus_frequency"].Unsigned(0, 0xFFFFFFFF));
    }
  }
  if (board.Has("i2c_masters")) {
    config.i2cMasters = I2cMasters(board["i2c_masters"]);
  }
  if (board.Has("uart")) {
    config.uart = Uart(board["uart"]);
  }
  if (board.Has("ec_bus_controller")) {
    config.ecBusController = EcBusController(board["ec_bus_controller"]);
  }
  if (board.Has("i2c_revision")) {
    config.i2cRevision = I2cIpRevision(board["i2c_revision"]);
  }
  if (board.Has("debug_property_mask")) {
    config.debugPropertyMask = static_cast<uint8_t>(board["debug_property_mask"].Unsigned(0, 0xFF));
  }
  if (board.Has("pool")) {
    const JsonField pool = board["pool"];
    pool.RequireObject({"fail"});
    if (pool.Has("fail")) {
      const JsonField fail = pool["fail"];
      fail.RequireArray();
      for (size_t i = 0; i < fail.Size(); i++) {
        // Each entry must be 1 or more.
        config.poolFail.push_back(fail[i].Unsigned(1, UINT32_MAX));
      }
    }
  }
  if (board.Has("create_event_status")) {
    config.createEventStatus = board["create_event_status"].StatusValue();
  }
  if (board.Has("ec")) {
    config.ec = Ec(board["ec"]);
  }
  if (board.Has("ec_bus_mutex")) {
    const JsonField mutex = board["ec_bus_mutex"];
    mutex.RequireObject({"id", "owner"});
    if (!mutex.Has("id") || !mutex.Has("owner")) {
      mutex.Expected("{\"id\": N, \"owner\": V}");
    }
    // Owner 0 with a real mutex is taken as given: a patched image can carry
    // it, and the driver has to cope.
    config.ecBusMutex = MutexConfig{static_cast<uint8_t>(mutex["id"].Unsigned(0, 0xFF)),
                                    static_cast<uint8_t>(mutex["owner"].Unsigned(0, 0xFF))};
  }
  // Last: it names the drivers that the fields above give the board.
  if (board.Has("dispatch")) {
    // Gets config with every earlier field applied, so a name such as mmio_record or
    // i2c_masters[1] is accepted only if the fields above create it.
    config.dispatch = Dispatch(board["dispatch"], config);
  }
  return config;
}

} // namespace vb
