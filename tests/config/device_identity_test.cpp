/*
 * Checks how a device id and name are chosen from a chain of sources. The fixture replaces the
 * environment, machine id, host name program, id file, clock and process id with values the tests
 * control, which makes even generated ids predictable. For the id the chain runs from the variable
 * to the machine id, the stored file and finally a generated value. Separate tests cover the keyed
 * hash of the machine id and the real sources of the machine running them.
 */
#include "config/device_identity.hpp"

#include "config/env_guard.hpp"
#include "util/files.hpp"
#include "util/strings.hpp"

#include <gtest/gtest.h>

#include <map>

namespace vrr {
namespace {

class DeviceIdentityTest : public ::testing::Test {
 protected:
  // The functions read the fixture's fields when called, not when built, so a test can change a
  // field and resolve again.
  DeviceSources sources() {
    DeviceSources s;
    s.env = [this](std::string_view name) -> std::optional<std::string> {
      auto it = vars.find(std::string(name));
      if (it == vars.end()) return std::nullopt;
      return it->second;
    };
    s.machine_id = [this] { return machine; };
    s.host_name = [this] {
      ++hostname_runs;
      return hostname;
    };
    s.device_id_file = dir.path() / ".vontari" / "device_id";
    // Fixed at 0xabc nanoseconds and, below, process 0x1f, so a generated id is exactly
    // "dev-abc-1f".
    s.now = [] { return std::chrono::system_clock::time_point(std::chrono::nanoseconds(0xabc)); };
    s.process_id = [] { return 0x1f; };
    return s;
  }
  DeviceIdentity resolve() { return resolve_device_identity_from(sources()); }

