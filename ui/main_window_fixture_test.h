// A test fixture that loads the main window and keeps its skin model in win_.
// Base is ::testing::Test or ::testing::TestWithParam<...>.
#pragma once

#include <gtest/gtest.h>

#include "skin/window.h"
#include "ui/form.h"
#include "ui/main_window.h"

template <class Base>
class MainWindowFixture : public Base {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ui::loadMainWindow(ui::FormHandlers()));
    win_ = ui::mainSkinWindowForTesting();
    ASSERT_NE(win_, nullptr);
  }
  void TearDown() override { ui::closeMainWindowForTesting(); }

  skin::Window* win_ = nullptr;
};
