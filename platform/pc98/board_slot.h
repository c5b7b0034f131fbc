// The slot the full-colour board sits in, ports D0h-DFh and EEh. Which
// board it holds is PC98_BOARD; "auto" (the default) fills the slot at the
// first access that tells the boards apart, as each board program begins:
// a read of D3h or a write of EEh is HPF, a byte write to D0h, D2h or DEh
// is SPF, a word access to D2h is "写像". Until then the slot's own ports
// watch for that access; once filled, the board's ports take their place
// on the bus. An empty slot reads FFh.
#pragma once

#include <memory>

#include "platform/pc98/board.h"
#include "platform/pc98/bus.h"
#include "platform/pc98/settings.h"

namespace pc98 {

class BoardSlot {
 public:
  // Fills the slot, or (auto) installs the ports that wait to decide.
  BoardSlot(Bus& bus, BoardChoice choice, uint8_t hpf_d3);

  // The board in the slot, or null.
  Board* board() const { return board_.get(); }

 private:
  static const PortRow<BoardSlot> deciding_ports[];

  uint8_t read_deciding(uint16_t port);
  void write_deciding(uint16_t port, uint8_t value);
  uint16_t read_word_deciding(uint16_t port);
  void write_word_deciding(uint16_t port, uint16_t value);
  void drop_word(uint16_t, uint16_t) {}
  void fill(BoardChoice choice);

  Bus& bus_;
  uint8_t hpf_d3_;
  std::unique_ptr<Board> board_;
};

}  // namespace pc98
