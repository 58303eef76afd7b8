#pragma once
// Message texts of the stacked halftone stage (printf formats where they take values).

namespace msg {

inline constexpr char kStackedInputAlloc[] = "StartPage: input memory alloc error\n";
inline constexpr char kStackedIntentAlloc[] = "StartPage: intent memory alloc error\n";
inline constexpr char kStackedCccAlloc[] = "StartPage: CCC memory alloc error\n";
inline constexpr char kStackedGetFunc[] = "HT Getfunc wrong\n";
inline constexpr char kStackCountSlots[] = "stack count %d with %d base instances exceeds the %d instance slots\n";

} // namespace msg
