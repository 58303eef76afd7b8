/*
 * Log and error texts kept as inline constexpr arrays, so including them in several translation
 * units still yields one definition of each. Each text ends in its own newline, which a caller
 * must not add again. A text with a conversion needs exactly one matching argument; the others
 * hold no percent sign and can be printed without arguments.
 */
#pragma once
// Message texts of the ink consumption client and the output stage's dot counting. Texts with
// conversions are printf formats.

namespace msg {

// Ink consumption client.
inline constexpr char kInkNew[] = "new fail(Ink consumption calculation module)\n";
// The %s here and in the next two texts takes a null-terminated string. Passing a null pointer for
// it is undefined in printf, so a missing path needs a text without a conversion.
inline constexpr char kInkModulePathWrong[] = "Ink consumption calculation module path wrong [%s]\n";
inline constexpr char kInkModuleWrong[] = "Ink consumption calculation module wrong [%s]\n";
inline constexpr char kInkResourceWrong[] = "Ink consumption calculation resoource path wrong [%s]\n";
inline constexpr char kInkInitialize[] = "Ink consumption calculation module initialize error\n";
inline constexpr char kInkStartJob[] = "Ink consumption calculation start job error\n";
inline constexpr char kInkStartPage[] = "Ink consumption calculation start page error\n";
inline constexpr char kInkEndPage[] = "Ink consumption calculation end page error\n";
inline constexpr char kInkEndJob[] = "Ink consumption calculation end job error\n";
inline constexpr char kInkStartRepeat[] = "Ink consumption calculation start repeat error\n";
inline constexpr char kInkEndRepeat[] = "Ink consumption calculation end repeat error\n";
// The %d reads an int from the argument list, so an id of a wider type has to be cast before the
// call; the same holds for the get text below.
inline constexpr char kInkSet[] = "Ink consumption calculation set error (id=%d)\n";
inline constexpr char kInkGet[] = "Ink consumption calculation get error (id=%d)\n";
inline constexpr char kInkSetCount[] = "Ink consumption calculation set count error\n";
inline constexpr char kInkTerminate[] = "Ink consumption calculation terminate error\n";
// Has no conversion, so it can be printed when there is no path string to show.
inline constexpr char kInkResourcePathNull[] = "Ink consumption calculation resoource path is NULL\n";
inline constexpr char kInkMemory[] = "Ink consumption calculation memory error\n";

// Dot counting and the page's ink amount.
inline constexpr char kDotCountBits[] = "dotcount initialize error(not support bit_per_color)\n";
inline constexpr char kDotCountInit[] = "dotcount initialize error\n";
inline constexpr char kDotCountAdjust[] = "dotcount ajust param error\n";
inline constexpr char kInkAmountPointer[] = "KXIDS32_J_INKAMOUNT_DATA pointer error.\n";
// The size is printed with %d, so a size_t value has to be cast to int first.
inline constexpr char kInkAmountSize[] = "KXIDS32_J_INKAMOUNT_DATA data size error(%d).\n";
inline constexpr char kBitPerColorPointer[] = "IDS32_H_PRT_BIT_P_COLOR pointer error.\n";
inline constexpr char kBitPerPixel[] = "Not suppoer bit_per_pixel(%d).\n";
inline constexpr char kOutInksetPointer[] = "IDS32_H_OUT_INKSET_ALL pointer error.\n";
inline constexpr char kDotCountPointer[] = "IDU08_J_DOT_COUNT_VALUE pointer error.\n";
inline constexpr char kDotCountMemory[] = "dot count memory allocation error.\n";
inline constexpr char kDropletPointer[] = "IDS32_PRT_INK_DROPLET_SIZE pointer error.\n";
inline constexpr char kDropletCount[] = "droplet_size_num error (%d).\n";

} // namespace msg
