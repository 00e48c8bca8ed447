// SPDX-License-Identifier: MIT
// The plugin as the shell drives it: the first copy owns the name and hands calls to the
// activation, a second copy (a real process) hands over and ends with status 0 silently,
// and the exit notice gives the name back.
#include "single_instance/single_instance.h"

#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "fake_app.h"
#include "private_bus.h"
#include "single_instance/hand_over.h"
#include "single_instance/name_owner.h"

namespace tavolo::single_instance {
namespace {

using testing::FakeApp;

struct Activation {
  shell::App* app;
  std::vector<std::string> argv;
  std::string cwd;
};

class PluginTest : public testing::PrivateBus {
 protected:
  void SetUp() override {
    PrivateBus::SetUp();
    GMallocPtr<char> dir(g_dir_make_tmp("single-instance-XXXXXX", nullptr));
    ASSERT_TRUE(dir);
    GMallocPtr<char> resolved(realpath(dir.get(), nullptr));
    scratch_ = resolved.get();
  }
  void TearDown() override {
    g_spawn_command_line_sync(("rm -rf '" + scratch_ + "'").c_str(), nullptr, nullptr, nullptr, nullptr);
    PrivateBus::TearDown();
  }

  // Options whose activation records each call instead of touching windows.
  PluginOptions recording_options() {
    PluginOptions options;
    options.on_activation = [this](shell::App& app, std::vector<std::string> argv, std::string cwd) {
      std::scoped_lock lock(mutex_);
      activations_.push_back({&app, std::move(argv), std::move(cwd)});
    };
    return options;
  }
  std::unique_ptr<shell::Plugin> recording_plugin() { return make_plugin(recording_options()); }
  std::vector<Activation> activations() {
    std::scoped_lock lock(mutex_);
    return activations_;
  }

  struct Run {
    int status = -1;
    std::string out, err;
  };
  // Starts the second-copy program from `directory` (removed first when `delete_directory`)
  // with the given arguments and bus address.
  Run run_second_copy(const std::vector<std::string>& args, const std::string& directory,
                      bool delete_directory, const std::string& bus_address) {
    static constexpr const char* kScript =
        "cd \"$1\" || exit 99; shift; "
        "if [ \"$SECOND_COPY_DELETE\" = 1 ]; then rmdir \"$PWD\" || exit 98; fi; "
        "exec \"$@\"";
    std::vector<std::string> command = {"/bin/sh", "-c", kScript, "sh", directory, SECOND_COPY_PROGRAM};
    command.insert(command.end(), args.begin(), args.end());
    std::vector<char*> argv;
    argv.reserve(command.size() + 1);
    for (auto& element : command) argv.push_back(element.data());
    argv.push_back(nullptr);

    char** environment = g_get_environ();
    environment = g_environ_setenv(environment, "DBUS_SESSION_BUS_ADDRESS", bus_address.c_str(), TRUE);
    environment = g_environ_setenv(environment, "SECOND_COPY_CLEANUP_MARK", cleanup_mark().c_str(), TRUE);
    environment = g_environ_setenv(environment, "SECOND_COPY_DELETE", delete_directory ? "1" : "0", TRUE);
    char* out = nullptr;
    char* err = nullptr;
    Run run;
    const bool spawned = g_spawn_sync(nullptr, argv.data(), environment, G_SPAWN_DEFAULT, nullptr, nullptr,
                                      &out, &err, &run.status, nullptr);
    g_strfreev(environment);
    EXPECT_TRUE(spawned);
    run.out = out ? out : "";
    run.err = err ? err : "";
    g_free(out);
    g_free(err);
    return run;
  }

  std::string cleanup_mark() const { return scratch_ + "/cleanup-ran"; }
  bool cleanup_ran() const { return g_file_test(cleanup_mark().c_str(), G_FILE_TEST_EXISTS); }
  std::string make_directory(const std::string& name) const {
    const std::string path = scratch_ + "/" + name;
    EXPECT_EQ(g_mkdir(path.c_str(), 0700), 0) << path;
    return path;
  }