  testing::TempDir dir;
  std::map<std::string, std::string> vars;
  // Empty means the machine has no id, which sends the resolver on to the stored file. An empty
  // hostname likewise means the program gave no answer.
  std::optional<std::string> machine;
  std::optional<std::string> hostname;
  // Counts calls to the host name source, so a test can prove that it was not consulted.
  int hostname_runs = 0;
};

TEST_F(DeviceIdentityTest, EnvironmentIdIsTrimmedAndUsedAsGiven) {
  vars["VONTARI_DEVICE_ID"] = "  box1  ";
  // A usable machine id is present as well, which shows that the variable comes first.
  machine = "0123456789abcdef";
  EXPECT_EQ(resolve().id, "box1");
}

TEST_F(DeviceIdentityTest, MachineIdKeepsLettersAndDigitsInLowerCase) {
  machine = "6F9619FF-8B86-D011-B42D-00C04FC964FF\n";
  EXPECT_EQ(resolve().id, "dev-6f9619ff8b86d011b42d00c04fc964ff");
}

TEST(AppSpecificMachineId, IsAKeyedHashOfTheMachineIdNeverTheIdItself) {
  const std::string machine = "0123456789abcdef0123456789abcdef";
  auto id = app_specific_machine_id(machine + "\n");
  // Must be an assertion: the lines below dereference the result.
  ASSERT_TRUE(id);
  // HMAC-SHA256(key = machine id, message = this program's application id), first 128 bits,
  // version 4 marks: computed independently.
  EXPECT_EQ(*id, "da50fcd21540498a945db30bbc755bd2");
  EXPECT_EQ(id->size(), 32u);
  EXPECT_EQ(id->find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(id->find(machine), std::string::npos);
  // Stable, and the same id in UUID form or capitals gives the same value.
  EXPECT_EQ(app_specific_machine_id(machine), id);
  EXPECT_EQ(app_specific_machine_id("01234567-89AB-CDEF-0123-456789ABCDEF"), id);
  // Another machine, another id.
  EXPECT_NE(app_specific_machine_id("1123456789abcdef0123456789abcdef"), id);
  // Refused inputs include too few digits, a 32-character text ending in "g", which is not a hex
  // digit, and 34 digits.
  for (const char* bad :
       {"", "0123", "0123456789abcdef0123456789abcdeg", "0123456789abcdef0123456789abcdef00",
        "00000000000000000000000000000000"}) {
    EXPECT_EQ(app_specific_machine_id(bad), std::nullopt) << bad;
  }
}

#ifndef _WIN32
TEST(AppSpecificMachineId, ThisMachineSendsOnlyTheAppSpecificForm) {
  auto raw = read_file("/etc/machine-id");
  // Containers and some systems have no usable file, in which case there is nothing to compare.
  if (!raw || !app_specific_machine_id(*raw)) GTEST_SKIP() << "no machine id here";
  auto sent = system_device_sources().machine_id();
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent, app_specific_machine_id(*raw));
  // Searched in both directions, so neither value may contain the other, even in part of a longer
  // text.
  EXPECT_EQ(trim_copy(*raw).find(*sent), std::string::npos);
  EXPECT_EQ(sent->find(trim_copy(*raw)), std::string::npos);
}
#endif

TEST_F(DeviceIdentityTest, ShortMachineIdFallsThrough) {
  // The hyphen is dropped before counting, so this leaves "abcdefg". Eight characters are enough,
  // as the next line shows.
  EXPECT_EQ(device_id_from_machine_id("abc-defg"), std::nullopt);  // 7 left
  EXPECT_EQ(device_id_from_machine_id("abcd-efgh"), "dev-abcdefgh");
  machine = "1234567";
  ASSERT_TRUE(write_file_atomic(dir.path() / ".vontari" / "device_id", "  stored-id-1 \n"));
  // Seven characters are too few for a machine id, so the stored id is used, without its spaces
  // and line break.
  EXPECT_EQ(resolve().id, "stored-id-1");
}

TEST_F(DeviceIdentityTest, ShortStoredIdIsReplacedByAGeneratedOne) {
  auto file = dir.path() / ".vontari" / "device_id";
  ASSERT_TRUE(write_file_atomic(file, " short  "));
  EXPECT_EQ(resolve().id, "dev-abc-1f");
  EXPECT_EQ(read_file(file), "dev-abc-1f");  // no line break
  // The written id is used from then on.
  machine.reset();
  EXPECT_EQ(resolve().id, "dev-abc-1f");
}

TEST_F(DeviceIdentityTest, UnwritableIdFileStillGivesAnId) {
  // A plain file where the folder should be makes it impossible to create device_id inside it.
  // Resolving must still return the generated id.
  ASSERT_TRUE(write_file_atomic(dir.path() / ".vontari", "a file, not a folder"));
  EXPECT_EQ(resolve().id, "dev-abc-1f");
}

TEST_F(DeviceIdentityTest, GeneratedIdFormat) {
  using namespace std::chrono;
  // Both numbers are written in hex: 255 is ff and 4096 is 1000. A time before the epoch counts as
  // 0.
  EXPECT_EQ(generate_device_id(system_clock::time_point(nanoseconds(255)), 4096), "dev-ff-1000");
  EXPECT_EQ(generate_device_id(system_clock::time_point(nanoseconds(-5)), 1), "dev-0-1");
}

TEST_F(DeviceIdentityTest, NameSources) {
  hostname = "  from-program \n";
  vars["COMPUTERNAME"] = " PC1 ";
  vars["HOSTNAME"] = "host1";
  // COMPUTERNAME comes first and keeps its spaces, unlike the program's answer, which is trimmed
  // below.
  EXPECT_EQ(resolve().name, " PC1 ");  // as it is
  vars.erase("COMPUTERNAME");
  EXPECT_EQ(resolve().name, "host1");
  EXPECT_EQ(hostname_runs, 0);

  // A blank COMPUTERNAME does not fall back to HOSTNAME but to the program.
  vars["COMPUTERNAME"] = "   ";
  // HOSTNAME still holds "host1" here, so the result shows that it was passed over.
  EXPECT_EQ(resolve().name, "from-program");

  // Invalid UTF-8, blank text and no answer at all end in the same fixed name, so the name is
  // never empty.
  hostname = "\xff\xfe";
  EXPECT_EQ(resolve().name, "RO-Rirado-Host");
  hostname = "  ";
  EXPECT_EQ(resolve().name, "RO-Rirado-Host");
  hostname.reset();
  EXPECT_EQ(resolve().name, "RO-Rirado-Host");
}

TEST(DeviceIdentitySystem, ResolvesOnThisMachine) {
  testing::TempDir home;
  testing::EnvGuard env;
  // Points the id file at the temporary folder, so a generated id is not written to the user's own
  // home.
  env.set("HOME", home.path().string());
  env.unset("VONTARI_DEVICE_ID");
  auto first = AppConfig::resolve_device_identity();
  EXPECT_GT(first.id.size(), 7u);
  EXPECT_FALSE(first.name.empty());
  EXPECT_EQ(AppConfig::resolve_device_identity().id, first.id);  // stable across calls
}

}  // namespace
}  // namespace vrr
