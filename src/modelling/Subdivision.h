// "do triang." and "do displ.".
#pragma once
#include <cstdint>

namespace quorvane {

extern uint32_t TexKeyColour;    // 0x00FFFFFF at start ("set t. col")
extern int32_t DisplaceFactor;   // 5800 at start ("dsp factor")

// Splits every face with a corner inside SubdivisionArea into four; nothing
// when a count exceeds 16000.
void SubdivideMesh();
// Moves every vertex along its normal by the texture's brightness.
void DisplaceMesh();

}  // namespace quorvane
