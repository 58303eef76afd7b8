// The command resource writes through the spool channel: each command reaches the caller's spool
// function as one block.
#include <gtest/gtest.h>

#include "CommandResource.h"
#include "SpoolerSink.h"
#include "testkit/CommandResourceBuilder.h"
#include "testkit/RecordingSpool.h"

namespace pipeline {
namespace {

TEST(SpoolerSink, CommandsReachTheSpoolFunctionOneBlockEach) {
  testkit::CommandResourceBuilder builder;
  builder.Group(3).Command().Literal({0x1B, 'i'}).Command().Literal({1, 2, 3});
  const std::vector<uint8_t> file = builder.Build();
  CommandResource resource;
  ASSERT_TRUE(resource.Parse(file, nullptr, nullptr));
  testkit::RecordingSpool spool;
  Spooler spooler(0, reinterpret_cast<AnySpoolFunction>(&testkit::RecordingSpool::Plain), &spool);
  SpoolerSink sink(spooler);
  ASSERT_EQ(resource.Send(3, sink), TROV_OK);
  ASSERT_EQ(spool.Count(), 2u);
  EXPECT_EQ(spool.Bytes(), (std::vector<uint8_t>{0x1B, 'i', 1, 2, 3}));
  EXPECT_EQ(sink.Send(file.data(), -1), 0);
}

} // namespace
} // namespace pipeline
