#include "platform/pc98/board_slot.h"

#include <iterator>

#include "platform/pc98/hpf_board.h"
#include "platform/pc98/shazou_board.h"
#include "platform/pc98/spf_board.h"

namespace pc98 {

// While the slot decides. A word write that tells nothing is dropped whole,
// as the empty slot drops it; a word read is two byte reads.
constexpr PortRow<BoardSlot> BoardSlot::deciding_ports[] = {
    {0xD0, 0xD1, &BoardSlot::read_deciding, &BoardSlot::write_deciding, nullptr,
     &BoardSlot::drop_word},  // D0h written: SPF
    {0xD2, 0xD2, &BoardSlot::read_deciding, &BoardSlot::write_deciding,
     &BoardSlot::read_word_deciding, &BoardSlot::write_word_deciding},  // byte: SPF; word: 写像
    {0xD3, 0xDF, &BoardSlot::read_deciding, &BoardSlot::write_deciding, nullptr,
     &BoardSlot::drop_word},  // D3h read: HPF; DEh written: SPF
    {0xEE, 0xEE, &BoardSlot::read_deciding, &BoardSlot::write_deciding, nullptr,
     &BoardSlot::drop_word},  // written: HPF
};

BoardSlot::BoardSlot(Bus& bus, BoardChoice choice, uint8_t hpf_d3) : bus_(bus), hpf_d3_(hpf_d3) {
  if (choice == BoardChoice::Auto)
    bus_.install<deciding_ports, std::size(deciding_ports)>(*this);
  else
    fill(choice);
}

void BoardSlot::fill(BoardChoice choice) {
  switch (choice) {
    case BoardChoice::Hpf: board_ = std::make_unique<HpfBoard>(hpf_d3_); break;
    case BoardChoice::Spf: board_ = std::make_unique<SpfBoard>(); break;
    case BoardChoice::Shazou: board_ = std::make_unique<ShazouBoard>(); break;
    default: return;
  }
  bus_.remove(0xD0, 0xDF);
  bus_.remove(0xEE, 0xEE);
  board_->install(bus_);
}

// Each deciding handler that fills the slot passes the access on to the
// board now in its place.
uint8_t BoardSlot::read_deciding(uint16_t port) {
  constexpr uint8_t empty_slot = 0xFF;
  if (port != 0xD3) return empty_slot;
  fill(BoardChoice::Hpf);
  return bus_.read(port);
}

void BoardSlot::write_deciding(uint16_t port, uint8_t value) {
  if (port == 0xEE)
    fill(BoardChoice::Hpf);
  else if (port == 0xD0 || port == 0xD2 || port == 0xDE)
    fill(BoardChoice::Spf);
  else
    return;
  bus_.write(port, value);
}

uint16_t BoardSlot::read_word_deciding(uint16_t port) {
  fill(BoardChoice::Shazou);
  return bus_.read_word(port);
}

void BoardSlot::write_word_deciding(uint16_t port, uint16_t value) {
  fill(BoardChoice::Shazou);
  bus_.write_word(port, value);
}

}  // namespace pc98
