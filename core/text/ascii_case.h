#pragma once
// Texts compared without the case of their letters, A to Z only: paths, key names, the
// archive's macros and the command line's switches compare alike in every program and
// under every code page.
#include <stdint.h>

inline char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? char(c - ('a' - 'A')) : c; }

// `a` and `b` are the same but for the case of A to Z over their first `n` characters,
// or up to their ends where both end sooner (a text that ends alone differs at its NUL).
bool SameLetters(const char* a, const char* b, uint32_t n);

// `a` and `b` are the same texts but for the case of A to Z.
inline bool SameText(const char* a, const char* b) { return SameLetters(a, b, 0xFFFFFFFFu); }
