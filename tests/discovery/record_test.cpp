// The found-device record: its defaults, its event, and filling it from a sysinfo text.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "discovery/CDeviceFind.h"
#include "support/testsupport.h"

TEST(DeviceRecord, DefaultsAndEvent)
{
    // Created on the heap so that the test can delete the record and then look at what became of
    // its event.
    CDeviceBase* d = new CDeviceBase;
    EXPECT_EQ(0u, d->addressKind);
    EXPECT_TRUE(d->address.ip.IsEmpty());
    EXPECT_EQ(0u, d->timeout);
    EXPECT_EQ(0u, d->status);
    EXPECT_EQ(0, d->complete);
    EXPECT_EQ(0u, d->deviceFlags);
    EXPECT_EQ(0u, d->hwMask);
    EXPECT_EQ(0, d->snmpPasswordRequired);
    EXPECT_EQ(0, d->abort);
    // A fresh record starts out pending, unlike the other flags, which start at 0.
    EXPECT_EQ(1, d->pending);
    for (uint16_t port : d->ports)
        EXPECT_EQ(0, port);
    for (const char* text : {d->loginUser, d->loginPassword, d->name, d->device, d->versionNumber,
                             d->serial, d->mac, d->licenceName, d->configSync.identifier})
        EXPECT_STREQ("", text);
    EXPECT_EQ(0u, d->features.Count());
    EXPECT_EQ(0u, d->features.word);
    EXPECT_EQ(0u, d->compatibleIDs.Count());

    // auto-reset, not signalled
    HANDLE event = d->event;
    ASSERT_NE(nullptr, event);
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(event, 0));
    SetEvent(event);
    // The successful wait takes the signal away, so the same wait right after it has to time out.
    // A manual-reset event would succeed twice.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(event, 0));
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(event, 0));

    delete d;
    DWORD info = 0;
    // The handle value was saved before the delete. Once the destructor has closed the event, the
    // value no longer names an open handle and the query fails.
    EXPECT_FALSE(GetHandleInformation(event, &info));
}

TEST(DeviceRecord, FilledFromSysinfoButNetmask)
{
    std::string text = skytest::ReadFile(skytest::SourcePath("tests/fixtures/sysinfo/full"));
    ASSERT_FALSE(text.empty());
    CDeviceBase d;
    // The parser takes a writable char pointer, hence &text[0] on a non-const string that belongs
    // to this test.
    ASSERT_TRUE(DeviceParseSysinfo(&d, &text[0], true));
    EXPECT_STREQ("Movaru 1790VA", d.device);
    EXPECT_STREQ("10.80.0123", d.versionNumber);
    EXPECT_EQ(161, d.ports[SYSINFO_PORT_SNMP]);
    EXPECT_EQ(1, d.snmpPasswordRequired);
    EXPECT_EQ(2u, d.firmwareStatus.count);
    EXPECT_EQ(3u, d.features.Count());
    EXPECT_EQ(2u, d.compatibleIDs.Count());
    EXPECT_STREQ("east", d.configSync.cluster);
    EXPECT_EQ(0u, d.status);  // the search process sets the status, not the parser

    std::string broken = "DEVICE: other\r\n";
    // This text has a device name but lacks the other required keys. The parser must refuse it
    // without touching the record, so the name from the first text is still there.
    EXPECT_FALSE(DeviceParseSysinfo(&d, &broken[0], true));
    EXPECT_STREQ("Movaru 1790VA", d.device);
}
