// STUB: replaced by the board assembly.
#include "Board/Board.h"

namespace vb {

struct Board::Parts {
  Machine machine;
};

Board::Board(const BoardConfig &, const BoardOptions &) : parts_(std::make_unique<Parts>()) {}
Board::~Board() = default;
Machine &Board::machine() {
  return parts_->machine;
}
Trace &Board::trace() {
  return parts_->machine.trace();
}
I2cBus &Board::i2cBus(int) {
  throw 0;
}
bool Board::halted() const {
  return parts_->machine.halted();
}
Status Board::Boot() {
  return 0;
}
CommandResult Board::EcCommand(uint32_t, const std::optional<std::vector<uint8_t>> &,
                               const std::optional<std::vector<uint8_t>> &) {
  return {};
}
CommandResult Board::BlockWrite(uint32_t, const std::vector<uint8_t> &) {
  return {};
}
void Board::ExitBootServices(const std::function<void()> &) {}
void Board::ScriptEc(const std::vector<EcAnswer> &) {}
void Board::InjectI2cFault(const I2cFault &) {}
void Board::MutexTakenByOtherDomain(uint8_t, uint8_t, std::optional<Nanos>) {}
bool Board::InstallPlatformProtocol(const std::string &) {
  return false;
}
void Board::AfterStep() {}
void Board::End() {}

} // namespace vb
