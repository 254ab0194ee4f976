#pragma once
// A test fixture with a fresh, empty directory of its own, `dir`, removed after the test.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/TempDir.h"

namespace valdorin::testing {

class ScratchDir : public ::testing::Test {
  protected:
    void SetUp() override {
        // Named after the test, so that a directory left by a crash tells whose it was.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("valdorin-") + info->test_suite_name() + "." + info->name();
        for (char& c : name)
            if (c == '/')
                c = '_';
        scratch_.emplace(name);
        dir = scratch_->path();
    }
    void TearDown() override { scratch_.reset(); }

    std::filesystem::path dir;

  private:
    std::optional<TempDir> scratch_;
};

}  // namespace valdorin::testing