  std::string scratch_;
  std::mutex mutex_;
  std::vector<Activation> activations_;
};

TEST_F(PluginTest, SecondCopyHandsOverAndEndsSilently) {
  FakeApp app;
  auto plugin = recording_plugin();
  ASSERT_TRUE(plugin->initialize(app));

  const std::string plain = make_directory("plain");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string directory;
    bool delete_directory;
    std::vector<std::string> expected_args;
    std::string expected_cwd;
  };
  const Case cases[] = {
      {"address argument",
       {"https://elsewhere.example/", "--new-window"},
       plain,
       false,
       {"https://elsewhere.example/", "--new-window"},
       plain},
      {"invalid UTF-8 argument",
       {"a\xff\xfe"
        "b",
        ""},
       plain,
       false,
       {"a\xef\xbf\xbd\xef\xbf\xbd"
        "b",
        ""},
       plain},
      {"directory name not UTF-8", {}, make_directory("w\xfe"), false, {}, scratch_ + "/w\xef\xbf\xbd"},
      {"deleted working directory", {}, make_directory("gone"), true, {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = activations().size();
    g_remove(cleanup_mark().c_str());
    const Run run = run_second_copy(c.args, c.directory, c.delete_directory, address_);
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << "wait status " << run.status;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(cleanup_ran());
    const auto received = activations();
    ASSERT_EQ(received.size(), before + 1);
    std::vector<std::string> expected_argv = {SECOND_COPY_PROGRAM};  // element 0 as invoked
    expected_argv.insert(expected_argv.end(), c.expected_args.begin(), c.expected_args.end());
    EXPECT_EQ(received.back().argv, expected_argv);
    EXPECT_EQ(received.back().cwd, c.expected_cwd);
    EXPECT_EQ(received.back().app, &app);
  }
}

TEST_F(PluginTest, WithoutAUsableBusEveryCopyRunsOnSilently) {
  FakeApp app;
  auto plugin = recording_plugin();
  ASSERT_TRUE(plugin->initialize(app));  // an owner exists, but on another bus

  const std::string directory = make_directory("d");
  for (const char* address : {"unix:path=/nonexistent/tavolo-test/bus", "this is no address", ""}) {
    SCOPED_TRACE(address);
    const Run run = run_second_copy({}, directory, false, address);
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 3) << "wait status " << run.status;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_FALSE(cleanup_ran());
  }
  EXPECT_TRUE(activations().empty());
}

TEST_F(PluginTest, AClaimStartedBeforeTheToolkitIsTakenOverByInitialisation) {
  // As the launch does it: the claim runs while the toolkit starts; initialisation takes
  // its answer, and from then on hand-overs reach the activation.
  auto early = std::make_shared<EarlyClaim>();
  bool goes_on = false;
  early->start("a.b-c", address_, nullptr, [&goes_on] { goes_on = true; });
  PluginOptions options = recording_options();
  options.early_claim = early;
  auto plugin = make_plugin(std::move(options));
  FakeApp app;
  ASSERT_TRUE(plugin->initialize(app));
  EXPECT_TRUE(goes_on);
  EXPECT_EQ(hand_over(connect(), *service_names("a.b-c"), {"tavolo", "x"}, "/"), HandOverOutcome::Done);
  const auto received = activations();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].app, &app);
  EXPECT_EQ(received[0].argv, (std::vector<std::string>{"tavolo", "x"}));
  plugin->on_exit();
}

TEST_F(PluginTest, DefaultActivationPostsToTheMainWindow) {
  FakeApp app;
  app.window_by_view = {{"main", 1}};
  app.window_labels = {{1, "main"}};
  app.views_of_window = {{1, {"main"}}};
  auto plugin = make_plugin();
  ASSERT_TRUE(plugin->initialize(app));
  EXPECT_EQ(hand_over(connect(), *service_names("a.b-c"), {"tavolo"}, "/"), HandOverOutcome::Done);
  std::scoped_lock lock(app.mutex_);
  EXPECT_EQ(app.posted.size(), 2u);
}

