#pragma once
// Message texts of bandpipe64 that its failures leave for TROV_GetErrDetails and the error log.
// Texts with conversions are printf formats.

namespace msg {

// Parameter store initialisation.
inline constexpr char kInitSetupTable[] = "Initialize Parameter Error! : SetupParamIDTable() failed.\n";
inline constexpr char kInitEnumParamIdInfo[] = "Initialize Parameter Error! : EnumParamIDInfo() failed.\n";
inline constexpr char kInitSetPath[] = "Initialize Parameter Error! : SetValue(id=%Xh, path=%s) failed. id \n";
inline constexpr char kInitSetInteger[] = "Initialize Parameter Error! : SetValue(id=%Xh, value=%d) failed. id \n";
inline constexpr char kDeclareNotFound[] =
    "Initialize ParameterID Error! : Not found parameter id information in PMI resource. (id = %d) \n";
inline constexpr char kDeclareDefault[] = "Initialize ParameterID Error! : Set default value(id = %s) failed.\n";
inline constexpr char kDeclareValue[] = "Initialize ParameterID Error! : Set value(id = %s) failed.\n";

// Print-mode selection.
inline constexpr char kModeOverrideDefault[] =
    "Initialize Custom Parameter Error! : Set default value(id = %s) failed.\n";
inline constexpr char kModeOverrideValue[] = "Initialize Custom Parameter Error! : Set value(id = %s) failed. \n";
inline constexpr char kModeEnumValues[] = "PMI Error! : EnumPmInfoValue() failed.\n";
inline constexpr char kModeValue[] = "PMI Error! : Set value(id = %s) failed.\n";
inline constexpr char kModeValueById[] = "PMI Error! : Set value(id = %Xh) failed.\n";
inline constexpr char kModeDefault[] = "PMI Error! : Set default value(id = %s) failed.\n";
inline constexpr char kModeDefaultById[] = "PMI Error! : Set default value(id = %Xh) failed.\n";

// Media-profile check (the calibration check has its own texts).
inline constexpr char kMediaProfileIllegal[] = "CALIB:Media Profile is illegal data.!\n";
inline constexpr char kMediaProfileColorSpace[] = "CALIB:Media Profile is illegal data(color spase).!\n";

} // namespace msg

namespace msg {

// Command resource loading, as the creating output stage reports it.
inline constexpr char kCommandResourcePathNull[] = "Command Resource path = KX_NULL\n";
inline constexpr char kCommandResourceNewFailed[] = "new fail(CommandResource)\n";
inline constexpr char kCommandResourcePathWrong[] = "Command resource path wrong [%s]\n";
inline constexpr char kCommandResourceFileWrong[] = "Command resource file wrong [%s]\n";

} // namespace msg
