#pragma once
// Where the LZMA coder's probabilities lie in the decoder's table, shared by its two
// translation units (the symbol loop is compiled on its own, for speed).
#include <stdint.h>

namespace lzma_layout {

enum : uint32_t {
  States = 12,
  PosStatesMax = 16,
  // Bit models, each a 16-bit probability of a 0 in units of 1/2048.
  IsMatch = 0,                                   // [state][posState]
  IsRep = IsMatch + States * PosStatesMax,       // [state]
  IsRepG0 = IsRep + States,                      // [state]
  IsRepG1 = IsRepG0 + States,                    // [state]
  IsRepG2 = IsRepG1 + States,                    // [state]
  IsRep0Long = IsRepG2 + States,                 // [state][posState]
  PosSlot = IsRep0Long + States * PosStatesMax,  // [length state][64]: 6-bit trees
  SpecPos = PosSlot + 4 * 64,                    // reverse trees of distance slots 4-13
  Align = SpecPos + 115,                         // the 4-bit reverse tree of long distances
  LenCoder = Align + 16,                         // match lengths
  RepLenCoder = LenCoder + 514,                  // repeated-match lengths
  Literal = RepLenCoder + 514,                   // 0x300 per literal context
  // Inside a length coder: the two choice bits, 3-bit trees per posState for lengths 0-7
  // and 8-15, an 8-bit tree for 16-271.
  LenChoice = 0,
  LenChoice2 = 1,
  LenLow = 2,
  LenMid = LenLow + PosStatesMax * 8,
  LenHigh = LenMid + PosStatesMax * 8,
  ProbabilityInit = 1024,  // one half
};

}  // namespace lzma_layout
