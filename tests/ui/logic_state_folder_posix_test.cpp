// Where the history is kept on Linux and macOS: the XDG state folder, or its default under the
// home folder when the variable is unset, empty or not an absolute path.
#include "support/environment.h"
#include "ui/logic/history_log.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

struct StateFolderCase {
    const char* name;
    std::optional<std::string> xdgStateHome; // nothing: unset
    std::filesystem::path expected;
};

void PrintTo(const StateFolderCase& c, std::ostream* out) {
    *out << c.name;
}

class StateFolderTest : public testing::TestWithParam<StateFolderCase> {
  protected:
    void TearDown() override {
        if (m_home) {
            SetEnvironment("HOME", *m_home);
        }
    }

  private:
    std::optional<std::string> m_home = std::getenv("HOME") != nullptr
                                            ? std::optional<std::string>(std::getenv("HOME"))
                                            : std::nullopt;
};

TEST_P(StateFolderTest, FollowsTheXdgRule) {
    const StateFolderCase& c = GetParam();
    SetEnvironment("HOME", "/home/desk");
    if (c.xdgStateHome) {
        SetEnvironment("XDG_STATE_HOME", *c.xdgStateHome);
    } else {
        UnsetEnvironment("XDG_STATE_HOME");
    }
    EXPECT_EQ(HistoryLogFile(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StateFolderTest,
    testing::Values(
        StateFolderCase{"set", "/var/state", "/var/state/veltor-updater/history.log"},
        StateFolderCase{"unset", std::nullopt,
                        "/home/desk/.local/state/veltor-updater/history.log"},
        StateFolderCase{"empty", "", "/home/desk/.local/state/veltor-updater/history.log"},
        StateFolderCase{"relative", "state", "/home/desk/.local/state/veltor-updater/history.log"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
