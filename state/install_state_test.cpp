#include "state/install_state.h"

#include <gtest/gtest.h>

namespace {

int g_destroyed = 0;
void countDestroy(void* object) {
  g_destroyed += *static_cast<int*>(object);
  delete static_cast<int*>(object);
}

// Each object is destroyed exactly once, by whichever owner holds it last.
TEST(OpaqueOwner, DestroysWhatItHoldsOnceWhateverTheWayOut) {
  g_destroyed = 0;
  {
    OpaqueOwner a;
    a.reset(new int(1), countDestroy);
    a.reset(new int(10), countDestroy);  // replaces: the first goes
    EXPECT_EQ(g_destroyed, 1);
    OpaqueOwner b;
    b.reset(new int(100), countDestroy);
    b = std::move(a);  // b's own object goes, a's moves over
    EXPECT_EQ(g_destroyed, 101);
    EXPECT_FALSE(a);
    EXPECT_EQ(*static_cast<int*>(b.get()), 10);
    OpaqueOwner c(std::move(b));
    EXPECT_FALSE(b);
  }  // c goes with the last one
  EXPECT_EQ(g_destroyed, 111);

  // The state's own reset to a fresh record frees its task too.
  installState().downloadTask.reset(new int(1000), countDestroy);
  installState() = InstallState();
  EXPECT_EQ(g_destroyed, 1111);
  EXPECT_FALSE(installState().downloadTask);
}

}  // namespace
