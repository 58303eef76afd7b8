/*
 * Holds the failure texts of the output stages as inline constants, so every including source
 * shares one definition. OutputStageBase::Report expands them into its message buffer and passes
 * the result to the log, so a text with a conversion needs a matching argument at the call.
 */
#pragma once
// Message texts of the output stages. Texts with conversions are printf formats.

namespace msg {

// Framing.
inline constexpr char kCommandPathNull[] = "Command Resource path = KX_NULL\n";
inline constexpr char kCommandResourceNew[] = "new fail(CommandResource)\n";
// Reported by StartJobCommands without failing it: the job start goes on when the ring cannot be
// started.
inline constexpr char kRingThread[] = "Callback thread creatre error\n";
// The number is the page mode, not the group that was refused; the same holds for the next text.
inline constexpr char kPageCommand[] = "Unknown in page command send [%d]\n";
inline constexpr char kCutPaperCommand[] = "Unknown in cut paper or colorbase mode [%d]\n";
inline constexpr char kFirstLayerCommand[] = "1st layer command send error\n";
inline constexpr char kInternalParameters[] = "EndPage: Internal parameter setting error\n";

// Microweave stage.
inline constexpr char kMwModulePathNull[] = "MicroweaveModule path = KX_NULL\n";
inline constexpr char kMwModuleNew[] = "new fail(Microweave Module)\n";
inline constexpr char kMwModulePathWrong[] = "Microweave module path wrong [%s]\n";
inline constexpr char kMwModuleWrong[] = "Microweave module wrong [%s]\n";
inline constexpr char kMwResourceWrong[] = "Microweave resource file or path wrong [%s]\n";
inline constexpr char kPrinterResolution[] = "IDS32_PRT_RES_X or IDS32_PRT_RES_Y Error!\n";
inline constexpr char kMwInitialize[] = "Microweave Initialize fail\n";
inline constexpr char kMwExecute[] = "Microweave Execute fail\n";
inline constexpr char kMwTerminate[] = "Microweave Terminate fail\n";

} // namespace msg
