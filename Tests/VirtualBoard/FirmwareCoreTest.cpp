// SPDX-License-Identifier: BSD-2-Clause-Patent
// The firmware core's rules, exercised through the boot services table as an
// image would call it.
#include "BoardFixture.h"
#include "Firmware/FirmwareCore.h"

#include <Guid/EventGroup.h>
#include <Protocol/EcPlatform.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace vb {
namespace {

EFI_GUID kGuidA = {0x11111111, 0x2222, 0x3333, {0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB}};
EFI_GUID kGuidB = {0xCAFE0001, 0x0002, 0x0003, {0, 1, 2, 3, 4, 5, 6, 7}};

class FirmwareCoreTest : public BoardFixture {
protected:
  // The boot services table of the board's own core, called as an image would call it.
  EFI_BOOT_SERVICES *bs() { return board().firmware().BootServices(); }
  FirmwareCore &core() { return board().firmware(); }
};

TEST_F(FirmwareCoreTest, TplChangesAreTracedAndBrokenRulesReported) {
  AllowFaults();
  struct Case {
    const char *what;
    EFI_TPL first, second; // raise to `first`, then the second call
    bool secondIsRaise;
    bool broken;
  };
  const Case cases[] = {
      {"raise then restore", TPL_NOTIFY, TPL_APPLICATION, false, false},
      {"raise to the same level", TPL_CALLBACK, TPL_CALLBACK, true, false},
      {"raise below the current level", TPL_NOTIFY, TPL_CALLBACK, true, true},
      {"restore above the current level", TPL_CALLBACK, TPL_NOTIFY, false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a fresh core at TPL_APPLICATION on the board's machine, so its events land in
    // the shared trace after eventsBefore.
    FirmwareCore fresh(board().machine(), config);
    size_t eventsBefore = board().trace().Events().size();
    // RaiseTPL returns the level before the raise.
    EXPECT_EQ(fresh.BootServices()->RaiseTPL(c.first), static_cast<EFI_TPL>(TPL_APPLICATION));
    if (c.secondIsRaise) {
      EXPECT_EQ(fresh.BootServices()->RaiseTPL(c.second), c.first);
    } else {
      fresh.BootServices()->RestoreTPL(c.second);
    }
    // The level is taken even when the change breaks the rule; the break is only reported.
    EXPECT_EQ(fresh.CurrentTpl(), c.second);
    std::vector<Event> events(board().trace().Events().begin() + eventsBefore,
                              board().trace().Events().end());
    // Every case gives two tpl events; a broken rule adds a third, a fault event.
    ASSERT_EQ(events.size(), c.broken ? 3u : 2u);
    EXPECT_EQ(events[0]["ev"], "tpl");
    EXPECT_EQ(events[0]["op"], "raise");
    EXPECT_EQ(events[0]["from"], TPL_APPLICATION);
    EXPECT_EQ(events[0]["to"], c.first);
    EXPECT_EQ(events[1]["op"], c.secondIsRaise ? "raise" : "restore");
    EXPECT_EQ(events[1]["from"], c.first);
    EXPECT_EQ(events[1]["to"], c.second);
    EXPECT_EQ(events[1].contains("fault"), c.broken);
    if (c.broken) {
      EXPECT_EQ(events[2]["ev"], "fault");
      // The fault event's text is the same text carried in the offending tpl event's fault field.
      EXPECT_EQ(events[2]["what"], events[1]["fault"]);
    }
  }
}

TEST_F(FirmwareCoreTest, PoolIsCountedAndBadFreesAreReported) {
  AllowFaults();
  VOID *first = nullptr;
  VOID *second = nullptr;
  ASSERT_EQ(bs()->AllocatePool(EfiBootServicesData, 16, &first), EFI_SUCCESS);
  // A zero-size request still succeeds and gets its own address.
  ASSERT_EQ(bs()->AllocatePool(EfiBootServicesData, 0, &second), EFI_SUCCESS);
  EXPECT_NE(first, second);
  EXPECT_EQ(core().PoolOutstanding(), 2u);

  EXPECT_EQ(bs()->FreePool(first), EFI_SUCCESS);
  EXPECT_TRUE(Faults().empty());
  // A second free of the same block, a pointer that pool never returned, and null each give
  // EFI_INVALID_PARAMETER and one fault.
  EXPECT_EQ(bs()->FreePool(first), EFI_INVALID_PARAMETER);
  int local = 0;
  EXPECT_EQ(bs()->FreePool(&local), EFI_INVALID_PARAMETER);
  EXPECT_EQ(bs()->FreePool(nullptr), EFI_INVALID_PARAMETER);
  auto faults = Faults();
  ASSERT_EQ(faults.size(), 3u);
  EXPECT_NE(faults[0].find("already freed"), std::string::npos);
  EXPECT_NE(faults[1].find("did not return"), std::string::npos);

  EXPECT_EQ(core().PoolOutstanding(), 1u);
  // Outstanding counts live blocks; allocations counts every AllocatePool call, while frees leave
  // it unchanged.
  EXPECT_EQ(core().PoolAllocations(), 2u);
  core().EmitPool();
  auto pool = Events("pool");
  ASSERT_EQ(pool.size(), 1u);
  EXPECT_EQ(pool[0]["outstanding"], 1);
  EXPECT_EQ(pool[0]["allocations"], 2);
}

TEST_F(FirmwareCoreTest, AllocatePoolRejectsBadArguments) {
  VOID *buffer = nullptr;
  // A null result pointer, a memory type pool does not serve, and the out-of-range type are each
  // refused.
  EXPECT_EQ(bs()->AllocatePool(EfiBootServicesData, 8, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(bs()->AllocatePool(EfiConventionalMemory, 8, &buffer), EFI_INVALID_PARAMETER);
  EXPECT_EQ(bs()->AllocatePool(EfiMaxMemoryType, 8, &buffer), EFI_INVALID_PARAMETER);
  // A size of all ones cannot be served. The buffer is set to null and the call is still counted.
  EXPECT_EQ(bs()->AllocatePool(EfiBootServicesData, ~UINTN{0}, &buffer), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(core().PoolOutstanding(), 0u);
  EXPECT_EQ(core().PoolAllocations(), 4u); // failed calls count too
}

TEST_F(FirmwareCoreTest, InjectedFailuresHitTheNamedCallsOnly) {
  // Call numbers count from 1, so the second and the fourth AllocatePool calls fail.
  config.poolFail = {2, 4};
  EFI_STATUS expected[] = {EFI_SUCCESS, EFI_OUT_OF_RESOURCES, EFI_SUCCESS, EFI_OUT_OF_RESOURCES,
                           EFI_SUCCESS};
  for (EFI_STATUS want : expected) {
    // Seeded non-null, so the check below shows that a failure writes null and a success writes a
    // block.
    VOID *buffer = reinterpret_cast<VOID *>(1);
    EXPECT_EQ(bs()->AllocatePool(EfiBootServicesData, 4, &buffer), want);
    EXPECT_EQ(buffer == nullptr, want != EFI_SUCCESS);
  }
  // Three of the five calls succeeded and none was freed.
  EXPECT_EQ(core().PoolOutstanding(), 3u);
  EXPECT_EQ(core().PoolAllocations(), 5u);
}

TEST_F(FirmwareCoreTest, ExitBootServicesNotifiesByTplThenCreationAndPolicesPool) {
  AllowFaults();
  // Static because a notification is a plain function pointer that cannot capture. It is cleared
  // so that a repeated run of the test starts empty.
  static std::vector<std::string> order;
  order.clear();
  struct Notify {
    static VOID EFIAPI Run(EFI_EVENT, VOID *context) {
      order.push_back(static_cast<const char *>(context) + std::string("@") +
                      std::to_string(FirmwareCore::Active().CurrentTpl()));
    }
  };
  EFI_EVENT event = nullptr;
  const char *names[] = {"first-callback", "notify", "second-callback"};
  EFI_TPL levels[] = {TPL_CALLBACK, TPL_NOTIFY, TPL_CALLBACK};
  for (int i = 0; i < 3; i++) {
    // The same handle variable is reused; the events are never closed.
    ASSERT_EQ(bs()->CreateEvent(EVT_SIGNAL_EXIT_BOOT_SERVICES, levels[i], Notify::Run,
                                const_cast<char *>(names[i]), &event),
              EFI_SUCCESS);
  }
  VOID *kept = nullptr;
  ASSERT_EQ(bs()->AllocatePool(EfiBootServicesData, 8, &kept), EFI_SUCCESS);

  // The callback runs inside ExitBootServices after every notification, at TPL_CALLBACK as
  // "during@8" shows.
  core().ExitBootServices([&] {
    order.push_back("during@" + std::to_string(core().CurrentTpl()));
    VOID *buffer = nullptr;
    // Still served, but reported: the memory map is terminated.
    EXPECT_EQ(bs()->AllocatePool(EfiBootServicesData, 8, &buffer), EFI_SUCCESS);
    EXPECT_EQ(bs()->FreePool(buffer), EFI_SUCCESS);
  });
  // Higher TPL first, so the TPL_NOTIFY (16) event runs before both TPL_CALLBACK (8) events. Those
  // two run in creation order.
  EXPECT_EQ(order, (std::vector<std::string>{"notify@16", "first-callback@8", "second-callback@8",
                                             "during@8"}));
  EXPECT_EQ(Events("ebs").size(), 1u);
  EXPECT_EQ(core().CurrentTpl(), static_cast<EFI_TPL>(TPL_APPLICATION));
  // The two faults are the AllocatePool and the FreePool made inside the callback.
  EXPECT_EQ(Faults().size(), 2u);

  // Once ExitBootServices has returned, every service fails and is reported.
  VOID *buffer = reinterpret_cast<VOID *>(1);
  EXPECT_EQ(bs()->AllocatePool(EfiBootServicesData, 8, &buffer), EFI_UNSUPPORTED);
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(bs()->FreePool(kept), EFI_UNSUPPORTED);
  VOID *found = nullptr;
  EXPECT_EQ(bs()->LocateProtocol(&kGuidA, nullptr, &found), EFI_UNSUPPORTED);
  auto faults = Faults();
  // Three more faults, one for each service called after ExitBootServices returned.
  ASSERT_EQ(faults.size(), 5u);
  EXPECT_EQ(faults[2], "boot service AllocatePool called after ExitBootServices");
  EXPECT_TRUE(core().ExitBootServicesDone());
}

// Another driver's ExitBootServices notification, placed among the image's
// (one at TPL_CALLBACK, then one at TPL_NOTIFY).
TEST_F(FirmwareCoreTest, AnotherDriversNotificationTakesItsPlace) {
  static std::vector<std::string> order;
  struct Notify {
    static VOID EFIAPI Run(EFI_EVENT, VOID *context) {
      order.push_back(static_cast<const char *>(context));
    }
  };
  struct Case {
    NotificationPlace place;
    std::vector<std::string> order;
  };
  // The extra notification is placed by TPL and by whether it counts as registered before the
  // image's events. Among equal TPLs, registration order decides; a higher TPL always comes first.
  const Case cases[] = {
      {{TPL_CALLBACK, false}, {"notify", "callback", "during@8"}},
      {{TPL_CALLBACK, true}, {"notify", "during@8", "callback"}},
      {{TPL_NOTIFY, true}, {"during@16", "notify", "callback"}},
      {{TPL_NOTIFY, false}, {"notify", "during@16", "callback"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(TplName(c.place.tpl) + (c.place.registeredFirst ? " first" : " later"));
    // Cleared for each case because the static persists across iterations.
    order.clear();
    // A fresh core per case, so only this case's two events are registered.
    FirmwareCore fresh(board().machine(), config);
    EFI_EVENT event = nullptr;
    ASSERT_EQ(fresh.BootServices()->CreateEvent(EVT_SIGNAL_EXIT_BOOT_SERVICES, TPL_CALLBACK,
                                                Notify::Run, const_cast<char *>("callback"),
                                                &event),
              EFI_SUCCESS);
    ASSERT_EQ(fresh.BootServices()->CreateEvent(EVT_SIGNAL_EXIT_BOOT_SERVICES, TPL_NOTIFY,
                                                Notify::Run, const_cast<char *>("notify"), &event),
              EFI_SUCCESS);
    fresh.ExitBootServices([&] { order.push_back("during@" + std::to_string(fresh.CurrentTpl())); },
                           c.place);
    EXPECT_EQ(order, c.order);
  }
}

// The group signalled before ExitBootServices runs first, with pool still
// allowed; CreateEventEx joins groups; a closed event is never notified.
TEST_F(FirmwareCoreTest, EventGroupsAndClosedEvents) {
  AllowFaults();
  static std::vector<std::string> order;
  order.clear();
  struct Notify {
    static VOID EFIAPI Run(EFI_EVENT, VOID *context) {
      order.push_back(static_cast<const char *>(context));
      VOID *buffer = nullptr;
      EFI_BOOT_SERVICES *bs = FirmwareCore::Active().BootServices();
      if (bs->AllocatePool(EfiBootServicesData, 8, &buffer) == EFI_SUCCESS) {
        bs->FreePool(buffer);
      }
    }
  };
  auto context = [](const char *name) { return const_cast<char *>(name); };
  EFI_EVENT closed = nullptr, unused = nullptr;
  // The group GUID makes this event an ExitBootServices notification even though its type is
  // EVT_NOTIFY_SIGNAL.
  ASSERT_EQ(bs()->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, Notify::Run, context("ebs-group"),
                                &gEfiEventExitBootServicesGuid, &unused),
            EFI_SUCCESS);
  ASSERT_EQ(bs()->CreateEvent(EVT_SIGNAL_EXIT_BOOT_SERVICES, TPL_NOTIFY, Notify::Run,
                              context("closed"), &closed),
            EFI_SUCCESS);
  ASSERT_EQ(bs()->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, Notify::Run, context("before"),
                                &gEfiEventBeforeExitBootServicesGuid, &unused),
            EFI_SUCCESS);
  // Its group is never signalled by ExitBootServices, so "other" never appears in the order.
  ASSERT_EQ(bs()->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_NOTIFY, Notify::Run, context("other"),
                                &kGuidA, &unused),
            EFI_SUCCESS);
  // These types name their group already.
  EXPECT_EQ(bs()->CreateEventEx(EVT_SIGNAL_EXIT_BOOT_SERVICES, TPL_CALLBACK, Notify::Run, nullptr,
                                &gEfiEventExitBootServicesGuid, &unused),
            EFI_INVALID_PARAMETER);

  EXPECT_EQ(bs()->CloseEvent(closed), EFI_SUCCESS);
  EXPECT_EQ(bs()->CloseEvent(closed), EFI_INVALID_PARAMETER);
  // ebs-group, before and other remain open. The closed event is gone, and the refused
  // CreateEventEx opened nothing.
  EXPECT_EQ(core().OpenEvents(), 3u);

  core().ExitBootServices({});
  // The before-ExitBootServices group runs ahead of the ExitBootServices group; "closed" and
  // "other" never run.
  EXPECT_EQ(order, (std::vector<std::string>{"before", "ebs-group"}));
  // The ExitBootServices notification's pool use is the only other fault.
  auto faults = Faults();
  ASSERT_EQ(faults.size(), 3u);
  EXPECT_EQ(faults[0], "CloseEvent of an event that is not open");
  EXPECT_NE(faults[1].find("AllocatePool called from an ExitBootServices notification"),
            std::string::npos);
}

// An image whose entry failed is unloaded: the board calls nothing in it any
// more, neither an event notification nor a protocol function, and says so.
TEST_F(FirmwareCoreTest, CallsIntoAnUnloadedImageAreFaultsNotMade) {
  AllowFaults();
  static int calls;
  calls = 0;
  struct Image {
    static VOID EFIAPI Notify(EFI_EVENT, VOID *) { calls++; }
    static EFI_STATUS EFIAPI Command(EC_PLATFORM_PROTOCOL *, UINT32, VOID *, VOID *) {
      calls++;
      return EFI_SUCCESS;
    }
  };
  // The two functions' addresses stand in for the image's code, so calls through them count as
  // calls into the image.
  const auto notify = reinterpret_cast<uintptr_t>(&Image::Notify);
  const auto command = reinterpret_cast<uintptr_t>(&Image::Command);
  EFI_HANDLE image = core().NewHandle();
  // The end is one past the higher of the two addresses, so both function addresses lie in the
  // recorded range.
  core().RecordImage(image, std::min(notify, command), std::max(notify, command) + 1);
  EFI_EVENT event = nullptr;
  ASSERT_EQ(bs()->CreateEvent(EVT_SIGNAL_EXIT_BOOT_SERVICES, TPL_CALLBACK, Image::Notify, nullptr,
                              &event),
            EFI_SUCCESS);
  ASSERT_EQ(bs()->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_NOTIFY, Image::Notify, nullptr,
                                &gEfiEventBeforeExitBootServicesGuid, &event),
            EFI_SUCCESS);
  EC_PLATFORM_PROTOCOL record{nullptr, EC_PLATFORM_PROTOCOL_SIGNATURE, Image::Command};
  core().InstallBoardProtocol(nullptr, gEcPlatformProtocolGuid, &record);

  // While the image is loaded, the call goes through and counts once.
  EXPECT_EQ(board().EcCommand(0x3E01, std::nullopt, std::nullopt).status, EFI_SUCCESS);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(Faults().empty());

  core().UnloadImage(image);
  EXPECT_NE(board().EcCommand(0x3E01, std::nullopt, std::nullopt).status, EFI_SUCCESS);
  core().ExitBootServices({});
  EXPECT_EQ(calls, 1);
  // Event numbers follow creation order: the EBS event is 1 and the group event is 2. The faults
  // come in the order the calls would run: the command, then the before-ExitBootServices
  // notification, then the ExitBootServices one.
  EXPECT_EQ(Faults(),
            (std::vector<std::string>{
                "call into an unloaded image: EcCommand of protocol "
                "1422C857-10C5-43C5-AB6D-47155AD13DC5",
                "call into an unloaded image: before-ExitBootServices notification of event 2 at "
                "TPL_NOTIFY",
                "call into an unloaded image: ExitBootServices notification of event 1 at "
                "TPL_CALLBACK"}));
}

TEST_F(FirmwareCoreTest, CreateEventChecksArgumentsAndHonoursTheForcedStatus) {
  EFI_EVENT event = nullptr;
  auto notify = [](EFI_EVENT, VOID *) {};
  // A signal event needs a notification function; TPL_HIGH_LEVEL is refused; the event pointer may
  // not be null.
  EXPECT_EQ(
      bs()->CreateEvent(EVT_SIGNAL_EXIT_BOOT_SERVICES, TPL_CALLBACK, nullptr, nullptr, &event),
      EFI_INVALID_PARAMETER);
  EXPECT_EQ(
      bs()->CreateEvent(EVT_SIGNAL_EXIT_BOOT_SERVICES, TPL_HIGH_LEVEL, notify, nullptr, &event),
      EFI_INVALID_PARAMETER);
  EXPECT_EQ(
      bs()->CreateEvent(EVT_SIGNAL_EXIT_BOOT_SERVICES, TPL_CALLBACK, notify, nullptr, nullptr),
      EFI_INVALID_PARAMETER);
  EXPECT_EQ(bs()->CreateEvent(EVT_SIGNAL_EXIT_BOOT_SERVICES, TPL_CALLBACK, notify, nullptr, &event),
            EFI_SUCCESS);
  EXPECT_NE(event, nullptr);

  BoardConfig failing;
  failing.createEventStatus = EFI_OUT_OF_RESOURCES;
  // createEventStatus makes every CreateEvent on this core return that status, even with valid
  // arguments.
  FirmwareCore forced(board().machine(), failing);
  EXPECT_EQ(forced.BootServices()->CreateEvent(EVT_SIGNAL_EXIT_BOOT_SERVICES, TPL_CALLBACK, notify,
                                               nullptr, &event),
            EFI_OUT_OF_RESOURCES);
}

TEST_F(FirmwareCoreTest, HandleDatabaseFollowsUefiRules) {
  int a1 = 0, a2 = 0, b = 0;
  // A null handle makes a new handle each time, so the two handles are numbered consecutively.
  EFI_HANDLE platform = core().InstallBoardProtocol(nullptr, kGuidB, &b);
  EFI_HANDLE refusing = core().InstallBoardProtocol(nullptr, kGuidB, &b);
  // Later installs onto this handle return the set status.
  core().SetInstallStatus(refusing, EFI_DEVICE_ERROR);
  // The board's platform protocols hold the handles before these.
  const uint64_t first = core().HandleNumber(platform);
  EXPECT_EQ(core().HandleNumber(refusing), first + 1);
  EXPECT_TRUE(Events("install").empty()); // the board's own set-up is not traced

  EFI_HANDLE created = nullptr;
  EXPECT_EQ(bs()->InstallProtocolInterface(&created, &kGuidA, EFI_NATIVE_INTERFACE, &a1),
            EFI_SUCCESS);
  EXPECT_EQ(core().HandleNumber(created), first + 2);
  EXPECT_EQ(bs()->InstallProtocolInterface(&platform, &kGuidA, EFI_NATIVE_INTERFACE, &a2),
            EFI_SUCCESS);
  // Installing a GUID already on the handle gives EFI_INVALID_PARAMETER, and the attempt is still
  // traced.
  EXPECT_EQ(bs()->InstallProtocolInterface(&platform, &kGuidA, EFI_NATIVE_INTERFACE, &a2),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(bs()->InstallProtocolInterface(&refusing, &kGuidA, EFI_NATIVE_INTERFACE, &a2),
            EFI_DEVICE_ERROR);
  auto installs = Events("install");
  ASSERT_EQ(installs.size(), 4u);
  EXPECT_EQ(installs[0]["handle"], first + 2);
  // The GUID's text: its first three fields as hex numbers, then its eight bytes as 2 and 6.
  EXPECT_EQ(installs[0]["guid"], "11111111-2222-3333-4455-66778899AABB");
  EXPECT_EQ(installs[0]["status"], "EFI_SUCCESS");
  EXPECT_EQ(installs[2]["status"], "EFI_INVALID_PARAMETER");
  // A refused install is traced too, with the handle and the forced status.
  EXPECT_EQ(installs[3]["handle"], first + 1);
  EXPECT_EQ(installs[3]["status"], "EFI_DEVICE_ERROR");

  VOID *found = nullptr;
  EXPECT_EQ(bs()->LocateProtocol(&kGuidA, nullptr, &found), EFI_SUCCESS);
  EXPECT_EQ(found, &a1); // first in install order, not in handle order
  EXPECT_EQ(bs()->HandleProtocol(platform, &kGuidA, &found), EFI_SUCCESS);
  EXPECT_EQ(found, &a2);
  EXPECT_EQ(bs()->HandleProtocol(created, &kGuidB, &found), EFI_UNSUPPORTED);
  EXPECT_EQ(found, nullptr);

  UINTN count = 0;
  EFI_HANDLE *handles = nullptr;
  ASSERT_EQ(bs()->LocateHandleBuffer(ByProtocol, &kGuidA, nullptr, &count, &handles), EFI_SUCCESS);
  ASSERT_EQ(count, 2u);
  // created comes before platform, in install order, even though platform's handle number is
  // lower.
  EXPECT_EQ(handles[0], created);
  EXPECT_EQ(handles[1], platform);
  // The handle buffer is pool memory, the only block outstanding.
  EXPECT_EQ(core().PoolOutstanding(), 1u); // the caller owns the buffer
  EXPECT_EQ(bs()->FreePool(handles), EFI_SUCCESS);
  EFI_GUID absent = {0xDEAD, 0, 0, {}};
  EXPECT_EQ(bs()->LocateHandleBuffer(ByProtocol, &absent, nullptr, &count, &handles),
            EFI_NOT_FOUND);
  // On a miss, count is zeroed, handles is nulled and nothing is allocated; allocations stays at
  // the one buffer.
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(handles, nullptr);
  EXPECT_EQ(core().PoolAllocations(), 1u);
  EXPECT_TRUE(Faults().empty());
}

TEST_F(FirmwareCoreTest, LocateMissesReachTheListeners) {
  std::vector<std::string> missed;
  // The listener hears only failed lookups; the successful lookup of kGuidB adds nothing.
  core().OnLocateMiss([&](const EFI_GUID &guid) { missed.push_back(GuidText(guid)); });
  int b = 0;
  core().InstallBoardProtocol(nullptr, kGuidB, &b);
  VOID *found = reinterpret_cast<VOID *>(1);
  EXPECT_EQ(bs()->LocateProtocol(&kGuidA, nullptr, &found), EFI_NOT_FOUND);
  // The result pointer is nulled on a miss.
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(bs()->LocateProtocol(&kGuidB, nullptr, &found), EFI_SUCCESS);
  EXPECT_EQ(missed, std::vector<std::string>{"11111111-2222-3333-4455-66778899AABB"});
}

TEST_F(FirmwareCoreTest, MembersNotProvidedAreReported) {
  AllowFaults();
  UINTN size = 0;
  EXPECT_EQ(bs()->GetMemoryMap(&size, nullptr, nullptr, nullptr, nullptr), EFI_UNSUPPORTED);
  EXPECT_EQ(bs()->InstallMultipleProtocolInterfaces(nullptr, nullptr), EFI_UNSUPPORTED);
  // CopyMem returns nothing; the call is only reported.
  bs()->CopyMem(nullptr, nullptr, 0);
  EXPECT_EQ(Faults(), (std::vector<std::string>{
                          "boot service GetMemoryMap is not provided",
                          "boot service InstallMultipleProtocolInterfaces is not provided",
                          "boot service CopyMem is not provided"}));
}

TEST(StatusTextTest, NamesAndTheirInverse) {
  // Named statuses round-trip by name. Unnamed values print as 0x and 16 hex digits, which parse
  // back to the same value.
  const std::pair<Status, const char *> named[] = {
      {EFI_SUCCESS, "EFI_SUCCESS"},
      {EFI_TIMEOUT, "EFI_TIMEOUT"},
      {EFI_NO_RESPONSE, "EFI_NO_RESPONSE"},
      {EFI_ABORTED, "EFI_ABORTED"},
      {0x8000000000000063ull, "0x8000000000000063"},
      {0x1, "0x0000000000000001"},
  };
  for (const auto &[value, name] : named) {
    EXPECT_EQ(StatusName(value), name);
    Status parsed = 0;
    EXPECT_TRUE(ParseStatusName(name, parsed)) << name;
    EXPECT_EQ(parsed, value) << name;
  }
  Status parsed = 0;
  // The hex form of a named status parses too: 0x8000000000000002 gives EFI_INVALID_PARAMETER.
  EXPECT_TRUE(ParseStatusName("0x8000000000000002", parsed));
  EXPECT_EQ(parsed, EFI_INVALID_PARAMETER);
  // Refused: empty text, an unknown name, no digits, a non-hex digit, decimal without 0x, and more
  // than 64 bits.
  for (const char *bad : {"", "EFI_NOPE", "0x", "0xG1", "12", "0x10000000000000000"}) {
    EXPECT_FALSE(ParseStatusName(bad, parsed)) << bad;
  }
}

} // namespace
} // namespace vb
