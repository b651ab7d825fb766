#pragma once

// The numbers by which report parameters name their lookups: the module's lookup manager picks
// a value by them, and its report data module turns a chosen value back into words by them.
namespace corvane::lookupconst {

inline constexpr int kProduct = 2;
inline constexpr int kStore = 5;
inline constexpr int kPatient = 10;
inline constexpr int kRepeat = 33;
inline constexpr int kScript = 34;

} // namespace corvane::lookupconst
