#pragma once
// The algorithm the three printer families share. Every value is read from the dictionary at
// the moment it is used, so parameters set between calls take effect at the next call.
//
// n, the ink count, is the length of SVIDS32_SV_INK_LIST; per-ink lists and the rows of keys x
// inks tables hold their inks in that order. Lengths are in millimetres (inches x 127.0 / 5.0).
#include <cstdint>
#include <vector>

#include "Calculator.h"
#include "ParamDict.h"

namespace sorvel {

class C1Calculator : public Calculator {
public:
  explicit C1Calculator(ParamDict& dictionary) : dictionary_(&dictionary) {}

  void EndPage() override;
  void EndJob() override;
  void AddDotCount(int32_t num, const uint64_t* counts) override;

  // The three operations the families differ in; the repeat count calls the scan count, which
  // calls the image length, each through the virtual table.
  virtual double GetImageLengthMm() const = 0;
  virtual int32_t GetScanCount() const = 0;
  virtual int64_t GetOperationRepeatCount() const = 0;

  // Lookups.
  int32_t GetInkCount() const;
  // Position of the first element equal to value; when the list is absent or lacks the value,
  // 0 with defaultToFirst, else -1. length receives the list's length when the list is present.
  int32_t IndexOf(SvParamId list, int32_t value, bool defaultToFirst, int32_t* length = nullptr) const;
  int32_t GetPrintUnit() const;
  int32_t GetPrintUnitPosition() const;
  template <typename T>
  T SelectByPrintUnit(SvParamId table) const;
  int32_t GetVsdMode() const;
  double SelectByVsd(SvParamId table) const;
  template <typename T>
  std::vector<T> GetRow(SvParamId table, SvParamId keyList, int32_t key) const;
  bool IsBiDirection() const;
  int32_t GetSpecialPrintMode() const;
  double GetOperationInterval() const;
  double GetImageLengthYMm() const;
  double GetImageLengthXMm() const;
  double GetFeedLengthMm() const;
  double GetScanTime() const;
  int32_t GetScansPerInterval() const;

  // Ink parts of a page or a job, n values each.
  enum class OperationPart { Page, Run, JobA, JobB };
  std::vector<double> GetDotWeightRow(int32_t key) const;
  std::vector<double> GetOperationCountRow(SvParamId table, int32_t key) const;
  std::vector<double> GetInkFactors() const;
  std::vector<int32_t> GetInkOpMultipliers() const;
  std::vector<double> ComputeDotInk() const;
  std::vector<double> ComputeOperationInk(OperationPart part) const;

  const std::vector<double>& DotCounts() const { return dotCounts_; }

protected:
  const ParamDict& Dictionary() const { return *dictionary_; }

private:
  const std::vector<int32_t>* Ints(SvParamId id) const { return dictionary_->Get<int32_t>(id); }
  const std::vector<double>* Doubles(SvParamId id) const { return dictionary_->Get<double>(id); }
  bool RunOperationsPerPage() const;
  struct DotCorrection {
    double factor;
    bool sizeless; // a dot key without a size, logged each time it is used
  };
  std::vector<DotCorrection> DotCorrections(const std::vector<int32_t>& keys) const;
  double ImageLengthMm(SvParamId size, SvParamId resolution, const char* missingResolution) const;

  ParamDict* dictionary_;
  std::vector<double> dotCounts_;
  std::vector<std::vector<double>> pageTotals_;
};

} // namespace sorvel
