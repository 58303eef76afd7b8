// Tables built once and shared: one build for many callers of one key at once, the table gone
// with its last user, nothing kept of a failed build; the kernel LUT and the colour chain shared
// by the instances' pools from several threads are what each would have built.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <cstdlib>
#include <latch>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "BandJobBuilders.h"
#include "BandStages.h"
#include "ColorChain.h"
#include "DitherTables.h"
#include "EngineFixture.h"
#include "HostHalftone.h"
#include "InkSet.h"
#include "ColorChainCurves.h"
#include "EngineCodes.h"
#include "EngineError.h"
#include "KernelLut.h"
#include "ModeIndexTable.h"
#include "ModeResourceSet.h"
#include "ResourceCache.h"
#include "SharedTableCache.h"
#include "testkit/ChainContainers.h"
#include "testkit/EngineCallbacks.h"
#include "testkit/EngineResources.h"
#include "testkit/EngineSampleSet.h"

namespace halftone {
namespace {

// Sizes the threads, the latches and the per-thread result vectors alike. A latch that expected
// more arrivals than there are threads would block them for good.
constexpr int kSharingThreads = 8;

// On each of kSharingThreads threads: prepare(i), then, once every thread is ready, act(i), so
// that the acts meet in the cache. Returns when all threads are done.
template <typename Prepare, typename Act>
void OnSharingThreadsAtOnce(Prepare prepare, Act act) {
  // Declared before the threads, so that it is destroyed after them. The vector's jthreads join in
  // their destructors, which is what makes the function wait, and the references the threads hold
  // to prepare, act and the latch stay good until then.
  std::latch start(kSharingThreads);
  std::vector<std::jthread> threads;
  for (int i = 0; i < kSharingThreads; ++i)
    threads.emplace_back([&, i] {
      // Runs before the latch, so slow set-up such as creating a pool does not spread the acts out
      // in time. It has to return, or the other threads wait at the latch for good.
      prepare(i);
      start.arrive_and_wait();
      act(i);
    });
}

// Hands out zeroed memory from calloc, so the pools made with it take std::free as their other
// half. The context argument is not used.
void* SharedTestZeroAlloc(int32_t count, int32_t size, void*) {
  return std::calloc(static_cast<size_t>(count), static_cast<size_t>(size));
}

// The sleep keeps the first build open long enough for the other threads to ask for the same key.
// The threads write to separate slots of found, so the vector needs no lock.
TEST(SharedTableThreadTest, CallersOfOneKeyAtOnceShareOneBuildThatGoesWithItsLastUser) {
  SharedTableCache cache;
  std::atomic<int> builds{0};
  const SharedTableCache::Builder slowBuild = [&]() -> SharedTableCache::Table {
    ++builds;
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // the others arrive meanwhile
    return std::make_shared<const std::vector<int>>(1000, 7);
  };
  std::vector<SharedTableCache::Table> found(kSharingThreads);
  OnSharingThreadsAtOnce([](int) {},
                         [&](int i) { found[static_cast<size_t>(i)] = cache.Find("one key", slowBuild); });
  // Two counts are compared: the builder's own and the cache's. A second build that was thrown
  // away would show in the first even if the callers all ended with the same pointer.
  EXPECT_EQ(builds.load(), 1);
  EXPECT_EQ(cache.Builds(), 1);
  for (const SharedTableCache::Table& table : found) EXPECT_EQ(table, found[0]);
  ASSERT_NE(found[0], nullptr);

  // Released by its last user, the table is built anew; a failed build is not kept.
  const std::weak_ptr<const void> first = found[0];
  // Drops the threads' references in one go. The weak pointer expires only if the cache itself
  // holds no owning reference to the table.
  found.clear();
  EXPECT_TRUE(first.expired());
  EXPECT_NE(cache.Find("one key", slowBuild), nullptr);
  // Read after the rebuild above, so it stands at 2: the shared build and the rebuild. The two
  // failing calls count as builds as well and bring it to 4; a remembered failure would have left
  // it at 3.
  const int64_t before = cache.Builds();
  EXPECT_EQ(cache.Find("failing key", [] { return SharedTableCache::Table{}; }), nullptr);
  EXPECT_EQ(cache.Find("failing key", [] { return SharedTableCache::Table{}; }), nullptr);
  EXPECT_EQ(cache.Builds(), before + 2);
}

// A builder that throws has failed: its caller gets no table, and a caller waiting for the same
// key is woken to build it itself, whatever the builder threw.
TEST(SharedTableThreadTest, AThrowingBuildFailsItsCallerAndWakesTheOnesWaitingForItsKey) {
  // Left alive: a waiter stuck on a key that stays "building" must not outlive its cache.
  static SharedTableCache& cache = *new SharedTableCache;
  // The int is there because it is not derived from std::exception: a cache that caught standard
  // exceptions alone would let it through and leave the key marked as building.
  const std::vector<std::pair<const char*, std::function<void()>>> throwers = {
      {"std::runtime_error", [] { throw std::runtime_error("builder failed"); }},
      {"int", [] { throw 7; }},
  };
  for (const auto& thrower : throwers) {
    SCOPED_TRACE(thrower.first);
    const std::function<void()>& toss = thrower.second;
    // A key for each thrower keeps the rounds apart, as the cache lives on from one to the next.
    const std::string key = std::string("thrown ") + thrower.first;
    std::latch building(1);
    // Starts as a table, not as null, so that the null expected later must have come from Find.
    SharedTableCache::Table thrown = std::make_shared<const int>(0);
    bool escaped = false;
    std::jthread first([&] {
      try {
        thrown = cache.Find(key, [&]() -> SharedTableCache::Table {
          building.count_down();
          std::this_thread::sleep_for(std::chrono::milliseconds(20)); // the waiter arrives meanwhile
          toss();
          return nullptr;
        });
      } catch (...) {
        // An exception that left the thread's function would end the whole process through
        // std::terminate. Caught here, it becomes a failed expectation.
        escaped = true;
      }
    });
    // Holds the waiter back until the first thread is inside its builder, so the key is already
    // being built when the second call comes.
    building.wait();
    auto waited = std::make_shared<std::promise<SharedTableCache::Table>>();
    std::future<SharedTableCache::Table> found = waited->get_future();
    // The thread is detached because joining one that is stuck would hang the test. It therefore
    // holds the promise and the key by value and uses nothing else of this round; the cache is
    // static and needs no capture.
    std::thread([waited, key] { waited->set_value(cache.Find(key, [] { return std::make_shared<const int>(42); })); })
        .detach();
    // The time limit turns a lost wake-up into a failure instead of a hang. If this returns early,
    // the first thread is still joined by its jthread's destructor.
    ASSERT_EQ(found.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "the waiter never woke";
    // The join has to come before escaped and thrown are read, since the first thread writes them
    // without a lock.
    first.join();
    EXPECT_FALSE(escaped);
    EXPECT_EQ(thrown, nullptr);
    const SharedTableCache::Table table = found.get();
    ASSERT_NE(table, nullptr);
    // The value 42 comes from the waiter's own builder, so it was woken to build and was not
    // handed the failed result.
    EXPECT_EQ(*static_cast<const int*>(table.get()), 42);
  }
}

TEST(SharedTableThreadTest, ATableBuiltFromASharedSourceNamesItByIdentityAndHoldsIt) {
  SharedTableCache cache;
  std::weak_ptr<const void> sourceAlive;
  std::vector<SharedTableCache::Table> derived(kSharingThreads);
  {
    const SharedTableCache::Table source =
        cache.Find("source", [] { return std::make_shared<const std::vector<uint8_t>>(1000, 5); });
    ASSERT_NE(source, nullptr);
    const uint8_t* bytes = static_cast<const std::vector<uint8_t>*>(source.get())->data();
    // The table has 1000 bytes but offers 800. The gap allows the check below to tell the end of
    // the offer from the end of the table.
    cache.ShareBytes(source, bytes, 800); // the table's first 800 bytes are offered
    sourceAlive = source;
    std::atomic<int> builds{0};
    std::latch start(kSharingThreads);
    std::vector<std::jthread> threads;
    for (int i = 0; i < kSharingThreads; ++i)
      threads.emplace_back([&, i] {
        // The key covers bytes 100 to 299, inside the offer, so it names the source itself. It is
        // made before the latch, which leaves the calls to Find to meet in the cache.
        TableKey key("derived");
        key.AddSource(cache, bytes + 100, 200);
        start.arrive_and_wait();
        derived[static_cast<size_t>(i)] = cache.Find(key, [&]() -> SharedTableCache::Table {
          ++builds;
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
          return std::make_shared<const int>(42);
        });
      });
    // Clearing the vector joins the threads, so builds and derived can be read from here on.
    threads.clear();
    EXPECT_EQ(builds.load(), 1);
    for (const SharedTableCache::Table& table : derived) EXPECT_EQ(table, derived[0]);
    ASSERT_NE(derived[0], nullptr);
    EXPECT_EQ(*static_cast<const int*>(derived[0].get()), 42);

    // Bytes outside the shared table, or reaching past what it offered, are named by value.
    const std::vector<uint8_t> copy(200, 5);
    // The first key reads equal bytes at another address, and the second covers bytes 700 to 899,
    // past the 800 offered though still inside the table. Both must carry the bytes themselves.
    // The third lies within the offer and stays shorter than the 200 bytes it names.
    TableKey byValue("derived"), pastEnd("derived"), inside("derived");
    byValue.AddSource(cache, copy.data(), copy.size());
    pastEnd.AddSource(cache, bytes + 700, 200);
    inside.AddSource(cache, bytes + 100, 200);
    EXPECT_TRUE(byValue.Sources().empty());
    EXPECT_TRUE(pastEnd.Sources().empty());
    EXPECT_GT(byValue.Bytes().size(), copy.size());
    EXPECT_EQ(inside.Sources().size(), 1u);
    EXPECT_LT(inside.Bytes().size(), copy.size());
  }
  // The derived table keeps its source alive; both go with the derived table's last user.
  EXPECT_FALSE(sourceAlive.expired());
  // The derived table is a lone int that knows nothing of its source, and the scope's own
  // references have gone. What kept the source alive was the hold the cache tied to the derived
  // table, so clearing these references frees both.
  derived.clear();
  EXPECT_TRUE(sourceAlive.expired());
}

// Memory of a table gone may come back inside another's bytes: the old offer does not hide them.
TEST(SharedTableThreadTest, AnOfferGoneWithItsTableDoesNotHideTheLiveBytesAtItsAddress) {
  SharedTableCache cache;
  const auto buffer = std::make_shared<const std::vector<uint8_t>>(1000, 3);
  const uint8_t* bytes = buffer->data();
  {
    const auto gone = std::make_shared<const int>(1);
    cache.ShareBytes(gone, bytes + 500, 100);
    // The offer covers bytes 500 to 599, so the ten bytes from 550 lie inside it. Its owner is an
    // unrelated int: the range is tied to whichever table was named, not to the memory's real
    // owner.
    EXPECT_EQ(cache.Holding(bytes + 550, 10), gone);
  }
  EXPECT_EQ(cache.Holding(bytes + 550, 10), nullptr);
  // The live offer begins at byte 0 and the dead one at 500, nearer to the address asked for. A
  // lookup that stopped at the nearest start would meet the dead offer and miss the buffer.
  cache.ShareBytes(buffer, bytes, buffer->size());
  EXPECT_EQ(cache.Holding(bytes + 550, 10), buffer);
  // The limit is exact: ten bytes from 990 end at 1000, the buffer's size, while eleven reach one
  // byte past it and find nothing.
  EXPECT_EQ(cache.Holding(bytes + 990, 10), buffer);
  EXPECT_EQ(cache.Holding(bytes + 990, 11), nullptr);
}

TEST(SharedTableThreadTest, ChainsOnSeveralThreadsShareOneInverseCurvePerGammaPair) {
  // A pair no other test asks for, so that the module's cache holds no curve of it yet.
  constexpr int32_t kSharedCurveGamma0 = 137, kSharedCurveGamma255 = 91;
  int32_t expected[kInverseDoubleGammaCurveSize];
  // The plain build, made without a pool or the shared cache, gives the values to compare with. It
  // leaves the cache's count alone, which is read on the next line.
  ASSERT_EQ(InverseDoubleGammaCurve(expected, kSharedCurveGamma0, kSharedCurveGamma255), 0);
  const int64_t before = SharedTableCache::Process().Builds();
  std::vector<EnginePool*> pools(kSharingThreads);
  // Filled with -1, so that a curve a thread did not write cannot pass for a finished one.
  std::vector<std::vector<int32_t>> curves(kSharingThreads, std::vector<int32_t>(kInverseDoubleGammaCurveSize, -1));
  std::vector<int32_t> codes(kSharingThreads, -1);
  OnSharingThreadsAtOnce(
      [&](int i) {
        EnginePool*& pool = pools[static_cast<size_t>(i)];
        pool = CreatePool(SharedTestZeroAlloc, std::free, &pool);
      },
      [&](int i) {
        const auto at = static_cast<size_t>(i);
        codes[at] =
            SharedInverseDoubleGammaCurve(curves[at].data(), kSharedCurveGamma0, kSharedCurveGamma255, pools[at]);
      });
  // The cache is the process's own and other tests have built in it, so the test compares the
  // growth of its count and not the count itself.
  EXPECT_EQ(SharedTableCache::Process().Builds(), before + 1);
  const std::vector<int32_t> plain(std::begin(expected), std::end(expected));
  for (int i = 0; i < kSharingThreads; ++i) {
    EXPECT_EQ(codes[static_cast<size_t>(i)], 0) << i;
    EXPECT_EQ(curves[static_cast<size_t>(i)], plain) << i;
  }
  // A pair without a curve is refused as the plain build refuses it, and nothing is kept.
  int32_t refused[kInverseDoubleGammaCurveSize];
  // Asked twice, because a refusal that was kept could answer the second call differently from the
  // first.
  EXPECT_EQ(SharedInverseDoubleGammaCurve(refused, 0, 100, pools[0]), 1);
  EXPECT_EQ(SharedInverseDoubleGammaCurve(refused, 0, 100, pools[0]), 1);
  for (EnginePool* pool : pools) DestroyPool(pool);
}

// The rows of a mode table's parse, for comparing tables.
std::vector<std::string> SharedModeRowsOf(const ModeIndexTable* table) {
  // Copies the rows as raw bytes, so that the comparison covers whole rows and the copy outlives
  // the table and its pool. A null table gives an empty list, which the caller's checks then
  // catch.
  std::vector<std::string> rows;
  if (table == nullptr) return rows;
  for (int32_t r = 0; r < table->count; ++r)
    rows.emplace_back(reinterpret_cast<const char*>(&table->rows[r]), sizeof(ModeRow));
  return rows;
}

TEST(SharedTableThreadTest, ModeTablesOnSeveralThreadsShareOneParsePerText) {
  testkit::EngineResourceHost host;
  const EngineCallbackSet cb = host.Callbacks();
  const ModeTextCallbacks text{cb.strcmpFn, cb.strcpyFn, cb.atoiFn, cb.strlenFn};
  testkit::ModeTableSpec spec = testkit::SampleModeTable();
  spec.listD = "Mono SharedParse"; // a text no other test parses
  const std::string modeText = testkit::ModeTableText(spec);
  // A view of modeText, not a copy, so the string has to stay unchanged for as long as the threads
  // parse from it.
  const ResourceBytes bytes{reinterpret_cast<const uint8_t*>(modeText.data()), static_cast<uint32_t>(modeText.size())};
  std::vector<std::string> plain;
  {
    EnginePool* pool = CreatePool(SharedTestZeroAlloc, std::free, &host);
    ModeIndexTable* table = ParseModeTable(bytes, pool, text);
    ASSERT_NE(table, nullptr);
    // The rows are copied out before the table is freed. This parse also has to be gone before the
    // threads begin: if its pool still held the shared rows, they would find them ready and the
    // count would not grow by one.
    plain = SharedModeRowsOf(table);
    EXPECT_EQ(FreeModeTable(table, pool), 0);
    DestroyPool(pool); // its hold on the rows goes with it
  }
  ASSERT_FALSE(plain.empty());
  const int64_t before = SharedTableCache::Process().Builds();
  std::vector<EnginePool*> pools(kSharingThreads);
  std::vector<ModeIndexTable*> tables(kSharingThreads);
  OnSharingThreadsAtOnce(
      [&](int i) { pools[static_cast<size_t>(i)] = CreatePool(SharedTestZeroAlloc, std::free, &host); },
      [&](int i) { tables[static_cast<size_t>(i)] = ParseModeTable(bytes, pools[static_cast<size_t>(i)], text); });
  // Eight parses of one text add a single build. The tables are still separate objects, which is
  // why the loop below frees them one by one, each with its own pool.
  EXPECT_EQ(SharedTableCache::Process().Builds(), before + 1);
  for (int i = 0; i < kSharingThreads; ++i) {
    const auto at = static_cast<size_t>(i);
    EXPECT_EQ(SharedModeRowsOf(tables[at]), plain) << i;
    // Each table is the pool's own: freed as a parsed one is.
    EXPECT_EQ(FreeModeTable(tables[at], pools[at]), 0) << i;
    DestroyPool(pools[at]);
  }
  // A text that does not parse records its code at every parse, and nothing is kept of it.
  std::string cut = modeText.substr(0, modeText.find("//", 2));
  const ResourceBytes cutBytes{reinterpret_cast<const uint8_t*>(cut.data()), static_cast<uint32_t>(cut.size())};
  EnginePool* pool = CreatePool(SharedTestZeroAlloc, std::free, &host);
  const int64_t beforeCut = SharedTableCache::Process().Builds();
  for (int round = 0; round < 2; ++round) {
    RecordEngineError(0);
    EXPECT_EQ(ParseModeTable(cutBytes, pool, text), nullptr) << round;
  }
  // Two rounds add two builds: the failed parse was tried again and not answered from the cache.
  EXPECT_EQ(SharedTableCache::Process().Builds(), beforeCut + 2);
  DestroyPool(pool);
  RecordEngineError(0);
}

// Each thread's host lends its own buffer of the same bytes: the copy is shared by content.
TEST(SharedTableThreadTest, CachesOnSeveralThreadsShareOneCopyOfAResourcesBytes) {
  constexpr uint32_t kSharedCopyId = 77;
  std::vector<uint8_t> item(300);
  // The sum is cut to a byte, so the values wrap: index 0 gives 90, and index 13 gives 259, which
  // is stored as 3.
  for (size_t i = 0; i < item.size(); ++i) item[i] = static_cast<uint8_t>(i * 13 + 0x5A); // no other test's bytes
  const int64_t before = SharedTableCache::Process().Builds();
  std::vector<const uint8_t*> addresses(kSharingThreads);
  std::vector<std::vector<uint8_t>> copies(kSharingThreads);
  std::vector<int32_t> closed(kSharingThreads, -1);
  {
    // The first latch makes the reads meet; the second keeps the pools alive until the last read
    // is done. Without the second, a quick thread could drop the only hold on the copy and a
    // slower one would have to make it again.
    std::latch start(kSharingThreads), allRead(kSharingThreads);
    std::vector<std::jthread> threads;
    for (int i = 0; i < kSharingThreads; ++i)
      threads.emplace_back([&, i] {
        const auto at = static_cast<size_t>(i);
        // Host, pool and cache are local to the thread, so nothing but the shared copy connects
        // the threads. They leave their results in the outer vectors and do not return early,
        // since a missing arrival would block the rest at a latch.
        testkit::EngineResourceHost host;
        host.Put(kSharedCopyId, item);
        const EngineCallbackSet cb = host.Callbacks();
        EnginePool* pool = CreatePool(cb.alloc, cb.free, reinterpret_cast<void*>(cb.memsetFn));
        ResourceCache* cache = CreateResourceCache(cb.readResource, cb.releaseResource, cb.context, cb.memcpyFn, pool);
        start.arrive_and_wait();
        const ResourceBytes bytes = GetResource(cache, static_cast<int32_t>(kSharedCopyId), kKindLutList);
        addresses[at] = bytes.data;
        // Reads one byte beyond the resource's size. The shared copy has a zero there, which
        // withSlack expects as its 301st byte.
        if (bytes.data != nullptr) copies[at].assign(bytes.data, bytes.data + bytes.size + 1); // with a slack byte
        allRead.arrive_and_wait(); // every pool holds the copy until all have read it
        // The cache was created from the pool, so it is closed first.
        closed[at] = DestroyResourceCache(cache);
        DestroyPool(pool);
      });
  }
  EXPECT_EQ(SharedTableCache::Process().Builds(), before + 1);
  std::vector<uint8_t> withSlack = item;
  withSlack.push_back(0);
  for (int i = 0; i < kSharingThreads; ++i) {
    const auto at = static_cast<size_t>(i);
    // The pools are gone by now, so these pointers are compared and not followed. The contents are
    // checked through the copies taken while the memory was held.
    EXPECT_EQ(addresses[at], addresses[0]) << i;
    EXPECT_EQ(copies[at], withSlack) << i;
    EXPECT_EQ(closed[at], 0) << i;
  }
  // The copy went with the last pool: a later reader copies the bytes again.
  testkit::EngineResourceHost host;
  host.Put(kSharedCopyId, item);
  const EngineCallbackSet cb = host.Callbacks();
  EnginePool* pool = CreatePool(cb.alloc, cb.free, reinterpret_cast<void*>(cb.memsetFn));
  ResourceCache* cache = CreateResourceCache(cb.readResource, cb.releaseResource, cb.context, cb.memcpyFn, pool);
  EXPECT_NE(GetResource(cache, static_cast<int32_t>(kSharedCopyId), kKindLutList).data, nullptr);
  // The count has grown by two since the start: the threads' one copy and this new one. Had the
  // first copy been kept after its last pool, it would still stand at one.
  EXPECT_EQ(SharedTableCache::Process().Builds(), before + 2);
  EXPECT_EQ(DestroyResourceCache(cache), 0);
  DestroyPool(pool);
}

// A 4-D source of 17 points per axis, values varying with every input, and its tables.
struct SharedLutInputs {
  // Fills the tables and points the context at the source vector inside this same object. A copy
  // of the whole struct would still point at the original's bytes, so the tests copy the context
  // alone and keep the original alive beside it.
  SharedLutInputs() {
    for (int i = 0; i < 256; ++i) c[i] = i * 256;
    // There are 257 entries for 256 levels: the last repeats level 255, so both v[255] and v[256]
    // are 8160.
    for (int k = 0; k < 257; ++k) v[k] = 32 * (k < 256 ? k : 255);
    // Whole-number division spreads 17 positions over 0 to 255: index 1 gives 15, index 8 gives
    // 127 and index 16 gives 255.
    for (int32_t i = 0; i < 17; ++i) positions[i] = 255 * i / 16;
    source.resize(17 * 17 * 17 * 17 * 4);
    // The second term changes every four bytes, so neighbouring points differ as well as the four
    // outputs of one point. A table read with a wrong stride then gives other values.
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>((i * 37 + i / 4 * 11) % 256);
    context.sourceLut = source.data();
    context.sourceGridCount = 17;
    for (int32_t i = 0; i < kMaxSourceGrid; ++i) context.sourceGridPositions[i] = i < 17 ? positions[i] : -1;
    context.outputCount = 4;
    context.dimension = 4;
    context.gamma = 100;
    context.blankFlag = 1;
    context.blankInk = 2;
    context.gridScale = kGridScaleOne;
    for (int32_t i = 0; i < kMaxLutOutputs; ++i) context.inkCodes[i] = i < 4 ? i : -1;
    context.neutralAxisMode = 1;
    // A constructor has no result to return, so a failure is kept in ok for the test to assert.
    ok = BuildGridCoordinateTable(t, 1, 17, positions) == 0;
  }
  int32_t c[256];
  int32_t v[257];
  int32_t t[257];
  int32_t positions[17];
  std::vector<uint8_t> source;
  KernelLutContext context{};
  bool ok = false;
};

// One word for each point of a four-dimensional grid with 32 steps to an axis: 1,048,576 words.
constexpr size_t kSharedLutWords = 32 * 32 * 32 * 32;

TEST(SharedTableThreadTest, InstancesOnSeveralThreadsShareOneKernelLutOfTheBytesEachWouldBuild) {
  const SharedLutInputs in;
  ASSERT_TRUE(in.ok);
  EnginePool* own = CreatePool(SharedTestZeroAlloc, std::free, &own);
  int32_t dense[256];
  const uint32_t* built = BuildKernelLut(&in.context, nullptr, 1, in.c, in.v, in.t, 32, dense, nullptr, own, nullptr);
  ASSERT_NE(built, nullptr);
  // The LUT lies in the pool's memory, so it is copied before the pool is destroyed.
  const std::vector<uint32_t> expected(built, built + kSharedLutWords);
  DestroyPool(own);

  const int64_t before = SharedTableCache::Process().Builds();
  std::vector<EnginePool*> pools(kSharingThreads);
  std::vector<const uint32_t*> shared(kSharingThreads);
  OnSharingThreadsAtOnce(
      [&](int i) {
        EnginePool*& pool = pools[static_cast<size_t>(i)];
        pool = CreatePool(SharedTestZeroAlloc, std::free, &pool);
      },
      [&](int i) {
        // Each call writes its grid positions to an array of its own, so the threads share the
        // inputs, which are read, and no output.
        int32_t positions[256];
        shared[static_cast<size_t>(i)] = ShareKernelLut(&in.context, nullptr, 1, in.c, in.v, in.t, 32, positions,
                                                        nullptr, pools[static_cast<size_t>(i)], nullptr);
      });
  EXPECT_EQ(SharedTableCache::Process().Builds(), before + 1);
  ASSERT_NE(shared[0], nullptr);
  // Equal addresses prove that the table is shared; the comparison after it proves that its
  // contents are those of the plain build.
  for (const uint32_t* lut : shared) EXPECT_EQ(lut, shared[0]);
  EXPECT_EQ(std::vector<uint32_t>(shared[0], shared[0] + kSharedLutWords), expected);

  // Other inputs, other bytes: a table of their own.
  KernelLutContext other = in.context;
  // One field differs, 1 in place of 2. If the blank ink were left out of the key, this call would
  // get the first table back.
  other.blankInk = 1;
  int32_t positions[256];
  const uint32_t* second =
      ShareKernelLut(&other, nullptr, 1, in.c, in.v, in.t, 32, positions, nullptr, pools[0], nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, shared[0]);
  EXPECT_EQ(SharedTableCache::Process().Builds(), before + 2);
  for (EnginePool* pool : pools) DestroyPool(pool);
}

TEST(SharedTableThreadTest, ASharedThreeDimensionalLutWritesTheNeutralRowsBesideIt) {
  const SharedLutInputs in;
  std::vector<uint8_t> source3(17 * 17 * 17 * 4);
  for (size_t i = 0; i < source3.size(); ++i) source3[i] = static_cast<uint8_t>(i * 13 % 256);
  KernelLutContext ctx = in.context;
  ctx.sourceLut = source3.data();
  ctx.dimension = 3;
  // Three rows of four channels. Key 0 stays 0 from the initialiser, so the keys run 0, 100, 255
  // in step with the rows.
  std::vector<int32_t> rows = {0, 0, 0, 0, 100, 110, 120, 130, 250, 250, 250, 250};
  NeutralAxisSource neutral{};
  neutral.rows = 3;
  neutral.keys[1] = 100;
  neutral.keys[2] = 255;
  neutral.values = rows.data();
  neutral.channels = 4;
  EnginePool* pool = CreatePool(SharedTestZeroAlloc, std::free, &pool);
  int32_t dense[256];
  std::vector<uint32_t> builtRows(32), sharedRows(32), againRows(32);
  const uint32_t* built =
      BuildKernelLut(&ctx, &neutral, 1, in.c, in.v, in.t, 32, dense, nullptr, pool, builtRows.data());
  const uint32_t* shared =
      ShareKernelLut(&ctx, &neutral, 1, in.c, in.v, in.t, 32, dense, nullptr, pool, sharedRows.data());
  const uint32_t* again =
      ShareKernelLut(&ctx, &neutral, 1, in.c, in.v, in.t, 32, dense, nullptr, pool, againRows.data());
  ASSERT_NE(built, nullptr);
  ASSERT_NE(shared, nullptr);
  // The second shared call finds the LUT ready, yet it still has to fill its caller's rows.
  // againRows starts as zeros, so the comparison below would fail if a found table skipped that
  // step.
  EXPECT_EQ(again, shared);
  EXPECT_EQ(std::vector<uint32_t>(shared, shared + 32 * 32 * 32), std::vector<uint32_t>(built, built + 32 * 32 * 32));
  EXPECT_EQ(sharedRows, builtRows);
  EXPECT_EQ(againRows, builtRows);
  // Rows the build refuses fail the shared build as they fail the pool's.
  neutral.keys[2] = 50;
  EXPECT_EQ(ShareKernelLut(&ctx, &neutral, 1, in.c, in.v, in.t, 32, dense, nullptr, pool, sharedRows.data()), nullptr);
  DestroyPool(pool);
}

// A chain's record as the kernels and packages read it: every field, and the tables behind its
// pointers by value.
std::vector<int64_t> ChainRecordValues(const PreparedLut& lut) {
  // Whether the neutral rows are present is recorded as a value of its own, so a record without
  // them differs from one with them from the start. Everything is widened to 64 bits to fit one
  // list.
  std::vector<int64_t> out = {lut.slutTableType,   lut.inputDimension,  lut.denseGridCount, lut.wordsPerPoint,
                              lut.sourceGridCount, lut.sourceRowSize,   lut.elementSize,    lut.gridTableType,
                              lut.doubleGammaAt0,  lut.doubleGammaAt255, lut.neutralAxisOutput != nullptr};
  const auto append = [&out](const auto& values) { out.insert(out.end(), std::begin(values), std::end(values)); };
  append(lut.preTable);
  append(lut.doubleGammaCurve);
  append(lut.inverseDoubleGammaCurve);
  append(lut.gridTable);
  append(lut.denseGridPositions);
  append(lut.inkThresholds);
  int64_t points = 1, sourcePoints = 1;
  // The number of points is the grid count raised to the input dimension: 5 steps on 3 axes make
  // 125 source points, 3 steps on 4 axes make 81.
  for (int32_t a = 0; a < lut.inputDimension; ++a) points *= lut.denseGridCount, sourcePoints *= lut.sourceGridCount;
  out.insert(out.end(), lut.denseLut, lut.denseLut + points * lut.wordsPerPoint);
  const int64_t packed = sourcePoints * lut.sourceRowSize;
  // The packed table is behind an untyped pointer, and elementSize says how to read it. The row
  // size counts elements and not bytes, so the same length serves both branches.
  if (lut.elementSize == 2) {
    const auto* values = static_cast<const uint16_t*>(lut.packedSourceLut);
    out.insert(out.end(), values, values + packed);
  } else {
    const auto* values = static_cast<const uint8_t*>(lut.packedSourceLut);
    out.insert(out.end(), values, values + packed);
  }
  if (lut.neutralAxisOutput != nullptr)
    out.insert(out.end(), lut.neutralAxisOutput, lut.neutralAxisOutput + lut.denseGridCount * lut.wordsPerPoint);
  return out;
}

// A conversion's inputs; the container is parsed from bytes a shared table holds (as a resource's
// are) or from bytes of the test's own, which name no shared source.
struct SharedChainCase {
  const char* name;
  testkit::ChainContainerSpec spec;
  std::vector<int32_t> positions;
  int32_t elementSize;
  int32_t dimension;
  bool monochrome;
  std::vector<int32_t> inks;
  int32_t dutyScale; // 1024: no duty block
};

// The inputs of one case, each open to a test's edit before the first build.
struct SharedChainInputs {
  explicit SharedChainInputs(const SharedChainCase& c) : bytes(testkit::ChainContainer(c.spec)) {
    // The first field is 0 for the monochrome case and 1 for the colour ones; the remaining values
    // are the same for the three cases.
    halftone = EngineHalftoneRecord{c.monochrome ? 0 : 1, 0, 0, 0, 3, 720, 720, 2, 0, 1, 1};
    option.color_adj.gamma = -1;
    for (int32_t& d : option.multi_duty) d = kDutyScaleOne;
    if (c.dutyScale != kDutyScaleOne) Duty(c.dutyScale);
    conversion = ColorConversion{c.dimension == 4 ? 2 : 1, -1, 0, 1};
    elementSize = c.elementSize;
    dimension = c.dimension;
    inks.count = planes.count = static_cast<int32_t>(c.inks.size());
    for (size_t i = 0; i < c.inks.size(); ++i) inks.codes[i] = planes.codes[i] = c.inks[i];
    // The ink set points at members of this very object. That is why copying is deleted below: a
    // copy's ink set would still refer to the first object's lists.
    inkSet.inkList = &inks;
    inkSet.planeOrder = &planes;
    inkSet.sourceKind = kInkSetBuiltIn;
    // The two halves run in opposite directions, 90 up to 121 and 110 down to 79, so that a wrong
    // index or a swapped half gives another value.
    for (int32_t k = 0; k < 32; ++k) gammas[k] = 90 + k, gammas[32 + k] = 110 - k; // class 0
    // An empty list is passed on as a count of -1, not as 0.
    positions.count = c.positions.empty() ? -1 : static_cast<int32_t>(c.positions.size());
    for (size_t i = 0; i < c.positions.size(); ++i) positions.values[i] = c.positions[i];
  }
  SharedChainInputs(const SharedChainInputs&) = delete;
  SharedChainInputs& operator=(const SharedChainInputs&) = delete;
  void Duty(int32_t scale) {
    // The 16 letters fill the first four 32-bit entries exactly, with no terminating zero. The
    // scale follows in entry 4, and the rest become -1.
    std::memcpy(option.multi_duty, "DUTY_FACTOR_MODE", 16);
    option.multi_duty[4] = scale;
    for (int i = 5; i < kDutyEntries; ++i) option.multi_duty[i] = -1;
  }
  // The container's bytes as a shared table offers them, for as long as the returned table lives.
  SharedTableCache::Table ShareBytes() const {
    // The bytes are copied into a table that owns them, and the whole range is offered under that
    // table. Parsing from this copy gives a chain a source it can name by identity; parsing from
    // the bytes member does not.
    auto table = std::make_shared<const std::vector<uint8_t>>(bytes);
    SharedTableCache::Process().ShareBytes(table, table->data(), table->size());
    return table;
  }
  const LutSet* Parse(const uint8_t* data, EnginePool* pool) const {
    // The length comes from this object's own container, so data has to point at a block of the
    // same size. Both the shared copy and the member bytes qualify.
    const ResourceBytes container{data, static_cast<uint32_t>(bytes.size())};
    return ParseLutSet(container, positions, ParserCallbacks{cb.strncmpFn, cb.memcmpFn, cb.atoiFn}, pool);
  }
  const PreparedLut* Build(const LutSet* set, EnginePool* pool) const {
    return BuildColorChain(set, dimension, conversion, nullptr, &halftone, &option, elementSize, 0, &inkSet, pool,
                           gammas);
  }
  // The plain build's record, from bytes that name no shared source.
  std::vector<int64_t> Plain() const {
    EnginePool* pool = CreatePool(SharedTestZeroAlloc, std::free, const_cast<SharedChainInputs*>(this));
    const PreparedLut* lut = Build(Parse(bytes.data(), pool), pool);
    // The values are copied out while the pool still holds the chain. A refused build gives an
    // empty list, which callers use as the sign of a refusal.
    std::vector<int64_t> values = lut != nullptr ? ChainRecordValues(*lut) : std::vector<int64_t>{};
    DestroyPool(pool);
    return values;
  }

  testkit::EngineResourceHost host;
  // Initialised from host, so it has to be declared after it: members are set up in the order of
  // their declaration.
  EngineCallbackSet cb = host.Callbacks();
  std::vector<uint8_t> bytes;
  EngineHalftoneRecord halftone{};
  EngineOptionRecord option{};
  ColorConversion conversion{};
  int32_t elementSize = 1;
  int32_t dimension = 3;
  InkCodeList inks{}, planes{};
  InkSet inkSet{};
  int32_t gammas[kDoubleGammaPerClass]{};
  DenseGridPositions positions{};
};

std::vector<SharedChainCase> SharedChainCases() {
  testkit::ChainContainerSpec rgb;
  rgb.gridTable = {0, 64, 128, 192, 255};
  rgb.cdbg0 = 93;
  rgb.cdbg255 = 107;
  // The axes have different factors, so swapping two of them changes the result. At point (1, 2,
  // 3) output 0 is 53 + 58 + 51 = 162.
  rgb.value = [](const int* at, int k) { return (at[0] * 53 + at[1] * 29 + at[2] * 17 + k * 41) % 256; };
  rgb.egryCodes = {1, 2, 3, 0};
  rgb.egryLevels = {0, 128, 255};
  rgb.egryRows = {{0, 0, 0, 10}, {128, 120, 110, 60}, {255, 250, 245, 200}};
  testkit::ChainContainerSpec cmyk;
  cmyk.dimension = 4;
  cmyk.gridTable = {0, 120, 255};
  cmyk.cdbg0 = 97;
  cmyk.value = [](const int* at, int k) { return (at[0] * 61 + at[1] * 37 + at[2] * 23 + at[3] * 11 + k * 7) % 256; };
  testkit::ChainContainerSpec grey;
  grey.monochrome = true;
  grey.curvePoints = {0, 100, 255};
  grey.curveValues = {0, 77, 255};
  grey.mdbg255 = 104;
  return {
      {"8-bit RGB with neutral rows", rgb, {0, 51, 102, 153, 204, 255}, 1, 3, false, {1, 2, 3, 0}, kDutyScaleOne},
      {"16-bit CMYK through the inks' curves, duty scaled", cmyk, {0, 100, 200, 255}, 2, 4, false, {1, 2, 3, 0}, 1100},
      {"8-bit grey", grey, {}, 1, 3, true, {0}, 512},
  };
}

TEST(SharedTableThreadTest, InstancesOnSeveralThreadsShareOneColourChainAndOwnTheirRecords) {
  for (const SharedChainCase& c : SharedChainCases()) {
    SharedChainInputs in(c);
    const std::vector<int64_t> plain = in.Plain();
    ASSERT_FALSE(plain.empty()) << c.name;
    // One instance alone, from a shared container's bytes: the builds a chain takes from nothing.
    const SharedTableCache::Table container = in.ShareBytes();
    const auto* shared = static_cast<const std::vector<uint8_t>*>(container.get())->data();
    // Holds the count from before the lone build, and further down the number of builds it took. A
    // chain is made of several shared tables, so that number is measured here and not written as a
    // constant.
    int64_t alone = SharedTableCache::Process().Builds();
    {
      EnginePool* pool = CreatePool(SharedTestZeroAlloc, std::free, &pool);
      ASSERT_NE(in.Build(in.Parse(shared, pool), pool), nullptr) << c.name;
      // Destroying the pool lets go of the chain's tables, so the threads below start from
      // nothing, as this instance did. The container stays held for both runs.
      DestroyPool(pool);
    }
    alone = SharedTableCache::Process().Builds() - alone;

    const int64_t before = SharedTableCache::Process().Builds();
    std::vector<EnginePool*> pools(kSharingThreads);
    std::vector<const LutSet*> sets(kSharingThreads);
    std::vector<const PreparedLut*> luts(kSharingThreads);
    OnSharingThreadsAtOnce(
        [&](int i) {
          const auto at = static_cast<size_t>(i);
          pools[at] = CreatePool(SharedTestZeroAlloc, std::free, &pools[at]);
          // Parsed before the latch, so the colour chain builds are what meet in the cache. Any
          // builds a parse makes fall inside the measured range in both runs, so the two numbers
          // can be compared.
          sets[at] = in.Parse(shared, pools[at]);
        },
        [&](int i) {
          const auto at = static_cast<size_t>(i);
          luts[at] = in.Build(sets[at], pools[at]);
        });
    EXPECT_EQ(SharedTableCache::Process().Builds() - before, alone) << c.name;
    for (int i = 0; i < kSharingThreads; ++i) {
      const PreparedLut* lut = luts[static_cast<size_t>(i)];
      ASSERT_NE(lut, nullptr) << c.name << " " << i;
      EXPECT_EQ(ChainRecordValues(*lut), plain) << c.name << " " << i;
      // The large table is one and the same for the instances, while the records that point at it
      // are separate objects.
      EXPECT_EQ(lut->denseLut, luts[0]->denseLut) << c.name << " " << i;
      if (i > 0) {
        EXPECT_NE(lut, luts[0]) << c.name << " " << i;
      }
    }
    // What an instance sets after the build is its own: the next instance's record is as built.
    auto* own = const_cast<PreparedLut*>(luts[0]);
    own->inkThresholds[0] = 5;
    own->slutTableType = 1;
    own->gridTableType = 1;
    EXPECT_EQ(ChainRecordValues(*luts[1]), plain) << c.name;
    EXPECT_EQ(ChainRecordValues(*in.Build(sets[1], pools[1])), plain) << c.name;

    // A chain that fails is refused with its code at every build, and nothing is kept of it.
    in.dimension = c.dimension == 3 ? 4 : 3;
    for (int round = 0; round < 2; ++round) {
      RecordEngineError(0);
      const int64_t failing = SharedTableCache::Process().Builds();
      EXPECT_EQ(in.Build(sets[0], pools[0]), nullptr) << c.name;
      EXPECT_EQ(LastEngineError(), kChainDimension) << c.name;
      // The count has to grow in both rounds. A failure that was kept would answer the second
      // round without a build, and its code might then not be recorded.
      EXPECT_GT(SharedTableCache::Process().Builds(), failing) << c.name;
    }
    RecordEngineError(0);
    for (EnginePool* pool : pools) DestroyPool(pool);
  }
}

// While a chain is shared, the same container under other inputs is a chain of its own: each
// equals its plain build.
TEST(SharedTableThreadTest, EveryInputOfASharedChainTakesPartInItsKey) {
  const std::vector<SharedChainCase> cases = SharedChainCases();
  struct Variation {
    const char* name;
    size_t baseCase;
    std::function<void(SharedChainInputs&)> edit;
    bool changes; // false: the edit leaves the record as it was
  };
  // The brightness edit appears twice. With the conversion adjustable it has to change the chain;
  // with adjustable set to 0 the same edit has to leave the record as it was.
  const Variation variations[] = {
      {"no neutral rows for intent 4", 0, [](SharedChainInputs& in) { in.halftone.intent_type = 4; }, true},
      {"colour gamma", 0, [](SharedChainInputs& in) { in.option.color_adj.gamma = 150; }, true},
      {"brightness", 0, [](SharedChainInputs& in) { in.option.color_adj.brightness = 20; }, true},
      {"brightness of a conversion that is not adjustable", 0,
       [](SharedChainInputs& in) {
         in.option.color_adj.brightness = 20;
         in.conversion.adjustable = 0;
       },
       false},
      {"duty scale", 0, [](SharedChainInputs& in) { in.Duty(700); }, true},
      {"16-bit chain of the 8-bit container", 0, [](SharedChainInputs& in) { in.elementSize = 2; }, true},
      {"blank ink", 0,
       [](SharedChainInputs& in) {
         in.planes.codes[3] = 10;
         in.conversion.channelTreatmentCode = 3;
       },
       true},
      {"no option record", 0, [](SharedChainInputs& in) { in.option = EngineOptionRecord{}; }, true},
      {"the class's ink double gammas", 1, [](SharedChainInputs& in) { in.gammas[2] = 70; }, true},
      {"an ink without a plane", 1, [](SharedChainInputs& in) { in.planes.codes[2] = 10; }, true},
      {"grid scale", 1, [](SharedChainInputs& in) { in.Duty(900); }, true},
  };
  // Held through pointers because SharedChainInputs cannot be copied, and the vector has to grow.
  std::vector<std::unique_ptr<SharedChainInputs>> bases;
  std::vector<SharedTableCache::Table> containers;
  std::vector<std::vector<int64_t>> basePlain;
  // As long as this pool lives, the base chains stay in the cache. An edit that is missing from
  // the key would therefore be answered with the base chain, and the comparison with the plain
  // build would show it.
  EnginePool* held = CreatePool(SharedTestZeroAlloc, std::free, &held); // holds every chain of the test
  for (size_t b = 0; b < 2; ++b) {
    bases.push_back(std::make_unique<SharedChainInputs>(cases[b]));
    containers.push_back(bases.back()->ShareBytes());
    basePlain.push_back(bases.back()->Plain());
    const auto* shared = static_cast<const std::vector<uint8_t>*>(containers.back().get())->data();
    ASSERT_NE(bases.back()->Build(bases.back()->Parse(shared, held), held), nullptr) << b;
  }
  for (const Variation& v : variations) {
    SharedChainInputs in(cases[v.baseCase]);
    v.edit(in);
    const std::vector<int64_t> plain = in.Plain();
    const auto* shared = static_cast<const std::vector<uint8_t>*>(containers[v.baseCase].get())->data();
    // Parsed from the base case's shared container and not from the variation's own bytes, so both
    // chains name the same source and differ in the edit alone.
    const PreparedLut* lut = in.Build(in.Parse(shared, held), held);
    ASSERT_EQ(lut != nullptr, !plain.empty()) << v.name;
    if (lut != nullptr) {
      EXPECT_EQ(ChainRecordValues(*lut), plain) << v.name;
    }
    // Guards the test itself. If an edit had no effect on the plain build, a wrongly shared chain
    // would look right and the case would prove nothing.
    EXPECT_EQ(plain != basePlain[v.baseCase], v.changes) << v.name;
  }
  DestroyPool(held);
}

// A matrix of ranks no other test builds: cell (x, y) holds (x x 7 + y x 131 + salt) mod 4096.
std::vector<uint16_t> SharedMatrixRanks(int w, int h, int salt) {
  std::vector<uint16_t> ranks;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) ranks.push_back(static_cast<uint16_t>((x * 7 + y * 131 + salt) % 4096));
  return ranks;
}

TEST(SharedTableThreadTest, InstancesOnSeveralThreadsShareOneScreenMatrixPerDistinctMatrix) {
  constexpr int kSharedMatrixW = 7, kSharedMatrixH = 5;
  EnginePool* setPool = CreatePool(SharedTestZeroAlloc, std::free, &setPool);
  InkSet* inks = GetInkSet(1, 2, 0, setPool); // codes 1 2 3 0, slots 1 2 3 0
  ASSERT_NE(inks, nullptr);
  const std::vector<uint16_t> ranks = SharedMatrixRanks(kSharedMatrixW, kSharedMatrixH, 2903);
  // The last but one argument is the row shift of the tiling: 2 here and 0 for the other matrix.
  // The cell check further down depends on that 2.
  const testkit::Bytes shared = testkit::PlainMatrixBytes(kSharedMatrixW, kSharedMatrixH, ranks, 16, 2, 0);
  const testkit::Bytes other = testkit::PlainMatrixBytes(4, 2, SharedMatrixRanks(4, 2, 2903), 16, 0, 0);
  DitherMatrixHeader headers[2]{};
  // Views of the byte vectors, which therefore have to outlive the headers read from them and the
  // builds that use those.
  const ResourceBytes sharedBytes{shared.data(), static_cast<uint32_t>(shared.size())};
  const ResourceBytes otherBytes{other.data(), static_cast<uint32_t>(other.size())};
  ASSERT_EQ(ReadDitherMatrixHeader(headers[0], sharedBytes), 1);
  ASSERT_EQ(ReadDitherMatrixHeader(headers[1], otherBytes), 1);
  DitherSet set{};
  set.assignmentType = 1;
  set.inkSet = inks;
  // Slots 0 to 2 share the first header and slot 3 takes the second. Four slots thus hold two
  // distinct matrices, which is the number of builds and of tables expected below.
  for (int slot = 0; slot < 4; ++slot) set.matrices[slot] = &headers[slot == 3 ? 1 : 0];
  const VEX_CPR_JOB_SETTING setting{1, 0, 2, 3, 0, kMatrixLayoutRows, 12, 1, 1, 3, 0};
  int stage = 1; // the separation stage stands in as present

  const int64_t before = SharedTableCache::Process().Builds();
  std::vector<EnginePool*> pools(kSharingThreads);
  std::vector<DitherTableSet*> built(kSharingThreads);
  OnSharingThreadsAtOnce(
      [&](int i) {
        EnginePool*& pool = pools[static_cast<size_t>(i)];
        pool = CreatePool(SharedTestZeroAlloc, std::free, &pool);
      },
      [&](int i) {
        built[static_cast<size_t>(i)] =
            BuildDitherTables(&set, &stage, kOutputHostHalftone, 4, setting, inks, pools[static_cast<size_t>(i)]);
      });
  EXPECT_EQ(SharedTableCache::Process().Builds(), before + 2); // one build per distinct matrix
  ASSERT_NE(built[0], nullptr);
  for (const DitherTableSet* tables : built) {
    ASSERT_NE(tables, nullptr);
    EXPECT_EQ(tables->count, 2);
    for (int ink = 0; ink < 4; ++ink) EXPECT_EQ(tables->tables[ink], built[0]->tables[ink]);
  }
  // The cells each instance would have built: every row, then the first cells of row (y + 2) mod 5.
  const ScreenMatrix& m = *built[0]->tables[0];
  ASSERT_EQ(m.stride, 10);
  for (int y = 0; y < kSharedMatrixH; ++y)
    for (int x = 0; x < m.stride; ++x) {
      // A row has 7 cells of its own and 3 more to fill the stride of 10. For y = 4 and x = 8 the
      // extra cell comes from row (4 + 2) mod 5 = 1, column 1, whose rank is 7 + 131 + 2903 =
      // 3041.
      const int row = x < kSharedMatrixW ? y : (y + 2) % kSharedMatrixH;
      EXPECT_EQ(m.cells[y * m.stride + x], ranks[static_cast<size_t>(row * kSharedMatrixW + x % kSharedMatrixW)]);
    }

  // Another stride is another table; the shared ones go with their last pool.
  DitherTableSet* package = BuildDitherTables(&set, &stage, kOutputSlut, 4, setting, inks, pools[0]);
  ASSERT_NE(package, nullptr);
  EXPECT_NE(package->tables[0], built[0]->tables[0]);
  EXPECT_EQ(package->tables[0]->stride, kSharedMatrixW);
  // The count has grown by four: two matrices at stride 10 and the same two at their plain width
  // for the SLUT output.
  EXPECT_EQ(SharedTableCache::Process().Builds(), before + 4);
  for (EnginePool* pool : pools) DestroyPool(pool);
  const int64_t released = SharedTableCache::Process().Builds();
  EnginePool* again = CreatePool(SharedTestZeroAlloc, std::free, &again);
  ASSERT_NE(BuildDitherTables(&set, &stage, kOutputHostHalftone, 4, setting, inks, again), nullptr);
  EXPECT_EQ(SharedTableCache::Process().Builds(), released + 2);
  DestroyPool(again);
  // Destroyed last, because the ink set lies in this pool and the build just above still used it.
  DestroyPool(setPool);
}

// What a job's builders read of an open resource set, as text.
std::string DescribeResourceSet(const ModeResourceSet* set, const InkSet* inks) {
  // Writes values and no addresses, so sets opened by different instances give equal text when
  // their contents agree. A part that is absent ends the text with "missing:", which the test
  // looks for before it trusts the text as a reference.
  std::ostringstream out;
  if (set == nullptr || inks == nullptr || set->row == nullptr) return "missing: set";
  const SelectedModeRow& r = *set->row;
  out << r.lutListId << ' ' << r.inkTableListId << ' ' << r.ditherListId << ' ' << r.vinfoListId << ' ' << r.inkSet
      << ' ' << r.micro << ' ' << r.inkSetNumber << ' ' << r.doubleGamma0 << ' ' << r.doubleGamma255 << '\n';
  for (int32_t i = 0; i < inks->inkList->count; ++i)
    out << inks->inkList->codes[i] << '/' << inks->maxLevel[i] << '/' << inks->indexOrder[i] << '/'
        << inks->outputOrder[i] << ' ';
  const LutSet* lut = GetModeLutSet(set, 0);
  if (lut == nullptr) return out.str() + "missing: LUT";
  out << "\nLUT " << set->lutSets->count << ' ' << lut->mode << ' ' << lut->clut.grid << ' ' << lut->clut.channels
      << ' ' << lut->positions.count << ' ' << lut->cdbg0 << ' ' << lut->gama << ' ' << lut->bytes.size << ':';
  // Samples 64 bytes, 97 apart, instead of the whole table; the last one is at 6111. The step is
  // odd, so the samples pass through the channels instead of staying on one.
  for (int32_t k = 0; k < 64; ++k) out << ' ' << int{lut->clut.data[k * 97]};
  const InkTable* table = GetModeInkTable(set, 0, 0);
  if (table == nullptr) return out.str() + "missing: ink table";
  out << "\ninks " << table->inkCount << ' ' << table->type;
  for (int32_t i = 0; i < table->inkCount; ++i) {
    const InkTableInk& ink = table->inks[i];
    // The first two bytes of the dot data are joined as a little-endian 16-bit number.
    out << " {" << table->codes[i] << ' ' << ink.levels << ' ' << ink.kinds << ' ' << ink.dotSizes[0] << ' '
        << ink.valueA << ' ' << ink.valueB << ' ' << (ink.dotData[0] | ink.dotData[1] << 8) << '}';
  }
  const DitherSet* dither = set->ditherSets != nullptr ? set->ditherSets->sets[0] : nullptr;
  if (dither == nullptr) return out.str() + "missing: dither set";
  out << "\ndither " << set->ditherSets->count << ' ' << dither->assignmentType;
  for (int32_t i = 0; i < inks->inkList->count; ++i)
    out << " {" << DitherMatrixWidth(dither, i) << 'x' << DitherMatrixHeight(dither, i) << ' '
        << DitherCellValue(dither, i, 3, 5) << '}';
  out << "\ncorrection " << (set->correction != nullptr) << " selection " << (set->selection != nullptr);
  return out.str();
}

// What every host of the test lends: the sample bytes, so that one token stands for all of them.
std::shared_ptr<const void> sharedSampleToken;
// Ignores the context and gives the same token to whichever host asks. That is sound here because
// the hosts are filled with the same sample bytes; hosts with different contents would wrongly
// share one parse.
std::shared_ptr<const void> SharedSampleIdentity(void*) { return sharedSampleToken; }

TEST(SharedTableThreadTest, JobStartsOnSeveralThreadsShareOneParseOfTheirResourceSet) {
  const testkit::SampleCondition c = testkit::SampleConditions()[0];
  const EngineHalftoneRecord h{1, 0, c.intentType, 0, c.htType, c.hResolution, c.vResolution, 2, 0, 1, 1};
  std::string plain;
  {
    testkit::EngineResourceHost host;
    for (auto& [id, bytes] : testkit::SampleHalftoneResources()) host.Put(id, bytes);
    const EngineCallbackSet cb = host.Callbacks(); // no identity: the instance's own parse
    EnginePool* pool = CreatePool(cb.alloc, cb.free, reinterpret_cast<void*>(cb.memsetFn));
    InkSet* inks = nullptr;
    ModeResourceSet* set = OpenResourceSet(&inks, h, cb, pool);
    plain = DescribeResourceSet(set, inks);
    EXPECT_EQ(CloseResourceSet(set), 0);
    DestroyPool(pool);
  }
  // The reference text has to be complete. Otherwise two sets with the same part absent would
  // compare as equal.
  ASSERT_EQ(plain.find("missing:"), std::string::npos) << plain;
  sharedSampleToken = std::make_shared<const int>(0);
  std::vector<std::unique_ptr<testkit::EngineResourceHost>> hosts(kSharingThreads);
  std::vector<EngineCallbackSet> callbacks(kSharingThreads);
  std::vector<EnginePool*> pools(kSharingThreads);
  std::vector<ModeResourceSet*> sets(kSharingThreads);
  std::vector<InkSet*> inks(kSharingThreads);
  OnSharingThreadsAtOnce(
      [&](int i) {
        const auto at = static_cast<size_t>(i);
        // The hosts are held through pointers, so their addresses stay fixed for the callbacks
        // taken from them.
        hosts[at] = std::make_unique<testkit::EngineResourceHost>();
        for (auto& [id, bytes] : testkit::SampleHalftoneResources()) hosts[at]->Put(id, bytes);
        callbacks[at] = hosts[at]->Callbacks();
        callbacks[at].resourceIdentity = &SharedSampleIdentity;
        pools[at] = CreatePool(callbacks[at].alloc, callbacks[at].free, reinterpret_cast<void*>(callbacks[at].memsetFn));
      },
      [&](int i) {
        const auto at = static_cast<size_t>(i);
        sets[at] = OpenResourceSet(&inks[at], h, callbacks[at], pools[at]);
      });
  // One host was read, as the one instance that parses: the others read nothing.
  int readers = 0;
  for (const auto& host : hosts) {
    if (host->TotalReads() == 0) continue;
    ++readers;
    // Seven reads are those of one complete load, and the other hosts are skipped with zero. A
    // load divided between two hosts would fail both this check and the count of readers.
    EXPECT_EQ(host->TotalReads(), 7);
    EXPECT_EQ(host->Outstanding(), 0);
  }
  EXPECT_EQ(readers, 1);
  for (int i = 0; i < kSharingThreads; ++i) {
    const auto at = static_cast<size_t>(i);
    ASSERT_NE(sets[at], nullptr) << i;
    EXPECT_EQ(DescribeResourceSet(sets[at], inks[at]), plain) << i;
    EXPECT_EQ(GetModeLutSet(sets[at], 0), GetModeLutSet(sets[0], 0)) << i;
    EXPECT_EQ(inks[at], inks[0]) << i;
  }
  // Holding returns an owning pointer, but it is stored as a weak one. The test can thus see when
  // the set goes without keeping it alive.
  const std::weak_ptr<const void> held = SharedTableCache::Process().Holding(GetModeLutSet(sets[0], 0), sizeof(LutSet));
  EXPECT_FALSE(held.expired()); // offered as a source the tables built from it name by identity
  for (int i = 0; i < kSharingThreads; ++i) {
    const auto at = static_cast<size_t>(i);
    EXPECT_EQ(CloseResourceSet(sets[at]), 0) << i;
    DestroyPool(pools[at]);
  }
  EXPECT_TRUE(held.expired()); // the set went with the last pool that held it
  // The token is a global, so it is let go here and does not live on into other tests.
  sharedSampleToken = nullptr;
}

// A started sample CMYK job over a resource host of its own.
class SharedTestJob {
public:
  SharedTestJob() {
    for (auto& [id, bytes] : testkit::SampleHalftoneResources()) host_.Put(id, bytes);
    callbacks_ = host_.Callbacks();
    const EngineImageRecord image = test::CmykImage();
    const EngineHalftoneRecord halftone = test::CmykHalftone();
    VEX_CPR_JOB_SETTING setting = test::DefaultSetting();
    // The job is started only if the instance was created, because the second call needs
    // instance_. Both steps have to give 0 for Started to be true.
    started_ = VEX_CreateInstanceEx(&instance_, &image, &halftone, nullptr, &callbacks_, kOutputHostHalftone, 1,
                                    nullptr) == 0 &&
               VEX_StartJob(instance_, &setting, kBandPathJobBuilders) == 0;
  }
  ~SharedTestJob() {
    // Runs before the members are destroyed, so the host and callbacks the instance was created
    // with still exist while it is deleted.
    if (instance_ != nullptr) VEX_DeleteInstance(instance_);
  }
  // A copy would delete the same instance a second time, and its callbacks would still refer to
  // the first object's host.
  SharedTestJob(const SharedTestJob&) = delete;
  SharedTestJob& operator=(const SharedTestJob&) = delete;
  bool Started() const { return started_; }
  // Dereferences the instance unchecked, as the two accessors below do, so Started has to be
  // asserted first.
  EngineInstance& Instance() const { return *instance_; }
  BandStages* Stages() const { return static_cast<BandStages*>(instance_->bandStages); }
  BandProcessing* Processing() const { return static_cast<BandProcessing*>(instance_->bandProcessing); }

private:
  testkit::EngineResourceHost host_;
  EngineCallbackSet callbacks_{};
  EngineInstance* instance_ = nullptr;
  bool started_ = false;
};

// The jobs' class searches their threshold levels once: in a shared dot-size set's entry, named
// by identity, and in entries of each job's own that point at the same tables, named by what each
// ink's search reads. Either way every job's thresholds are what its plain search finds.
TEST(SharedTableThreadTest, JobsOnSeveralThreadsShareOneSearchOfAClasssThresholdLevels) {
  std::vector<std::unique_ptr<SharedTestJob>> jobs;
  for (int i = 0; i < kSharingThreads; ++i) {
    jobs.push_back(std::make_unique<SharedTestJob>());
    ASSERT_TRUE(jobs.back()->Started()) << i;
  }
  const DotSizeEntry* sharedEntry = jobs[0]->Processing()->dotSizes[0][0];
  ASSERT_NE(SharedTableCache::Process().Holding(sharedEntry, sizeof(DotSizeEntry)), nullptr);
  // The shared entry has to be tested first, because the second pass replaces the jobs' entries
  // for good.
  for (const bool ownEntries : {false, true}) {
    SCOPED_TRACE(ownEntries ? "entries of the jobs' own" : "the shared set's entry");
    if (ownEntries)
      for (auto& job : jobs) {
        // A reference to the job's slot, so that assigning to it below swaps the entry the job
        // uses. The copy is shallow: it has a new address but points at the same tables.
        DotSizeEntry*& entry = job->Processing()->dotSizes[0][0];
        auto* own = static_cast<DotSizeEntry*>(PoolAlloc(job->Instance().pool, sizeof(DotSizeEntry)));
        ASSERT_NE(own, nullptr);
        *own = *entry;
        entry = own;
        ASSERT_EQ(SharedTableCache::Process().Holding(own, sizeof(DotSizeEntry)), nullptr);
      }
    EngineJobValues values = jobs[0]->Instance().jobValues;
    for (auto& row : values.thresholds)
      for (int32_t& t : row) t = 0;
    // The two passes use different levels. With the same one, the second could find the result of
    // the first, still held by the jobs' pools, and its count would not grow.
    values.thresholds[0][1] = ownEntries ? 171 : 173; // levels no other test searches
    const int64_t before = SharedTableCache::Process().Builds();
    std::vector<int32_t> codes(kSharingThreads, -1);
    OnSharingThreadsAtOnce([](int) {}, [&](int i) {
      const SharedTestJob& job = *jobs[static_cast<size_t>(i)];
      codes[static_cast<size_t>(i)] =
          ApplyInkThresholds(job.Stages(), job.Processing(), &values, job.Instance().inkSet, job.Instance().pool);
    });
    EXPECT_EQ(SharedTableCache::Process().Builds(), before + 1);
    for (int i = 0; i < kSharingThreads; ++i) {
      const SharedTestJob& job = *jobs[static_cast<size_t>(i)];
      ASSERT_EQ(codes[static_cast<size_t>(i)], 0) << i;
      const InkSet* inks = job.Instance().inkSet;
      const int32_t* thresholds = job.Processing()->chains[0]->lut->inkThresholds;
      for (int32_t j = 0; j < inks->attributeCount; ++j) {
        // The low byte of an attribute is the ink's code.
        const int32_t code = inks->attributes[j] & 0xFF;
        // Starts at -2, so that a search which reports success without writing a result does not
        // go unnoticed.
        int32_t plain = -2;
        ASSERT_EQ(DotLevelIndex(job.Processing()->dotSizes[0][0], values.thresholds[0][j],
                                FindInkIndexPrimary(inks, code), code, inks, job.Instance().pool, &plain),
                  0);
        // The search takes the ink's primary index, while the result is stored under its secondary
        // index. Mixing the two up would compare the thresholds of different inks.
        EXPECT_EQ(thresholds[FindInkIndexSecondary(inks, code)], plain) << i << " ink " << code;
      }
    }
  }
}

// Job starts whose dither set is a record of the shared resource set take one dither entry built
// once for it, the table set and sizes a job's own build gives; a set of the job's own parse is
// built by each job as before.
TEST(SharedTableThreadTest, JobStartsOnSeveralThreadsShareOneDitherEntryOfASharedDitherSet) {
  const testkit::SampleCondition c = testkit::SampleConditions()[0];
  const EngineHalftoneRecord h{1, 0, c.intentType, 0, c.htType, c.hResolution, c.vResolution, 2, 0, 1, 1};
  const VEX_CPR_JOB_SETTING setting = test::DefaultSetting();
  int stage = 1; // the separation stage stands in as present
  sharedSampleToken = std::make_shared<const int>(0);
  struct Opened {
    std::unique_ptr<testkit::EngineResourceHost> host = std::make_unique<testkit::EngineResourceHost>();
    EngineCallbackSet callbacks{};
    EnginePool* pool = nullptr;
    ModeResourceSet* set = nullptr;
    InkSet* inks = nullptr;
    DitherEntry* entries[1] = {};
    int32_t code = -1;
    ~Opened() {
      // The set is closed while its pool still exists. The checks for null allow an Opened whose
      // opening stopped halfway to be destroyed as well.
      if (set != nullptr) CloseResourceSet(set);
      if (pool != nullptr) DestroyPool(pool);
    }
  };
  auto open = [&](Opened& o, bool shared) {
    for (auto& [id, bytes] : testkit::SampleHalftoneResources()) o.host->Put(id, bytes);
    o.callbacks = o.host->Callbacks();
    // The identity is the one difference between the two kinds of job. Without it OpenResourceSet
    // makes the instance's own parse.
    if (shared) o.callbacks.resourceIdentity = &SharedSampleIdentity;
    o.pool = CreatePool(o.callbacks.alloc, o.callbacks.free, reinterpret_cast<void*>(o.callbacks.memsetFn));
    o.set = OpenResourceSet(&o.inks, h, o.callbacks, o.pool);
  };
  auto build = [&](Opened& o) {
    o.code = BuildBandDitherSets(o.entries, o.set, 1, &h, &stage, kOutputHostHalftone, setting, o.inks, o.pool);
  };
  // A job of its own parse: its entry is its own, and it keeps the matrices alive for the others.
  Opened plain;
  // Opened first and kept to the end of the test. Its pool holds the screen matrices, so the jobs
  // find them ready and the growth of one counted below is the dither entry alone.
  open(plain, false);
  ASSERT_NE(plain.set, nullptr);
  build(plain);
  ASSERT_EQ(plain.code, 0);
  std::vector<Opened> jobs(kSharingThreads);
  for (Opened& o : jobs) {
    open(o, true);
    ASSERT_NE(o.set, nullptr);
  }
  const int64_t before = SharedTableCache::Process().Builds();
  OnSharingThreadsAtOnce([](int) {}, [&](int i) { build(jobs[static_cast<size_t>(i)]); });
  EXPECT_EQ(SharedTableCache::Process().Builds(), before + 1);
  const DitherEntry& mine = *plain.entries[0];
  for (int i = 0; i < kSharingThreads; ++i) {
    const Opened& o = jobs[static_cast<size_t>(i)];
    ASSERT_EQ(o.code, 0) << i;
    EXPECT_EQ(o.entries[0], jobs[0].entries[0]) << i;
  }
  const DitherEntry& shared = *jobs[0].entries[0];
  EXPECT_NE(&shared, &mine);
  EXPECT_EQ(shared.count, mine.count);
  // The two entries are different objects, yet their tables have equal addresses, since matrices
  // with the same contents are shared even between a job's own parse and the shared one.
  for (int32_t k = 0; k < kDitherTableSlots; ++k) EXPECT_EQ(shared.tables->tables[k], mine.tables->tables[k]) << k;
  for (int32_t d = 0; d < kMaxInks; ++d) {
    EXPECT_EQ(shared.sizes[d].x, mine.sizes[d].x) << d;
    EXPECT_EQ(shared.sizes[d].y, mine.sizes[d].y) << d;
  }
  // Another order of the matrices' cells is another entry.
  Opened other;
  open(other, true);
  // Changes the cell order alone and keeps the resource set the same, so a different entry shows
  // that the job setting takes part in the key.
  VEX_CPR_JOB_SETTING pairs = setting;
  pairs.DitherOrderType = 1;
  ASSERT_EQ(BuildBandDitherSets(other.entries, other.set, 1, &h, &stage, kOutputHostHalftone, pairs, other.inks,
                                other.pool),
            0);
  EXPECT_NE(other.entries[0], jobs[0].entries[0]);
  jobs.clear();
  sharedSampleToken = nullptr;
}

} // namespace
} // namespace halftone