TEST_F(PluginTest, SecondCopyOfAnOwnerThatNeverAnswersFailsAtTheLimit) {
  // The owner's calls are dispatched to a context nobody runs, as in a stopped or hung copy.
  auto frozen = connect();
  GMainContext* never_run = g_main_context_new();
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
      "<node><interface name='org.SingleInstance.DBus'><method name='ExecuteCallback'>"
      "<arg name='argv' type='as' direction='in'/><arg name='cwd' type='s' direction='in'/>"
      "</method></interface></node>",
      nullptr);
  const GDBusInterfaceVTable vtable = {[](GDBusConnection*, const char*, const char*, const char*,
                                          const char*, GVariant*, GDBusMethodInvocation*, gpointer) {},
                                       nullptr,
                                       nullptr,
                                       {}};
  g_main_context_push_thread_default(never_run);
  const guint registration = g_dbus_connection_register_object(
      frozen.get(), "/a/b_c/SingleInstance", node->interfaces[0], &vtable, nullptr, nullptr, nullptr);
  g_main_context_pop_thread_default(never_run);
  ASSERT_NE(registration, 0u);
  const auto reply =
      call(frozen.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
           "RequestName", g_variant_new("(su)", "a.b-c.SingleInstance", 4u));
  ASSERT_TRUE(reply.body) << reply.error;

  FakeApp app;
  bool cleaned_up = false;
  app.on_cleanup = [&] { cleaned_up = true; };
  PluginOptions options;
  options.hand_over_limit = std::chrono::milliseconds(300);
  const auto started = std::chrono::steady_clock::now();
  const auto initialized = make_plugin(std::move(options))->initialize(app);
  const auto waited = std::chrono::steady_clock::now() - started;

  ASSERT_FALSE(initialized) << "a hand-over nobody answers must not end like one that was answered";
  EXPECT_NE(initialized.error().message.find("não respondeu"), std::string::npos)
      << initialized.error().message;
  EXPECT_GE(waited, std::chrono::milliseconds(300));
  EXPECT_LT(waited, std::chrono::seconds(10));
  EXPECT_FALSE(cleaned_up);

  g_dbus_connection_unregister_object(frozen.get(), registration);
  g_dbus_node_info_unref(node);
  g_main_context_unref(never_run);
}

TEST_F(PluginTest, AnOwnerThatLeavesBeforeTheHandOverLeavesTheNameToThisCopy) {
  // A copy closing just as this one starts: it still holds the name when this copy asks for
  // it, and is gone when the call goes out (the argument vector is read in between).
  auto closing = connect();
  ASSERT_TRUE(call(closing.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                   "RequestName", g_variant_new("(su)", "a.b-c.SingleInstance", 4u))
                  .body);
  FakeApp app;
  // Only the hand-over's exit runs the clean-up; this copy must not take that way out.
  app.on_cleanup = [] {
    std::fputs("the launch ended as a second copy although nobody was handed anything\n", stderr);
    std::_Exit(1);
  };
  PluginOptions options = recording_options();
  options.argument_vector = [&closing] {
    if (closing) {
      g_dbus_connection_close_sync(closing.get(), nullptr, nullptr);
      closing.reset();
    }
    return std::vector<std::string>{"tavolo"};
  };
  auto plugin = make_plugin(std::move(options));
  ASSERT_TRUE(plugin->initialize(app));

  // This copy owns the name now: the next launch reaches its activation.
  EXPECT_EQ(hand_over(connect(), *service_names("a.b-c"), {"tavolo", "next"}, "/"), HandOverOutcome::Done);
  const auto received = activations();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].argv, (std::vector<std::string>{"tavolo", "next"}));
  plugin->on_exit();
}

TEST_F(PluginTest, ExitNoticeGivesTheNameBack) {
  FakeApp app;
  auto plugin = recording_plugin();
  ASSERT_TRUE(plugin->initialize(app));
  const ServiceNames names = *service_names("a.b-c");
  EXPECT_TRUE(
      std::holds_alternative<NameTaken>(claim_name(address_, names, [](const auto&, const auto&) {})));
  plugin->on_exit();
  EXPECT_TRUE(std::holds_alternative<std::unique_ptr<NameOwner>>(
      claim_name(address_, names, [](const auto&, const auto&) {})));
}

TEST_F(PluginTest, IdentifierWithoutAValidBusNameIsAnError) {
  FakeApp app("a..b");
  const auto initialized = make_plugin()->initialize(app);
  ASSERT_FALSE(initialized);
  EXPECT_NE(initialized.error().message.find("a..b"), std::string::npos);
}

}  // namespace
}  // namespace tavolo::single_instance
