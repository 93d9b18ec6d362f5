#include "platform/platform.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

namespace vrr::platform {
namespace {

using namespace std::chrono_literals;

ProgramRequest sh(std::string script) {
  ProgramRequest r;
  r.program = "sh";
  r.args = {"-c", std::move(script)};
  return r;
}

TEST(RunProgram, CapturesBothStreamsAndTheExitCode) {
  auto out = run_program(sh("printf out; printf err >&2; exit 3"));
  ASSERT_TRUE(out) << out.error().report();
  EXPECT_EQ(out->out, "out");
  EXPECT_EQ(out->err, "err");
  EXPECT_EQ(out->exit_code, 3);
  EXPECT_FALSE(out->timed_out);
}

TEST(RunProgram, FeedsStandardInputAndHonoursEnvAndFolder) {
  auto req = sh("cat; printf \"|$VRR_X|\"; pwd");
  // cat sends the input straight back, so writing and reading have to overlap. Writing all of it
  // first would hang: cat blocks on its full output pipe and stops reading.
  std::string big(200000, 'x');  // more than a pipe holds
  req.stdin_data = big;
  req.env = std::vector<std::string>{"VRR_X=42", "PATH=/usr/bin:/bin"};
  req.cwd = "/";
  auto out = run_program(req);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->out, big + "|42|/\n");
}

TEST(RunProgram, ChildInheritsOnlyItsStandardStreams) {
  // A descriptor the caller holds without close-on-exec, as Asio opens its sockets.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  auto out = run_program(sh("ls /proc/self/fd"));
  ::close(fds[0]);
  ::close(fds[1]);
  ASSERT_TRUE(out);
  // 0, 1, 2 and the descriptor ls opens to read the folder.
  EXPECT_EQ(out->out, "0\n1\n2\n3\n");
}

TEST(RunProgram, ChildThatIgnoresItsInputDoesNotHurtTheCaller) {
  auto req = sh("exit 0");
  // The shell exits without reading, so the write meets a closed pipe. By default that raises
  // SIGPIPE, which would end the calling process.
  req.stdin_data = std::string(1 << 20, 'y');
  auto out = run_program(req);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->exit_code, 0);
}

TEST(RunProgram, TimeoutKillsTheWholeGroup) {
  // The background sleep inherits the output pipe. Killing just the shell would leave the pipe
  // open, and a reader waiting for its end would sit there for 30 seconds.
  auto req = sh("sleep 30 & sleep 30; echo never");
  req.timeout = 300ms;
  auto start = std::chrono::steady_clock::now();
  auto out = run_program(req);
  ASSERT_TRUE(out);
  EXPECT_TRUE(out->timed_out);
  EXPECT_EQ(out->exit_code, -1);
  EXPECT_EQ(out->term_signal, SIGKILL);
  EXPECT_EQ(out->out, "");
  // Generous bound: only catches a run that waited for the sleeps.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
}

TEST(RunProgram, MissingProgramIsAnError) {
  ProgramRequest req;
  req.program = "vrr-no-such-program-xyz";
  auto out = run_program(req);
  ASSERT_FALSE(out);
  EXPECT_NE(out.error().full_text().find("vrr-no-such-program-xyz"), std::string::npos);
}

TEST(ProcessInfo, IdExecutableAndMachineId) {
  EXPECT_EQ(process_id(), static_cast<long>(::getpid()));
  auto exe = executable_path();
  ASSERT_TRUE(exe);
  // This is the file name of the test program itself, so renaming the build target breaks the
  // check.
  EXPECT_EQ(exe->filename(), "test_platform");
  // Not every container has a machine id; when there is one it is not empty.
  if (auto id = machine_id()) {
    EXPECT_FALSE(id->empty());
  }
}

TEST(ProcessInfo, ExecutableOfALinkLosesTheMarkOfAReplacedFile) {
  EXPECT_EQ(executable_from_link("/opt/a b/vrr (deleted)"), "/opt/a b/vrr");
  EXPECT_EQ(executable_from_link("/opt/vrr"), "/opt/vrr");
  EXPECT_EQ(executable_from_link(" (deleted)"), " (deleted)");
}

TEST(ProcessInfo, HostNameIsTheNodeNameTheSystemPrints) {
  auto printed = run_program(sh("uname -n"));
  ASSERT_TRUE(printed && printed->exit_code == 0);
  auto name = host_name();
  ASSERT_TRUE(name);
  EXPECT_EQ(*name + "\n", printed->out);
}

TEST(OpenFileLimit, TheSoftLimitIsRaisedToTheHardOne) {
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
  for (rlim_t soft : {rlim_t{256}, before.rlim_max}) {
    rlimit lowered = before;
    lowered.rlim_cur = std::min(soft, before.rlim_max);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    EXPECT_EQ(platform::raise_open_file_limit(), before.rlim_max);
    rlimit after{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &after), 0);
    EXPECT_EQ(after.rlim_cur, before.rlim_max);
  }
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &before), 0);
}

TEST(RegOutput, TakesTheLastPieceOfTheFirstMatchingLine) {
  const char* out =
      "\r\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Cryptography\r\n"
      "    MachineGuid    REG_SZ    6f9619ff-8b86-d011-b42d-00c04fc964ff  \r\n"
      "    MachineGuid    REG_SZ    second\r\n";
  // The trailing spaces and \r are no piece of their own, and the second matching line is ignored.
  EXPECT_EQ(machine_guid_from_reg_output(out), "6f9619ff-8b86-d011-b42d-00c04fc964ff");
  EXPECT_EQ(machine_guid_from_reg_output("ERROR: not found\r\n"), std::nullopt);
  EXPECT_EQ(machine_guid_from_reg_output(""), std::nullopt);
}

}  // namespace
}  // namespace vrr::platform
