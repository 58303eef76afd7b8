// Parsing the print-mode index table. All working memory comes from the pool and goes back to it
// before the parse returns.
#include "ModeIndexTable.h"

#include <cstring>
#include <memory>
#include <vector>

#include "EngineCodes.h"
#include "ResourceErrorNotes.h"
#include "SharedTableCache.h"

namespace halftone {
namespace {

// Turns a CR LF text into ModeRow records and picks the one row that fits a job. Parse splits the
// text into lines, finds the version line by its "//", takes the column names two lines below, and
// treats the lines up to the next "//" as rows; lists A to D follow. It reads the lists before the
// rows, because FillRow turns names into ids through them. ParseModeTable keeps the rows in a
// shared cache and hands each caller a table from its own pool, which FreeModeTable gives back.
constexpr int kMaxLineEnds = 512;
// One more than the line ends, for a last line that has none.
constexpr int kLineTableSize = kMaxLineEnds + 1;
constexpr int kEndLineSearchLimit = 510;
constexpr int kMaxVersionDigits = 15;

// A view into the text or the join buffer; it is not NUL-terminated, so length must bound every
// read.
struct Line {
  const char* text;
  int32_t length;
};

// Capacities of one kind of line: its characters and words, and the code for too many words.
struct Capacity {
  int32_t chars;
  int32_t words;
  int32_t tooManyWordsCode;
};
constexpr Capacity kHeaderCapacity{1024, 63, kModeTooManyWords};
constexpr Capacity kRowCapacity{1024, 63, kModeTooManyWords};
constexpr Capacity kListACapacity{1024, 63, kModeTooManyWords};
constexpr Capacity kListBCapacity{20480, 255, kModeListBWords};
constexpr Capacity kListCDCapacity{2048, 128, kModeListCDWords};

// The words point into buffer, so splitting another line into the same list overwrites them. Parse
// reuses one list for all rows, which is why FillRow copies what it keeps.
struct WordList {
  char* buffer = nullptr;    // chars + 1 bytes: the words, NUL-separated
  const char** words = nullptr;
  int32_t count = 0;
};

enum class Split { kOk, kTooLong, kTooManyWords };

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Splits `text` into words; a trailing '@' glued to the last word becomes a word of its own.
Split SplitWords(const char* text, int32_t length, const Capacity& cap, WordList& out) {
  out.count = 0;
  if (length > cap.chars) return Split::kTooLong;
  char* put = out.buffer;
  int32_t i = 0;
  while (i < length) {
    while (i < length && IsBlank(text[i])) ++i;
    if (i >= length) break;
    int32_t end = i;
    while (end < length && !IsBlank(text[end])) ++end;
    // Blanks after the word do not matter: in "a b@  " the word "b@" is still the last.
    const bool lastWord = [&] {
      int32_t j = end;
      while (j < length && IsBlank(text[j])) ++j;
      return j >= length;
    }();
    int32_t wordEnd = end;
    // A final "abc@" gives "abc" and "@", while a lone "@" stays one word.
    const bool splitAt = lastWord && end - i > 1 && text[end - 1] == '@';
    if (splitAt) --wordEnd;
    for (int32_t piece = 0; piece < (splitAt ? 2 : 1); ++piece) {
      if (out.count >= cap.words) return Split::kTooManyWords;
      out.words[out.count++] = put;
      const int32_t from = piece == 0 ? i : wordEnd;
      const int32_t to = piece == 0 ? wordEnd : end;
      std::memcpy(put, text + from, static_cast<size_t>(to - from));
      put += to - from;
      *put++ = '\0';
    }
    i = end;
  }
  return Split::kOk;
}

// Owns the working blocks of one parse: whichever way Parse returns, the destructor gives them
// back. The finished table must not come from Take, or it would be freed as well.
class ParseWork {
public:
  ParseWork(EnginePool* pool, const ModeTextCallbacks& cb) : pool_(pool), cb_(cb) {}
  ~ParseWork() {
    for (void* block : blocks_) PoolFree(pool_, block);
  }
  void* Take(uint64_t size) {
    // The size limit keeps the cast to 32 bits below from cutting anything off.
    if (used_ == kMaxBlocks || size > 0x7FFFFF00u) return nullptr;
    void* block = PoolAlloc(pool_, static_cast<uint32_t>(size));
    if (block != nullptr) blocks_[used_++] = block;
    return block;
  }
  bool MakeList(WordList& list, const Capacity& cap) {
    // Every word adds a NUL and a split '@' one more: "ab@" takes 5 bytes for 3 characters. Twice
    // the characters plus 2 leaves room for this.
    list.buffer = static_cast<char*>(Take(static_cast<uint64_t>(cap.chars) * 2 + 2));
    list.words = static_cast<const char**>(Take(sizeof(const char*) * static_cast<uint64_t>(cap.words)));
    return list.buffer != nullptr && list.words != nullptr;
  }
  EnginePool* pool() const { return pool_; }
  const ModeTextCallbacks& cb() const { return cb_; }

private:
  // Parse takes 14: the line table, the join buffer and two for each of its six word lists.
  static constexpr int kMaxBlocks = 16;
  EnginePool* pool_;
  // Held by reference, so the callbacks must outlive this object.
  const ModeTextCallbacks& cb_;
  void* blocks_[kMaxBlocks] = {};
  int used_ = 0;
};

// Splits the text into CR LF lines; -1 for a lone CR or LF, -2 for too many line ends.
int32_t SplitLines(ResourceBytes text, Line* lines) {
  const char* t = reinterpret_cast<const char*>(text.data);
  // The text ends at its size or at an earlier NUL, so it may come with or without a terminator.
  uint32_t length = 0;
  while (length < text.size && t[length] != '\0') ++length;
  int32_t count = 0, ends = 0;
  uint32_t start = 0;
  for (uint32_t i = 0; i < length; ++i) {
    if (t[i] == '\r') {
      if (i + 1 >= length || t[i + 1] != '\n') return -1;
      // Tested before the line is stored, so at most 512 ended lines and one unended line reach
      // the table of 513.
      if (ends == kMaxLineEnds) return -2;
      ++ends;
      lines[count++] = Line{t + start, static_cast<int32_t>(i - start)};
      start = i + 2;
      ++i;
    } else if (t[i] == '\n') {
      return -1;
    }
  }
  // "a\r\nb" gives two lines, and so does "a\r\nb\r\n": a final line end adds no empty line.
  if (start < length) lines[count++] = Line{t + start, static_cast<int32_t>(length - start)};
  return count;
}

// The slashes must be the first two characters; a blank before them makes it an ordinary line.
bool StartsComment(const Line& line) { return line.length >= 2 && line.text[0] == '/' && line.text[1] == '/'; }

// List B, C or D: lines ending in '@' continue on the next, the '@' read as a blank.
bool JoinList(const Line* lines, int32_t lineCount, int32_t& next, char* joined, int32_t limit, int32_t& length) {
  length = 0;
  while (next < lineCount) {
    // next is left after the list's last line, so the calls for B, C and D read on from one
    // another. At the end of the text nothing is read and the list is empty, which is not an
    // error.
    const Line& l = lines[next++];
    if (length + l.length > limit) return false;
    std::memcpy(joined + length, l.text, static_cast<size_t>(l.length));
    length += l.length;
    // The '@' must be the very last character; a blank after it ends the list.
    if (l.length == 0 || l.text[l.length - 1] != '@') return true;
    joined[length - 1] = ' ';
  }
  return true;
}

int32_t FindWord(const WordList& list, const char* word, const ModeTextCallbacks& cb, int32_t firstId = 0, int32_t skip = 0) {
  for (int32_t i = skip; i < list.count; ++i)
    if (cb.strcmp(list.words[i], word) == 0) return firstId + (i - skip);
  return -1;
}

// Signs are refused, so a cell "-1" is not a number, and FillRow stores -1 for it just as for an
// empty one.
bool IsNumberWord(const char* w) {
  while (*w == ' ') ++w;
  if (*w == '\0') return false;
  for (; *w; ++w)
    if (*w < '0' || *w > '9') return false;
  return true;
}

// The order must match kColumnNames, and kCmm to kVinfo must also match the numbers array in
// FillRow.
enum Column {
  kCmm, kInk, kCorrectExe, kCSmb, kMSmb, kSmb, kBSmb, kDither, kVinfo, kInkSetText, kMicro, kHalftone, kMedia,
  kHRes, kVRes, kDocType, kSubType, kOutBit, kCDbg0, kCDbg255, kMDbg0, kMDbg255, kColumnCount
};
constexpr const char* kColumnNames[kColumnCount] = {
    "CMM-ID", "INK-ID", "CorrectExe-ID", "cSMB-ID", "mSMB-ID", "SMB-ID", "bSMB-ID", "qorp_dither",
    "qorp_vinfo", "ink_set", "Micro", "Halftone", "media", "H-RES", "V-RES", "DocType", "subType",
    "OUT_BIT", "cDbG0", "cDbG255", "mDbg0", "mDbg255"};

struct NameLists {
  WordList a, b, c, d;
  int32_t mediaFirstId = 0; // id of list B's first name
  int32_t mediaSkip = 0;    // words of list B before its first name
};

void FillRow(ModeRow& row, const WordList& words, const int32_t* columns, const NameLists& lists,
             const ModeTextCallbacks& cb) {
  auto word = [&](Column c) -> const char* {
    const int32_t at = columns[c];
    // A column missing from the header has index -1, and a short row has no word there; both read
    // as null.
    return at >= 0 && at < words.count ? words.words[at] : nullptr;
  };
  auto number = [&](Column c) {
    const char* w = word(c);
    return w != nullptr && IsNumberWord(w) ? cb.atoi(w) : -1;
  };
  auto text = [&](Column c, char* to) {
    to[0] = '\0';
    const char* w = word(c);
    // Up to 31 characters fit with their NUL; a longer word leaves the field empty instead of cut.
    if (w != nullptr && cb.strlen(w) < kModeTextColumn) cb.strcpy(to, w);
  };
  auto name = [&](Column c, const WordList& list, int32_t firstId, int32_t skip) {
    const char* w = word(c);
    return w != nullptr ? FindWord(list, w, cb, firstId, skip) : -1;
  };
  int32_t* numbers[] = {&row.cmmId, &row.inkId, &row.correctExeId, &row.cSmbId, &row.mSmbId,
                        &row.smbId, &row.bSmbId, &row.ditherId, &row.vinfoId};
  // Walks the enum and the array above in step, so a new column in this range needs a new entry in
  // both.
  for (int c = kCmm; c <= kVinfo; ++c) *numbers[c] = number(static_cast<Column>(c));
  text(kInkSetText, row.inkSet);
  text(kMicro, row.micro);
  row.halftoneIndex = name(kHalftone, lists.a, 0, 0);
  row.mediaId = name(kMedia, lists.b, lists.mediaFirstId, lists.mediaSkip);
  row.hRes = number(kHRes);
  row.vRes = number(kVRes);
  // The same word is looked up in both lists because the row does not know the job's output type;
  // LookupModeRow chooses between the two ids.
  row.docTypeC = name(kDocType, lists.c, 0, 0);
  row.docTypeD = name(kDocType, lists.d, 0, 0);
  row.subType = number(kSubType);
  row.outBit = number(kOutBit);
  row.cDbg0 = number(kCDbg0);
  row.cDbg255 = number(kCDbg255);
  row.mDbg0 = number(kMDbg0);
  row.mDbg255 = number(kMDbg255);
}

bool SplitOrRecord(const Line& line, const Capacity& cap, WordList& list) {
  const Split s = SplitWords(line.text, line.length, cap, list);
  // Only too many words leaves a code; a line that is too long fails without one.
  if (s == Split::kTooManyWords) RecordResourceError(cap.tooManyWordsCode);
  return s == Split::kOk;
}

bool ReadJoinedList(const Line* lines, int32_t lineCount, int32_t& next, const Capacity& cap, WordList& list,
                    char* joined) {
  int32_t length = 0;
  if (!JoinList(lines, lineCount, next, joined, cap.chars, length)) return false;
  // SplitWords copies the words into the list's own buffer, so joined is free for the next list.
  return SplitOrRecord(Line{joined, length}, cap, list);
}

ModeIndexTable* Parse(ResourceBytes text, ParseWork& work) {
  const ModeTextCallbacks& cb = work.cb();
  auto* lines = static_cast<Line*>(work.Take(sizeof(Line) * kLineTableSize));
  NameLists lists;
  WordList header, rowWords;
  // Sized for list B, whose limit of 20480 is the largest of those joined here.
  auto* joined = static_cast<char*>(work.Take(kListBCapacity.chars + 1));
  if (!lines || !joined || !work.MakeList(header, kHeaderCapacity) || !work.MakeList(rowWords, kRowCapacity) ||
      !work.MakeList(lists.a, kListACapacity) || !work.MakeList(lists.b, kListBCapacity) ||
      !work.MakeList(lists.c, kListCDCapacity) || !work.MakeList(lists.d, kListCDCapacity)) {
    RecordResourceError(kModeTableNoMemory);
    return nullptr;
  }
  const int32_t lineCount = SplitLines(text, lines);
  if (lineCount == -2) RecordResourceError(kModeTooManyLines);
  if (lineCount < 0) return nullptr;

  int32_t version = -1;
  for (int32_t i = 0; i < lineCount && i < kMaxLineEnds; ++i)
    if (StartsComment(lines[i])) {
      version = i;
      break;
    }
  if (version < 0) return nullptr;
  // The digits are only counted, not read: "//" without digits passes, and more than 15 are
  // refused.
  int32_t digits = 0;
  while (2 + digits < lines[version].length && lines[version].text[2 + digits] >= '0' &&
         lines[version].text[2 + digits] <= '9')
    ++digits;
  if (digits > kMaxVersionDigits) return nullptr;
  const int32_t headerLine = version + 2, firstRow = version + 3;
  if (headerLine >= lineCount || !SplitOrRecord(lines[headerLine], kHeaderCapacity, header)) return nullptr;
  int32_t columns[kColumnCount];
  // A name the header lacks is not an error; its column stays -1 and FillRow fills in the default.
  for (int c = 0; c < kColumnCount; ++c) columns[c] = FindWord(header, kColumnNames[c], cb);

  int32_t endLine = -1;
  for (int32_t i = firstRow; i < lineCount && i <= kEndLineSearchLimit; ++i)
    if (StartsComment(lines[i])) {
      endLine = i;
      break;
    }
  if (endLine < 0) return nullptr;

  int32_t next = endLine + 1;
  // List A takes exactly one line, with no joining. If the text stops at the end line, all four
  // lists are empty.
  if (next < lineCount && !SplitOrRecord(lines[next++], kListACapacity, lists.a)) return nullptr;
  if (!ReadJoinedList(lines, lineCount, next, kListBCapacity, lists.b, joined) ||
      !ReadJoinedList(lines, lineCount, next, kListCDCapacity, lists.c, joined) ||
      !ReadJoinedList(lines, lineCount, next, kListCDCapacity, lists.d, joined))
    return nullptr;
  // A leading number sets the id of the first name and is not a name itself; a number below 1
  // counts as 1. Without it the ids start at 0.
  if (lists.b.count > 0 && IsNumberWord(lists.b.words[0])) {
    const int32_t n = cb.atoi(lists.b.words[0]);
    lists.mediaSkip = 1;
    lists.mediaFirstId = n >= 1 ? n : 1;
  }

  const int32_t rowCount = endLine - firstRow;
  auto* table = static_cast<ModeIndexTable*>(PoolAlloc(work.pool(), sizeof(ModeIndexTable)));
  // Without rows one is still allocated, so a null block here can only mean that memory ran out.
  auto* rows = static_cast<ModeRow*>(PoolAlloc(work.pool(), sizeof(ModeRow) * static_cast<uint32_t>(rowCount > 0 ? rowCount : 1)));
  auto fail = [&]() -> ModeIndexTable* {
    PoolFree(work.pool(), rows);
    PoolFree(work.pool(), table);
    return nullptr;
  };
  if (table == nullptr || rows == nullptr) {
    RecordResourceError(kModeTableNoMemory);
    return fail();
  }
  for (int32_t r = 0; r < rowCount; ++r) {
    if (!SplitOrRecord(lines[firstRow + r], kRowCapacity, rowWords)) return fail();
    FillRow(rows[r], rowWords, columns, lists, cb);
    // A row may name an ink or a correctExe, not both; one such row fails the whole table, even if
    // no job would pick it.
    if (rows[r].inkId != -1 && rows[r].correctExeId != -1) {
      RecordResourceError(kModeBothCorrections);
      return fail();
    }
  }
  *table = ModeIndexTable{rows, rowCount};
  return table;
}

} // namespace

namespace {

// The rows of one text, parsed by the first instance that reads it.
struct SharedModeRows {
  std::vector<ModeRow> rows;
};

// A table of the pool's own, copied from shared rows: the same blocks a parse leaves.
ModeIndexTable* CopyModeTable(const SharedModeRows& shared, EnginePool* pool) {
  const auto count = static_cast<int32_t>(shared.rows.size());
  auto* table = static_cast<ModeIndexTable*>(PoolAlloc(pool, sizeof(ModeIndexTable)));
  // The same minimum of one row as in Parse, so null again means only failure.
  auto* rows = static_cast<ModeRow*>(PoolAlloc(pool, sizeof(ModeRow) * static_cast<uint32_t>(count > 0 ? count : 1)));
  if (table == nullptr || rows == nullptr) {
    PoolFree(pool, rows);
    PoolFree(pool, table);
    RecordResourceError(kModeTableNoMemory);
    return nullptr;
  }
  if (count > 0) std::memcpy(rows, shared.rows.data(), sizeof(ModeRow) * static_cast<size_t>(count));
  *table = ModeIndexTable{rows, count};
  return table;
}

} // namespace

ModeIndexTable* ParseModeTable(ResourceBytes text, EnginePool* pool, const ModeTextCallbacks& callbacks) {
  if (text.data == nullptr || pool == nullptr || !callbacks.strcmp || !callbacks.strcpy || !callbacks.atoi ||
      !callbacks.strlen)
    return nullptr;
  // Every engine instance of a page parses the same text: its rows are parsed once per text and
  // string callbacks, shared by the pools of the instances that read it, and copied into each
  // instance's own table. A text that does not parse is parsed (and its codes recorded) by
  // every instance that reads it, as nothing is kept of a failed build.
  SharedTableCache& cache = SharedTableCache::Process();
  TableKey key("mode table rows");
  // The callbacks are part of the key because the parsed rows depend on what they return.
  key.Add(callbacks.strcmp).Add(callbacks.strcpy).Add(callbacks.atoi).Add(callbacks.strlen);
  key.AddSource(cache, text.data, text.size);
  ModeIndexTable* parsed = nullptr;
  const SharedTableCache::Table shared = cache.Find(key, [&]() -> SharedTableCache::Table {
    // work ends with this lambda and returns its blocks, while the table stays, as Parse took it
    // from the pool directly.
    ParseWork work(pool, callbacks);
    parsed = Parse(text, work);
    if (parsed == nullptr) return nullptr;
    // The cache gets its own copy of the rows, because the caller may free the pool's table while
    // other instances still use the shared one.
    return std::make_shared<const SharedModeRows>(
        SharedModeRows{std::vector<ModeRow>(parsed->rows, parsed->rows + parsed->count)});
  });
  // The pool's hold only keeps the rows for the next instance: a table that cannot be held
  // still serves this one.
  if (shared != nullptr) PoolHoldTable(pool, shared);
  // parsed is set only if this call did the parse, and then its table is returned as it is. Null
  // with no shared rows is a failed parse; otherwise the rows came from the cache and are copied.
  if (parsed != nullptr || shared == nullptr) return parsed;
  return CopyModeTable(*static_cast<const SharedModeRows*>(shared.get()), pool);
}

SelectedModeRow* LookupModeRow(const ModeIndexTable* table, const EngineHalftoneRecord& h, EnginePool* pool,
                               const ModeTextCallbacks& cb) {
  if (table == nullptr) return nullptr;
  const ModeRow* match = nullptr;
  int32_t matches = 0;
  for (int32_t i = 0; i < table->count; ++i) {
    const ModeRow& r = table->rows[i];
    // Jobs with output_type 0 compare against list D's id, the others against list C's.
    const int32_t docType = h.output_type != 0 ? r.docTypeC : r.docTypeD;
    // A cell that could not be read holds -1, so it matches only a job value of -1 and is no
    // wildcard.
    if (r.mediaId == h.media_type && docType == h.intent_type && r.subType == h.cm_sub_type &&
        r.halftoneIndex == h.ht_type && r.hRes == h.h_resolution && r.vRes == h.v_resolution &&
        r.outBit == h.bit_per_color) {
      ++matches;
      match = &r;
    }
  }
  // Two matching rows are refused like none, so the order of rows in the text never decides the
  // choice.
  if (matches != 1) {
    RecordResourceError(matches == 0 ? kModeNoRowMatches : kModeManyRowsMatch);
    return nullptr;
  }
  auto* s = static_cast<SelectedModeRow*>(PoolAlloc(pool, sizeof(SelectedModeRow)));
  if (s == nullptr) return nullptr;
  const bool colour = h.output_type != 0;
  s->lutListId = match->cmmId;
  s->inkId = match->inkId;
  s->correctExeId = match->correctExeId;
  // A positive smbId serves both kinds of job. With smbId -1, cSmbId 12 and mSmbId 30, a colour
  // job gets 12 and another gets 30.
  s->inkTableListId = match->smbId > 0 ? match->smbId : (colour ? match->cSmbId : match->mSmbId);
  // 0 is turned into -1 here, so the field is either a positive id or -1.
  s->secondInkTableListId = match->bSmbId >= 1 ? match->bSmbId : -1;
  s->ditherListId = match->ditherId;
  s->vinfoListId = match->vinfoId;
  // Both fields have kModeTextColumn bytes and FillRow ended the source with a NUL, so the copy
  // fits.
  cb.strcpy(s->inkSet, match->inkSet);
  cb.strcpy(s->micro, match->micro);
  s->inkSetNumber = cb.atoi(s->inkSet);
  s->doubleGamma0 = colour ? match->cDbg0 : match->mDbg0;
  s->doubleGamma255 = colour ? match->cDbg255 : match->mDbg255;
  return s;
}

int32_t FreeModeTable(ModeIndexTable* table, EnginePool* pool) {
  if (table == nullptr) return kCloseNoModeTable;
  // The rows go first, since their pointer is read from the table. If that fails, its code is
  // returned and the table itself is not freed.
  const int32_t code = PoolFree(pool, table->rows);
  return code != 0 ? code : PoolFree(pool, table);
}

} // namespace halftone
