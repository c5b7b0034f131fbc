// The slot the full-colour board sits in, ports D0h-DFh and EEh. Which
// board it holds is PC98_BOARD; "auto" (the default) fills the slot at the
// first access that tells the boards apart, as each board program begins:
// a read of D3h or a write of EEh is HPF, a byte write to D0h, D2h or DEh
// is SPF, a word access to D2h is "写像". An empty slot reads FFh.
#pragma once

#include <memory>

#include "platform/pc98/board.h"
#include "platform/pc98/settings.h"

namespace pc98 {

class BoardSlot : public PortDevice {
 public:
  BoardSlot(BoardChoice choice, uint8_t hpf_d3);

  uint8_t in(uint16_t port) override;
  void out(uint16_t port, uint8_t value) override;
  bool in_word(uint16_t port, uint16_t& value) override;
  bool out_word(uint16_t port, uint16_t value) override;

  // The board in the slot, or null.
  Board* board() const { return board_.get(); }

 private:
  void fill(BoardChoice choice);

  bool deciding_;
  uint8_t hpf_d3_;
  std::unique_ptr<Board> board_;
};

}  // namespace pc98
