/*
 * Passes port operations to the owned back-end, screening out unusable buffers and clearing the
 * late-reply count on open and close.
 */
#include "link/serial_port.h"

#include <utility>

namespace tarvel {

SerialPort::SerialPort() : backend_(MakePlatformSerialBackend()) {}

SerialPort::SerialPort(std::unique_ptr<SerialBackend> backend) : backend_(std::move(backend)) {}

SerialPort::~SerialPort() {
  Close();
}

std::string ComPortDevicePath(int n) {
  return "\\\\.\\COM" + std::to_string(n);
}

Opened SerialPort::Open(int n) {
  return Open(ComPortDevicePath(n));
}

Opened SerialPort::Open(const std::string& device) {
  Close();
  late_replies_ = {};
  return backend_->Open(device);
}

SerialError SerialPort::LineLost() const {
  // The Windows back-end keeps its lost code through Close, so a closed port is masked here.
  return backend_->IsOpen() ? backend_->LineLost() : SerialError{};
}

void SerialPort::Close() {
  late_replies_ = {};
  if (backend_->IsOpen()) {
    backend_->Close();
  }
}

bool SerialPort::IsOpen() const {
  return backend_->IsOpen();
}

int SerialPort::Write(const std::uint8_t* bytes, int count) {
  // A count of -1 would become 4294967295 in the Windows back-end's DWORD cast.
  if (!backend_->IsOpen() || bytes == nullptr || count <= 0) {
    return 0;
  }
  return backend_->Write(bytes, count);
}

int SerialPort::ReadQueued(std::uint8_t* buffer, int room) {
  // With room 0, the Windows back-end would still store its held byte, past the buffer's end.
  if (!backend_->IsOpen() || buffer == nullptr || room <= 0) {
    return 0;
  }
  return backend_->ReadQueued(buffer, room);
}

std::uint32_t SerialPort::GetEventMask() {
  return backend_->GetEventMask();
}

bool SerialPort::WaitForInput(std::uint32_t timeout_ms) {
  // Closed ports are passed on too: returning early would make the receive loop spin.
  return backend_->WaitForInput(timeout_ms);
}

std::uint32_t SerialPort::NowMs() {
  return backend_->NowMs();
}

}  // namespace tarvel
