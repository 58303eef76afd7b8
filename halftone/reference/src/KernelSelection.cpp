#include "halftone_reference/KernelSelection.h"

namespace halftone::reference {
namespace {

bool IsMonoSeparation(int32_t separationKind) {
  return separationKind == 4 || separationKind == 6;
}

std::optional<int32_t> FirstUsedKind(const AmountTable& table) {
  for (int32_t kind = 0; kind < 3 && kind < table.kinds; ++kind) {
    for (int32_t level = 0; level < table.levels; ++level) {
      if (table.amounts[level * table.kinds + kind] != 0) {
        return kind;
      }
    }
  }
  return std::nullopt;
}

std::optional<ShapeSet> ShapesOf(int32_t ratioCode, int32_t htType) {
  switch (ratioCode) {
  case 1:
    return htType == 6 ? ShapeSet::kEqualType6 : ShapeSet::kEqualOther;
  case 2:
    return ShapeSet::kWide2;
  case 3:
    return ShapeSet::kWide4;
  case 4:
    return ShapeSet::kTall2;
  default:
    return std::nullopt;
  }
}

} // namespace

std::optional<ScreenVariant> SelectScreenKernel(int32_t separationKind, int32_t levelSampleSize, int32_t bitPerColor) {
  if (levelSampleSize != 1 && levelSampleSize != 2) {
    return std::nullopt;
  }
  ScreenVariant variant;
  if (bitPerColor == 1) {
    variant.outputBits = 1;
  } else if (bitPerColor == 2 || bitPerColor == 34) {
    variant.outputBits = 2;
  } else {
    return std::nullopt;
  }
  variant.levelBytes = levelSampleSize;
  variant.mono = IsMonoSeparation(separationKind);
  return variant;
}

int32_t ResolutionRatioCode(int32_t hResolution, int32_t vResolution) {
  const int32_t a = hResolution;
  const int32_t b = vResolution;
  if (a < 1 || b < 1) {
    return 0;
  }
  if (b < a) {
    if (a / b == 2) {
      return 2;
    }
    return a / b == 4 ? 3 : 0;
  }
  if (b / a == 1) {
    return 1;
  }
  return b / a == 2 ? 4 : 0;
}

std::optional<int32_t> DotClassOf(const AmountTable (&tables)[4]) {
  std::optional<int32_t> smallest;
  for (const AmountTable& table : tables) {
    const std::optional<int32_t> kind = FirstUsedKind(table);
    if (!kind) {
      return std::nullopt;
    }
    if (!smallest || *kind < *smallest) {
      smallest = kind;
    }
  }
  return smallest;
}

std::optional<DiffusionVariant> SelectDiffusionKernel(int32_t separationKind, int32_t bitPerColor, int32_t htType,
                                                      int32_t dotClass, int32_t ratioCode) {
  if (IsMonoSeparation(separationKind)) {
    return std::nullopt;
  }
  const std::optional<ShapeSet> shapes = ShapesOf(ratioCode, htType);
  if (!shapes) {
    return std::nullopt;
  }
  DiffusionVariant variant;
  variant.shapes = *shapes;
  if (bitPerColor == 1) {
    variant.outputBits = 1;
    variant.dotClass = 0;
    return variant;
  }
  if (bitPerColor == 2 && dotClass >= 0 && dotClass <= 2) {
    variant.outputBits = 2;
    variant.dotClass = dotClass;
    return variant;
  }
  return std::nullopt;
}

} // namespace halftone::reference
