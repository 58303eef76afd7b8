#pragma once
// Message texts of the job controllers and the halftone stages. Texts with conversions are printf
// formats.

namespace msg {

// Job controller.
inline constexpr char kPageBaseInfoNull[] = "BaseInfo = KX_NULL\n";
inline constexpr char kPageConvInfoNull[] = "ConvInfo = KX_NULL\n";
inline constexpr char kPageImageInfoNull[] = "ImageInfo = KX_NULL\n";
inline constexpr char kImageInfoNumZero[] = "ImageInfo num = 0\n";
inline constexpr char kConvInfoNumZero[] = "ConvInfo num = 0\n";
inline constexpr char kHtResolutionX[] = "ht_prt_resolution_x [0 >= %d]\n";
inline constexpr char kHtResolutionY[] = "ht_prt_resolution_y [0 >= %d]\n";
inline constexpr char kDumpOpen[] = "Fail [Debug] file open()\n";
inline constexpr char kDumpTerminate[] = "Fail [Debug] file terminate()\n";
inline constexpr char kOutputStageNew[] = "new fail(Output Stage)\n";
inline constexpr char kControllerNotBuilt[] = "spool type %d with %s is not supported\n";

// Halftone stage base.
inline constexpr char kHtModulePathNull[] = "HalftoneModule path = KX_NULL\n";
inline constexpr char kHtModuleNew[] = "new fail(Halftone Module)\n";
inline constexpr char kHtModulePathWrong[] = "Halftone module path wrong [%s]\n";
inline constexpr char kHtModuleWrong[] = "Halftone module wrong [%s]\n";
inline constexpr char kHtResourcePathNull[] = "Halftone resource path = KX_NULL\n";
inline constexpr char kHtResourceWrong[] = "Halftone resource file or path wrong [%s]\n";
inline constexpr char kInksetAllWrong[] = "PrintModeIndex resource file(KXIDS32_PRT_INKSET_ALL) is wrong. \n";
inline constexpr char kHtOutInksetWrong[] = "PrintModeIndex resource file(KXIDS32_H_OUT_INKSET_ALL) is wrong. \n";

// Normal halftone stage.
inline constexpr char kOutputBufSize[] = "fail GetBufferSize() m_OutputBufSize[%d]\n";
inline constexpr char kGroupBufferNew[] = "new fail(nozzle split ht buf)\n";
inline constexpr char kConvBufSize[] = "fail GetBufferSize()\n";
inline constexpr char kConvBufferNew[] = "new fail(Alloc Halftone Buffer)\n";
inline constexpr char kHalftoneProcess[] = "Halftone process error\n";
inline constexpr char kThreadNumZero[] = " Thread num <= 0\n";
inline constexpr char kOutputInkNumZero[] = "Internal Error: output ink num = 0\n";
inline constexpr char kInkOrder[] = "Can't get ink order\n";
inline constexpr char kProcessLineZero[] = "Halftone process line = 0\n";
inline constexpr char kPlanesOutside[] = "Halftone output planes outside their buffers (conversion %d)\n";

} // namespace msg
