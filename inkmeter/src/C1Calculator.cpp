/*
 * Turns dot counts into the amount of each ink a job uses, with the resource tables and caller
 * parameters read from the dictionary. AddDotCount gathers counts in dotCounts_, EndPage converts
 * them to a page total in pageTotals_ and clears them, and EndJob sums the pages, adds the job's
 * operations, divides by density and stores the result in the dictionary. Per-ink data is kept in
 * the order of SVIDS32_SV_INK_LIST; the caller's ink order matters only where counts come in and
 * amounts go out. Tables are looked up anew on each use, so a value set between calls takes effect
 * at the next one.
 */
#include "C1Calculator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "CheckedNumbers.h"
#include "Except.h"
#include "Logger.h"
#include "inkmeter/SvInterface.h"

namespace sorvel {

namespace {

// 127 / 5 is 25.4, which a double cannot hold exactly, while both parts are exact.
constexpr double kMmPerInchNumerator = 127.0;
constexpr double kMmPerInchDenominator = 5.0;
constexpr double kInkScale = 1000000000.0;
constexpr double kAmountScale = 100.0;
constexpr int32_t kCrsRateDefault = 100;
// Marks a key as an operation's rather than a dot size's, so DotCorrections leaves its row
// uncorrected.
constexpr int32_t kOperationKeyBit = 0x8000;

// rows x columns as a cell count; tables set by the caller can be of any length, so the product
// is checked rather than allowed to wrap (size_t is 32 bits in the 32-bit build).
size_t Cells(uint64_t rows, uint64_t columns) {
  // The test for 0 columns guards the division; such a table has 0 cells.
  if (columns != 0 && rows > std::numeric_limits<size_t>::max() / columns) throw std::length_error("table too large");
  return static_cast<size_t>(rows * columns);
}

// Mode 2 and size 3 give 0x203. The shift is done unsigned because shifting a negative int32 left
// is undefined before C++20.
int32_t DotKey(int32_t mode, int32_t size) { return static_cast<int32_t>(static_cast<uint32_t>(mode) << 8) | size; }

} // namespace

// The ink count is the column count of the per-ink tables, so nothing can be computed without the
// list and its absence throws.
int32_t C1Calculator::GetInkCount() const {
  const std::vector<int32_t>* inks = Ints(SVIDS32_SV_INK_LIST);
  if (inks == nullptr) throw InvalidResource(msg::kEmpty, SVIDS32_SV_INK_LIST);
  return static_cast<int32_t>(inks->size());
}

// Gives the first match. A missing value and an absent list both give 0 with defaultToFirst and -1
// without it, so only callers passing false can detect a miss. An absent list leaves *length
// untouched; callers must set it beforehand.
int32_t C1Calculator::IndexOf(SvParamId list, int32_t value, bool defaultToFirst, int32_t* length) const {
  const int32_t notFound = defaultToFirst ? 0 : -1;
  const std::vector<int32_t>* values = Ints(list);
  if (values == nullptr) return notFound;
  if (length != nullptr) *length = static_cast<int32_t>(values->size());
  auto it = std::find(values->begin(), values->end(), value);
  return it == values->end() ? notFound : static_cast<int32_t>(it - values->begin());
}

// Falls back to the first listed unit, or to -1 without a list, which GetPrintUnitPosition then
// turns into position 0. front() relies on a stored value having at least one element.
int32_t C1Calculator::GetPrintUnit() const {
  if (const std::vector<int32_t>* unit = Ints(SVIDS32_SV_PRINT_UNIT)) return unit->front();
  Logger::Global().Log(kLogWarn, msg::kNotSetWarning, SVIDS32_SV_PRINT_UNIT);
  return Dictionary().FirstOr<int32_t>(SVIDS32_SV_PRINT_UNIT_LIST, -1);
}

int32_t C1Calculator::GetPrintUnitPosition() const { return IndexOf(SVIDS32_SV_PRINT_UNIT_LIST, GetPrintUnit(), true); }

// Reads the entry at the print unit's position. An unknown unit counts as position 0, so a table
// with a single entry still serves it, while a known unit beyond the table's end throws.
template <typename T>
T C1Calculator::SelectByPrintUnit(SvParamId table) const {
  const int32_t position = GetPrintUnitPosition();
  const std::vector<T>* values = Dictionary().Get<T>(table);
  if (values == nullptr) throw InvalidResource(msg::kEmpty, table);
  if (values->size() <= static_cast<size_t>(position))
    throw InvalidResource(msg::kSizeMismatch2, table, SVIDS32_SV_PRINT_UNIT_LIST);
  return (*values)[static_cast<size_t>(position)];
}
// The template bodies are in this source file, so other translation units can link only to the
// types instantiated here.
template int32_t C1Calculator::SelectByPrintUnit<int32_t>(SvParamId) const;
template double C1Calculator::SelectByPrintUnit<double>(SvParamId) const;

// The per-unit table takes precedence over the caller's mode. The result is always an entry of
// SVIDS32_SV_VSD_LIST: with the list {1, 3}, mode 2 becomes 1 and a warning is logged.
int32_t C1Calculator::GetVsdMode() const {
  int32_t mode = 0;
  if (const std::vector<int32_t>* unitModes = Ints(SVIDS32_SV_UNIT_VSD))
    mode = unitModes->at(static_cast<size_t>(GetPrintUnitPosition()));
  else
    mode = Dictionary().FirstOr<int32_t>(SVIDS32_SV_PRINT_VSD, 0);
  const std::vector<int32_t>* modes = Ints(SVIDS32_SV_VSD_LIST);
  if (modes == nullptr) throw InvalidResource(msg::kEmpty, SVIDS32_SV_VSD_LIST);
  if (std::find(modes->begin(), modes->end(), mode) == modes->end()) {
    Logger::Global().Log(kLogWarn, msg::kInvalidRegardAs, SVIDS32_SV_PRINT_VSD, mode, modes->front());
    mode = modes->front();
  }
  return mode;
}

// GetVsdMode returns only listed modes, so the search finds its entry; a table shorter than the
// mode list fails in at().
double C1Calculator::SelectByVsd(SvParamId table) const {
  const std::vector<double>* values = Doubles(table);
  if (values == nullptr) throw InvalidResource(msg::kEmpty, table);
  return values->at(static_cast<size_t>(IndexOf(SVIDS32_SV_VSD_LIST, GetVsdMode(), true)));
}

// Copies the row of key from a table with one column per ink. With 4 inks and the key at position
// 2, it returns cells 8 to 11. A key not in the list gets the first row; an absent table or list
// gives an empty vector, which callers replace with zeros.
template <typename T>
std::vector<T> C1Calculator::GetRow(SvParamId table, SvParamId keyList, int32_t key) const {
  const std::vector<T>* values = Dictionary().Get<T>(table);
  const std::vector<int32_t>* inks = Ints(SVIDS32_SV_INK_LIST);
  if (values == nullptr || Ints(keyList) == nullptr || inks == nullptr) return {};
  const size_t n = inks->size();
  // IndexOf cannot give -1 here, so the cast to unsigned keeps the value.
  const size_t start = Cells(static_cast<uint64_t>(IndexOf(keyList, key, true)), n);
  // A table too short for the row is an index failure, like every other read past a list's end.
  if (values->size() < start || values->size() - start < n) throw std::out_of_range("row beyond the table");
  return std::vector<T>(values->begin() + static_cast<ptrdiff_t>(start),
                        values->begin() + static_cast<ptrdiff_t>(start + n));
}
template std::vector<int32_t> C1Calculator::GetRow<int32_t>(SvParamId, SvParamId, int32_t) const;
template std::vector<double> C1Calculator::GetRow<double>(SvParamId, SvParamId, int32_t) const;

bool C1Calculator::IsBiDirection() const { return Dictionary().FirstOr<int32_t>(SVIDS32_SV_PRINT_BI_DIRECTION, 0) == 1; }

int32_t C1Calculator::GetSpecialPrintMode() const {
  return Dictionary().FirstOr<int32_t>(SVIDS32_SV_SPECIAL_PRINT_MODE, 0);
}

double C1Calculator::GetOperationInterval() const { return Dictionary().FirstOr<double>(SVIDS32_SV_OP_INTERVAL, 0.0); }

// An absent or negative size counts as length 0 and is tested first, so the resolution is required
// only when there is a size. 3000 pixels at 300 dpi give 10 * 127 / 5 = 254 mm.
double C1Calculator::ImageLengthMm(SvParamId size, SvParamId resolution, const char* missingResolution) const {
  const std::vector<int32_t>* pixels = Ints(size);
  if (pixels == nullptr || pixels->front() < 0) {
    Logger::Global().Log(kLogWarn, msg::kNotSetWarning, size);
    return 0.0;
  }
  const int32_t dpi = Dictionary().FirstOr<int32_t>(resolution, 0);
  if (dpi <= 0) throw InvalidArgument(std::string(missingResolution));
  return static_cast<double>(pixels->front()) / static_cast<double>(dpi) * kMmPerInchNumerator /
         kMmPerInchDenominator;
}

double C1Calculator::GetImageLengthYMm() const {
  return ImageLengthMm(SVIDS32_SV_IMAGE_SIZE_Y, SVIDS32_SV_SOURCE_RESOLUTION_Y, msg::kSourceResolutionY);
}

double C1Calculator::GetImageLengthXMm() const {
  return ImageLengthMm(SVIDS32_SV_IMAGE_SIZE_X, SVIDS32_SV_SOURCE_RESOLUTION_X, msg::kSourceResolutionX);
}

// The alternative resolution table is used whenever it is present. Dots are held as a double, so
// the division keeps fractions: 450 dots at a resolution of 300 give 1.5 inches, or 38.1 mm.
double C1Calculator::GetFeedLengthMm() const {
  const double dots = SelectByPrintUnit<int32_t>(SVIDS32_SV_FEED_DOTS);
  const double resolution = Ints(SVIDS32_SV_FEED_RESOLUTION_ALT) != nullptr
                                ? SelectByPrintUnit<int32_t>(SVIDS32_SV_FEED_RESOLUTION_ALT)
                                : SelectByPrintUnit<int32_t>(SVIDS32_SV_FEED_RESOLUTION);
  return dots / resolution * kMmPerInchNumerator / kMmPerInchDenominator;
}

double C1Calculator::GetScanTime() const {
  const int32_t scanKey = SelectByPrintUnit<int32_t>(SVIDS32_SV_UNIT_SCAN_KEY);
  // The counts start at 0 because IndexOf does not write them for an absent list.
  int32_t keyCount = 0, rateCount = 0, modeCount = 0;
  const uint64_t a = static_cast<uint64_t>(IndexOf(SVIDS32_SV_SCAN_KEY_LIST, scanKey, true, &keyCount));
  const int32_t rate = Dictionary().FirstOr<int32_t>(SVIDS32_SV_CRS_RATE, kCrsRateDefault);
  const uint64_t b = static_cast<uint64_t>(IndexOf(SVIDS32_SV_CRS_RATE_LIST, rate, true, &rateCount));
  const uint64_t s = static_cast<uint64_t>(IndexOf(SVIDS32_SV_SPECIAL_MODE_LIST, GetSpecialPrintMode(), true, &modeCount));
  const std::vector<double>* table = Doubles(SVIDS32_SV_SCAN_TIME_TABLE);
  if (table == nullptr) throw InvalidResource(msg::kEmpty, SVIDS32_SV_SCAN_TIME_TABLE);
  const uint64_t A = static_cast<uint64_t>(keyCount), B = static_cast<uint64_t>(rateCount);
  // The table is laid out by mode, then key, then rate. With 2 modes, 3 keys and 2 rates it needs
  // 12 entries, and mode 1, key 2, rate 1 is entry (1 * 3 + 2) * 2 + 1 = 11.
  if (table->size() < static_cast<uint64_t>(modeCount) * B * A)
    throw InvalidResource(msg::kSizeMismatch4, SVIDS32_SV_SCAN_TIME_TABLE, SVIDS32_SV_SCAN_KEY_LIST,
                          SVIDS32_SV_CRS_RATE_LIST, SVIDS32_SV_SPECIAL_MODE_LIST);
  // Each index is below its list's length, so the position stays below the checked product
  // unless an axis list is absent; then it is an index failure.
  const uint64_t at = (s * A + a) * B + b;
  if (at >= table->size()) throw std::out_of_range("scan time beyond the table");
  return (*table)[static_cast<size_t>(at)];
}

// Extra time is kept in thousandths of the time unit of speed, hence the factor 1000 for the
// per-unit value, which replaces the sum of A and B. Both of those tables are still read first and
// must exist. With speed 1000, extra time 500, width 400, margin 100, interval 4 and inset 200,
// the scan length is 1000 and the result (4400 - 400) / 2000 + 1 = 3.
int32_t C1Calculator::GetScansPerInterval() const {
  const double extraB = SelectByVsd(SVIDS32_SV_SCAN_EXTRA_TIME_B);
  const double extraA = SelectByVsd(SVIDS32_SV_SCAN_EXTRA_TIME_A);
  double extraTime = extraA + extraB;
  if (Doubles(SVIDS32_SV_UNIT_SCAN_EXTRA_TIME) != nullptr)
    extraTime = SelectByPrintUnit<double>(SVIDS32_SV_UNIT_SCAN_EXTRA_TIME) * 1000.0;
  const double speed = SelectByVsd(SVIDS32_SV_SCAN_SPEED);
  const double width = GetImageLengthXMm();
  const double inset = Dictionary().FirstOr<double>(SVIDS32_SV_SCAN_INSET, 0.0);
  const double margin = Dictionary().FirstOr<double>(SVIDS32_SV_SCAN_MARGIN, 0.0);
  const double interval = GetOperationInterval();
  const double scanLength = extraTime / 1000.0 * speed + (width + margin);
  return CheckedInt32(((interval * speed + width) - 2.0 * inset) / (2.0 * scanLength) + 1.0);
}

std::vector<double> C1Calculator::GetDotWeightRow(int32_t key) const {
  std::vector<double> row = GetRow<double>(SVIDS32_SV_DOT_WEIGHT, SVIDS32_SV_DOT_KEY_LIST, key);
  // Without the weight table or key list each ink weighs 0, so callers can index the row up to the
  // ink count.
  if (row.empty()) row.assign(static_cast<size_t>(GetInkCount()), 0.0);
  return row;
}

// The row is found by the key's position in the operation list, not by the key's value. A missing
// table means no operations, not a failure.
std::vector<double> C1Calculator::GetOperationCountRow(SvParamId table, int32_t key) const {
  const std::vector<int32_t> counts = GetRow<int32_t>(table, SVIDS32_SV_OPERATION_LIST, key);
  if (counts.empty()) return std::vector<double>(static_cast<size_t>(GetInkCount()), 0.0);
  return std::vector<double>(counts.begin(), counts.end());
}

// A table from the dictionary is returned at its own length, which may differ from the ink count,
// so ComputeDotInk reads it with at().
std::vector<double> C1Calculator::GetInkFactors() const {
  if (const std::vector<double>* factors = Doubles(SVIDS32_SV_INK_FACTOR)) return *factors;
  return std::vector<double>(static_cast<size_t>(GetInkCount()), 1.0);
}

// The per-ink table wins; otherwise the common value is repeated for each ink.
std::vector<int32_t> C1Calculator::GetInkOpMultipliers() const {
  if (const std::vector<int32_t>* perInk = Ints(SVIDS32_SV_INK_OP_MULTIPLIERS)) return *perInk;
  const std::vector<int32_t>* common = Ints(SVIDS32_SV_INK_OP_MULTIPLIER);
  if (common == nullptr) throw InvalidResource(msg::kEmpty, SVIDS32_SV_INK_OP_MULTIPLIER);
  return std::vector<int32_t>(static_cast<size_t>(GetInkCount()), common->front());
}

// Gives one entry per key, parallel to the rows of the dot weights. Size 2 in the mode at position
// 1 reads entry 1 + 3 * 1 = 4; an entry past the table's end counts as 1.0. Size 0 must be handled
// before the index is formed, as size - 1 would wrap.
std::vector<C1Calculator::DotCorrection> C1Calculator::DotCorrections(const std::vector<int32_t>& keys) const {
  const size_t mode = static_cast<size_t>(IndexOf(SVIDS32_SV_SPECIAL_MODE_LIST, GetSpecialPrintMode(), true));
  const std::vector<double>* table = Doubles(SVIDS32_SV_DOT_CORRECTION);
  std::vector<DotCorrection> corrections;
  corrections.reserve(keys.size());
  for (int32_t key : keys) {
    const int32_t size = key & 0xFF;
    if (table == nullptr || (key & kOperationKeyBit) != 0) {
      corrections.push_back({1.0, false});
    } else if (size == 0) {
      corrections.push_back({1.0, true});
    } else {
      // Three sizes per special mode; a size above 3 reads on into the next mode's entries.
      const size_t at = static_cast<size_t>(size - 1) + 3 * mode;
      corrections.push_back({at < table->size() ? (*table)[at] : 1.0, false});
    }
  }
  return corrections;
}

// Sums dots * weight * correction * factor over the key rows for each ink: 1000 dots of weight 2
// with correction 0.5 and factor 1 add 1000. It works on a copy of dotCounts_, so the counts
// survive until EndPage drops them.
std::vector<double> C1Calculator::ComputeDotInk() const {
  const size_t n = static_cast<size_t>(GetInkCount());
  const std::vector<int32_t>* keys = Ints(SVIDS32_SV_DOT_KEY_LIST);
  if (keys == nullptr) throw InvalidResource(msg::kEmpty, SVIDS32_SV_DOT_KEY_LIST);
  const std::vector<double>* weights = Doubles(SVIDS32_SV_DOT_WEIGHT);
  if (weights == nullptr) throw InvalidResource(msg::kEmpty, SVIDS32_SV_DOT_WEIGHT);
  const size_t rows = keys->size();
  // Counts laid out for another key list or ink count than the current ones count as none.
  std::vector<double> dots = dotCounts_;
  if (dots.size() < Cells(rows, n)) dots.assign(Cells(rows, n), 0.0);
  const std::vector<double> factors = GetInkFactors();
  const std::vector<DotCorrection> corrections = DotCorrections(*keys);
  std::vector<double> ink(n, 0.0);
  for (size_t k = 0; k < n; ++k) {
    for (size_t r = 0; r < rows; ++r) {
      const size_t e = r * n + k;
      const double weight = weights->at(e);
      if (corrections[r].sizeless) Logger::Global().Log(kLogError, msg::kDotSizeNotSupported, (*keys)[r]);
      const double factor = factors.at(k);
      ink[k] = dots[e] * weight * corrections[r].factor * factor + ink[k];
    }
  }
  return ink;
}

// Adds, for each ink, weight * count * multiplier * repeat over the operations: 5 * 2 * 3 * 4
// gives 120. An absent times value counts as 0 and makes the part 0, yet the ink, operation and
// multiplier tables are still required.
std::vector<double> C1Calculator::ComputeOperationInk(OperationPart part) const {
  struct PartTables {
    SvParamId counts;
    SvParamId times; // 0: the family's repeat count, evaluated for every term
  };
  // Indexed by the value of OperationPart, so the rows must stay in the order of its enumerators.
  static constexpr PartTables kTables[] = {
      {SVIDS32_SV_PAGE_OP_COUNTS, 0},
      {SVIDS32_SV_RUN_OP_COUNTS, SVIDS32_SV_RUN_OP_TIMES},
      {SVIDS32_SV_JOB_OP_COUNTS_A, SVIDS32_SV_JOB_OP_TIMES_A},
      {SVIDS32_SV_JOB_OP_COUNTS_B, SVIDS32_SV_JOB_OP_TIMES_B},
  };
  const PartTables& tables = kTables[static_cast<size_t>(part)];
  const bool perTerm = tables.times == 0;

  auto operationList = [this] {
    const std::vector<int32_t>* operations = Ints(SVIDS32_SV_OPERATION_LIST);
    if (operations == nullptr) throw InvalidResource(msg::kEmpty, SVIDS32_SV_OPERATION_LIST);
    return operations;
  };
  // The reads come in the order their failures are reported in.
  double times = 0.0;
  std::vector<int32_t> multipliers;
  const std::vector<int32_t>* operations = nullptr;
  size_t n = 0;
  if (perTerm) {
    multipliers = GetInkOpMultipliers();
    operations = operationList();
    n = static_cast<size_t>(GetInkCount());
  } else {
    times = Dictionary().FirstOr<int32_t>(tables.times, 0);
    multipliers = GetInkOpMultipliers();
    n = static_cast<size_t>(GetInkCount());
    operations = operationList();
  }

  std::vector<double> ink(n, 0.0);
  for (int32_t operation : *operations) {
    const std::vector<double> counts = GetOperationCountRow(tables.counts, operation);
    // An operation's ink per run is the row of its key in the dot weights.
    const std::vector<double> weights = GetDotWeightRow(operation);
    for (size_t k = 0; k < n; ++k) {
      // Multipliers may come straight from a table of another length, hence at(); both rows hold
      // one entry per ink and need no check.
      const double multiplier = multipliers.at(k);
      const double repeat = perTerm ? static_cast<double>(GetOperationRepeatCount()) : times;
      ink[k] = weights[k] * counts[k] * multiplier * repeat + ink[k];
    }
  }
  return ink;
}

// EndPage and EndJob both ask this, one adding the run operations when it is true and the other
// when it is false. The answer must stay the same through a job for their ink to count exactly
// once per page or per job.
bool C1Calculator::RunOperationsPerPage() const {
  return Dictionary().FirstOr<int32_t>(SVIDS32_SV_CALCULATOR_TYPE, kSvCalculatorDtf) == kSvCalculatorDtg;
}

// Adds to what earlier calls gathered for the page, in rows by dot key and columns by ink. Each
// call uses the mode current at that time.
void C1Calculator::AddDotCount(int32_t num, const uint64_t* counts) {
  if (num < 0) throw InvalidArgument(msg::kNegativeChannelCount, num);
  const int32_t mode = GetVsdMode();
  int32_t rows = 0;
  const int32_t row1 = IndexOf(SVIDS32_SV_DOT_KEY_LIST, DotKey(mode, 1), false, &rows);
  const int32_t row2 = IndexOf(SVIDS32_SV_DOT_KEY_LIST, DotKey(mode, 2), false);
  const int32_t row3 = IndexOf(SVIDS32_SV_DOT_KEY_LIST, DotKey(mode, 3), false);
  const size_t n = static_cast<size_t>(GetInkCount());
  const size_t cells = Cells(static_cast<uint64_t>(rows), n);
  // New cells start at 0 and old ones keep their index, which holds their meaning only while the
  // ink count is unchanged.
  if (dotCounts_.size() < cells) dotCounts_.resize(cells, 0.0);
  // Channels beyond the ink count are ignored, and fewer channels than inks are accepted.
  const size_t channels = std::min(static_cast<size_t>(num), n);
  const std::vector<int32_t>* order = Ints(SVIDS32_SV_INK_ORDER);
  if (order == nullptr || order->size() != n)
    throw InvalidResource(msg::kEmptyOrSizeMismatch, SVIDS32_SV_INK_ORDER, SVIDS32_SV_INK_LIST);
  if (channels > 0 && counts == nullptr) throw InvalidArgument(std::string(msg::kNullDotCounts));

  auto add = [&](int32_t row, size_t column, uint64_t count) {
    // A size without a key for this mode has row -1 and its dots are dropped. With 4 inks, row 2
    // and column 1 are cell 9.
    if (row >= 0) dotCounts_[static_cast<size_t>(row) * n + column] += static_cast<double>(count);
  };
  for (size_t i = 0; i < channels; ++i) {
    const int32_t column = IndexOf(SVIDS32_SV_INK_LIST, (*order)[i], false);
    if (column < 0) throw InvalidResource(std::string());
    // The channel number follows the caller's ink order, while the column is the ink's place in
    // the ink list. The three slots run from size 3 down to size 1.
    const uint64_t* channel = counts + static_cast<size_t>(kSvCountsPerChannel) * i;
    add(row1, static_cast<size_t>(column), channel[kSvSlotSize1]);
    add(row2, static_cast<size_t>(column), channel[kSvSlotSize2]);
    add(row3, static_cast<size_t>(column), channel[kSvSlotSize3]);
  }
}

// Makes all parts before changing any member. A page without counts still gets the ink of its
// operations.
void C1Calculator::EndPage() {
  const size_t n = static_cast<size_t>(GetInkCount());
  std::vector<std::vector<double>> parts;
  parts.push_back(ComputeDotInk());
  parts.push_back(ComputeOperationInk(OperationPart::Page));
  if (RunOperationsPerPage()) parts.push_back(ComputeOperationInk(OperationPart::Run));
  std::vector<double> page(n, 0.0);
  for (const std::vector<double>& part : parts) {
    if (part.size() != n) throw Except(SV_ERR_OTHER, msg::kPagePartLength);
    for (size_t k = 0; k < n; ++k) page[k] += part[k];
  }
  // Only a page whose total is made leaves its counts: a failed page end keeps them.
  pageTotals_.push_back(std::move(page));
  dotCounts_.clear();
}

// A job without pages starts from zeros and still gets its operations' ink. Run operations are
// added here only when EndPage did not add them.
void C1Calculator::EndJob() {
  const size_t n = static_cast<size_t>(GetInkCount());
  std::vector<double> total(n, 0.0);
  for (const std::vector<double>& page : pageTotals_)
    for (size_t k = 0; k < n; ++k) total[k] += page.at(k);
  // The next job starts afresh whether or not this one's end succeeds.
  pageTotals_.clear();

  std::vector<OperationPart> parts;
  if (!RunOperationsPerPage()) parts.push_back(OperationPart::Run);
  parts.push_back(OperationPart::JobA);
  parts.push_back(OperationPart::JobB);
  for (OperationPart which : parts) {
    const std::vector<double> part = ComputeOperationInk(which);
    if (part.size() != n) throw Except(SV_ERR_OTHER, msg::kJobPartLength);
    for (size_t k = 0; k < n; ++k) total[k] += part[k];
  }

  const std::vector<double>* density = Doubles(SVIDS32_SV_INK_DENSITY);
  if (density == nullptr || density->size() != n)
    throw InvalidResource(msg::kEmptyOrSizeMismatch, SVIDS32_SV_INK_DENSITY, SVIDS32_SV_INK_LIST);
  std::vector<double> amount(n);
  // A total of 2.5e9 with density 1.25 gives 2.0, stored below as 200.
  for (size_t k = 0; k < n; ++k) amount[k] = total[k] / kInkScale / (*density)[k];

  const std::vector<int32_t>* order = Ints(SVIDS32_SV_INK_ORDER);
  if (order == nullptr || order->size() != n)
    throw InvalidResource(msg::kEmptyOrSizeMismatch, SVIDS32_SV_INK_ORDER, SVIDS32_SV_INK_LIST);
  std::vector<int32_t> values;
  values.reserve(n);
  for (int32_t ink : *order) {
    // Amounts go out in the caller's ink order. An ink not in the list yields 0 here, whereas
    // AddDotCount throws for it.
    const int32_t at = IndexOf(SVIDS32_SV_INK_LIST, ink, false);
    // std::round takes halves away from zero.
    values.push_back(at < 0 ? 0 : CheckedInt32(std::round(amount[static_cast<size_t>(at)] * kAmountScale)));
  }
  // Stored last, so a failure above leaves the previous amounts in place.
  dictionary_->Set(SVIDS32_SV_INK_AMOUNT, values.data(), static_cast<int64_t>(values.size()));
}

} // namespace sorvel
