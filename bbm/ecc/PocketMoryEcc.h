// The 7-byte code of the PocketMory file system's spare areas: a register of seven bytes s0-s6
// that every data byte d runs through as T = enc_mult(s0 ^ d), s0..s4 = s1..s5 ^ T0..T4,
// s5 = (s6 & 0xF8) ^ T5, s6 = T6; the code is the register after the last byte.
#pragma once

#include "platform/Types.h"

constexpr u32 POCKETMORY_ECC_BYTES = 7;

// T = the XOR of the code's table rows for the set bits of x.
void enc_mult(u8 x, u8 out[POCKETMORY_ECC_BYTES]);
// The code of `length` bytes at `data`, from a register of zeros.
void enc_reg(u32 length, const u8* data, u8 ecc[POCKETMORY_ECC_BYTES]);
