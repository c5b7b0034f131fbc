#include "platform/pc98/board_slot.h"

#include "platform/pc98/hpf_board.h"
#include "platform/pc98/shazou_board.h"
#include "platform/pc98/spf_board.h"

namespace pc98 {

BoardSlot::BoardSlot(BoardChoice choice, uint8_t hpf_d3)
    : deciding_(choice == BoardChoice::Auto), hpf_d3_(hpf_d3) {
  fill(choice);
}

void BoardSlot::fill(BoardChoice choice) {
  switch (choice) {
    case BoardChoice::Hpf: board_ = std::make_unique<HpfBoard>(hpf_d3_); break;
    case BoardChoice::Spf: board_ = std::make_unique<SpfBoard>(); break;
    case BoardChoice::Shazou: board_ = std::make_unique<ShazouBoard>(); break;
    default: return;
  }
  deciding_ = false;
}

uint8_t BoardSlot::in(uint16_t port) {
  if (deciding_ && port == 0xD3) fill(BoardChoice::Hpf);
  return board_ ? board_->in(port) : 0xFF;
}

void BoardSlot::out(uint16_t port, uint8_t value) {
  if (deciding_) {
    if (port == 0xEE) fill(BoardChoice::Hpf);
    else if (port == 0xD0 || port == 0xD2 || port == 0xDE) fill(BoardChoice::Spf);
  }
  if (board_) board_->out(port, value);
}

bool BoardSlot::in_word(uint16_t port, uint16_t& value) {
  if (deciding_ && port == 0xD2) fill(BoardChoice::Shazou);
  if (!board_) return false;  // two byte reads of the empty slot: FFFFh
  return board_->in_word(port, value);
}

bool BoardSlot::out_word(uint16_t port, uint16_t value) {
  if (deciding_ && port == 0xD2) fill(BoardChoice::Shazou);
  if (!board_) return true;
  return board_->out_word(port, value);
}

}  // namespace pc98
